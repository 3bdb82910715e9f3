#include "FrameworkLib/raw/RawUnpack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/raw/CameraColorValues.h"
#include "FrameworkLib/raw/CameraDefaultCrop.h"
#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/raw/EarlyRawPipeline.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawColorHelpers.h"
#include "FrameworkLib/raw/RawDevelopThrottle.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngError.h"

using platform::dng::DngLinearizationInfo;

std::atomic<int> lastRawUnpackMs{0};

namespace {

const char* const kFullFrameCameras[] = {
    "Sony DSLR-A700",           "Sony DSLR-A500",           "Fujifilm FinePix F550EXR",
    "Fujifilm FinePix F600EXR", "Fujifilm FinePix F770EXR", "Fujifilm FinePix F800EXR",
};
const char* const kWhiteLevelCameras[] = {"Sony DSLR-A500", "Sony DSLR-A550", "Sony DSLR-A580"};

template <size_t N> bool namedIn(const QString& name, const char* const (&list)[N])
{
    for (const char* entry : list)
        if (name.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int positiveModulo(int v, int n)
{
    return ((v % n) + n) % n;
}

void checkAbort(const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (progress)
        progress->CheckAbort();
}

} // namespace

RawSensorDescription describeRawSensor(const LibRawFacts& f, const CameraProfile& profile)
{
    RawSensorDescription d;
    const IntRect frame(0, 0, f.rawWidth, f.rawHeight);

    IntRect area = profile.activeArea;
    if (area.IsEmpty())
        area = IntRect(f.leftMargin, f.topMargin, std::min(f.leftMargin + f.width, f.rawWidth),
                       std::min(f.topMargin + f.height, f.rawHeight));
    if (namedIn(profile.uniqueCameraModel, kFullFrameCameras))
        area = frame;
    if (f.fujiWidth != 0)
        area = IntRect(f.leftMargin, f.topMargin, f.rawWidth - f.leftMargin, f.rawHeight - f.topMargin);
    // The develop reads the frame at the area's offset: the area never reaches outside it.
    area = area.Intersection(frame);
    d.canon = f.make.compare(QLatin1String("Canon"), Qt::CaseInsensitive) == 0;

    // The decoder's colours and black pattern run from the margins' corner; the develop's from
    // the active area's.
    const int dy = area.top - f.topMargin;
    const int dx = area.left - f.leftMargin;
    int patternSize = 0;
    std::function<int(int, int)> rawColour; // the decoder's colour (3: second green) of an area cell
    if (f.colorLetters.contains(QLatin1String("RGBG")) && f.filters > 1000) {
        patternSize = 2;
        rawColour = [&f, dy, dx](int i, int j) { return filterColor(f.filters, i + dy, j + dx); };
    } else if (f.filters == 9) {
        patternSize = 6;
        rawColour = [&f, area](int i, int j) {
            return f.xtrans[positiveModulo(area.top + i, 6)][positiveModulo(area.left + j, 6)];
        };
    } else {
        return d;
    }
    d.pattern.assign(size_t(patternSize), std::vector<int32_t>(size_t(patternSize), 0));
    for (int i = 0; i < patternSize; ++i)
        for (int j = 0; j < patternSize; ++j) {
            const int c = rawColour(i, j);
            d.pattern[size_t(i)][size_t(j)] = c == 3 ? 1 : c;
        }

    DngLinearizationInfo& lin = d.linearization;
    lin.activeArea = platform::dng::DngRect{area.top, area.left, area.bottom, area.right};
    const auto cb = [&f](size_t i) { return i < f.cblack.size() ? f.cblack[i] : 0u; };
    const int repeatRows = std::clamp(int(cb(4)), 1, 8);
    const int repeatCols = std::clamp(int(cb(5)), 1, 8);
    const int patternStride = std::max(1, int(cb(5))); // the stored pattern's real width
    const bool colourBlacksDiffer = !(cb(0) == cb(1) && cb(1) == cb(2) && cb(2) == cb(3));
    // The black of a colour lands on the cells of that colour: the repeat must then cover the
    // CFA pattern as well.
    const int rows = colourBlacksDiffer ? std::lcm(repeatRows, patternSize) : repeatRows;
    const int cols = colourBlacksDiffer ? std::lcm(repeatCols, patternSize) : repeatCols;
    std::vector<double> cells;
    bool allEqual = true;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const size_t p = 6 + size_t(positiveModulo(i + dy, repeatRows)) * size_t(patternStride)
                + size_t(positiveModulo(j + dx, repeatCols));
            const int colour = std::clamp(rawColour(i, j), 0, 3);
            const double v = double(uint32_t(f.black + cb(p) + cb(size_t(colour))));
            allEqual = allEqual && (cells.empty() || v == cells.front());
            cells.push_back(v);
        }
    if (allEqual) {
        lin.setBlackLevelRepeat(1, 1);
        for (uint32_t s = 0; s < 4; ++s)
            lin.setBlackLevel(0, 0, s, cells.front());
    } else {
        lin.setBlackLevelRepeat(uint32_t(rows), uint32_t(cols));
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                for (uint32_t s = 0; s < 4; ++s)
                    lin.setBlackLevel(uint32_t(i), uint32_t(j), s, cells[size_t(i * cols + j)]);
    }
    const double white = double(f.maximum) * (namedIn(profile.uniqueCameraModel, kWhiteLevelCameras) ? 4.0 : 1.0);
    for (double& w : lin.whiteLevel)
        w = white;

    if (f.fujiWidth != 0) {
        d.cfaLayout = 2;
        d.fujiSizes = {f.width, f.height};
        d.defaultCrop = IntRect(0, 0, 0, 0);
    } else {
        int w = std::max(0, area.Width()), h = std::max(0, area.Height());
        const bool portraitBack = (f.make.compare(QLatin1String("Leaf"), Qt::CaseInsensitive) == 0
                                   || f.make.compare(QLatin1String("Mamiya"), Qt::CaseInsensitive) == 0)
            && w < h;
        if (portraitBack)
            std::swap(w, h);
        IntRect crop = CalculateDefaultCropArea(profile.imageSizes, {w, h});
        if (portraitBack)
            crop = IntRect(crop.top, crop.left, crop.bottom, crop.right);
        d.defaultCrop = crop;
        d.cfaLayout = 1;
    }
    d.supported = true;
    return d;
}

bool rawMosaicLayoutValid(const LibRawFacts& f)
{
    if (!f.rawImage || f.rawWidth <= 0 || f.rawHeight <= 0 || f.rawPitch < 0)
        return false;
    const size_t stride = std::max(size_t(f.rawWidth) * 2, size_t(f.rawPitch));
    return stride % 2 == 0 && stride / size_t(f.rawHeight) <= KSImageBuffer::AllocationLimit()
        && stride * size_t(f.rawHeight) <= KSImageBuffer::AllocationLimit();
}

std::shared_ptr<KSImageBuffer> convertFourComponentImage(const LibRawFacts& f, int orientation)
{
    const size_t pitch = size_t(std::max(0, f.rawPitch)) / 8 * 8;
    if (!f.color4Image || f.rawWidth <= 0 || f.rawHeight <= 0 || pitch < size_t(f.rawWidth) * 8 || f.maximum <= f.black)
        return nullptr;
    PixelOrganization org(ColorModelRGB, 3, false, kColorSpaceLinearCamera);
    org.orientation = orientation;
    auto image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, f.rawWidth, f.rawHeight), 2, false);
    image->maxValue = 65535;
    const float black = float(f.black);
    const float factor = 65535.0f / (float(f.maximum) - black);
    const auto* base = reinterpret_cast<const unsigned char*>(f.color4Image);
    for (int y = 0; y < f.rawHeight; ++y) {
        const auto* in = reinterpret_cast<const uint16_t*>(base + size_t(y) * pitch);
        auto* out = reinterpret_cast<uint16_t*>(image->PixelAddress(0, y));
        for (int x = 0; x < f.rawWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = std::floor((float(in[4 * x + c]) - black) * factor);
                out[3 * x + c] = uint16_t(std::clamp(v, 0.0f, 65535.0f));
            }
    }
    return image;
}

ReadImageResult& unpackRawImage(ReadImageResult& result, const QString& path, std::shared_ptr<KSImageBuffer>& out,
                                const RawReadOptions& options)
{
    result.code = GenericResultCode::Failure;
    result.successInfo = result.failReason = result.failInfo = 0;
    out.reset();

    std::shared_ptr<RawDecoder> decoder = createLibRaw();
    std::shared_ptr<RawUnpackCacheEntry> holder;
    if (openRawFile(path, *decoder, &holder) != LIBRAW_SUCCESS) {
        const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(path));
        if (FILE* file = std::fopen(native.constData(), "rb"))
            std::fclose(file);
        else
            result.failInfo = 51;
        return result;
    }

    checkAbort(options.progress);
    LibRawFacts facts = readLibRawFacts(*decoder);
    const std::shared_ptr<const CameraProfile> profile = findCameraProfile(facts.make, facts.model);
    if (!profile || !profile->supported
        || (profile->colorChannels != 1 && profile->colorChannels != 3 && profile->colorChannels != 4)) {
        result.failReason = 32;
        return result;
    }
    if (facts.make.toLower().startsWith(QLatin1String("samsung"))
        && facts.model.toLower().startsWith(QLatin1String("nx30")))
        decoder->imgdata.params.use_rawspeed = 0;

    try {
        RawThrottleGuard unpackGuard(RawDevelopThrottle::instance().unpackGate(), options.progress);
        QElapsedTimer timer;
        timer.start();
        const std::shared_ptr<RawDataUnpacker> unpacker = Service<RawDataUnpacker>::get();
        const int status = unpacker ? unpacker->unpack(*decoder) : decoder->unpack();
        lastRawUnpackMs = int(timer.elapsed());
        holder.reset();
        if (status != LIBRAW_SUCCESS) {
            logMessage(QStringLiteral("unpackRawImage: unpack of %1 failed (%2)").arg(path).arg(status));
            return result;
        }
    } catch (const RenderAbortException&) {
        return result;
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("unpackRawImage: unpack of %1 threw: %2").arg(path, QString::fromUtf8(e.what())));
        return result;
    }
    facts = readLibRawFacts(*decoder);

    bool fourComponentNikon = false;
    {
        RawThrottleGuard developGuard(RawDevelopThrottle::instance().conversionGate(), options.progress);
        if (!facts.rawImage && !facts.color4Image)
            return result;
        checkAbort(options.progress);
        const int orientation
            = options.orientationOverride != 0 ? options.orientationOverride : exifOrientationFromFlip(facts.flip);

        if (facts.color4Image) {
            out = convertFourComponentImage(facts, orientation);
            checkAbort(options.progress);
            fourComponentNikon = facts.make == QLatin1String("Nikon");
        } else if (facts.rawImage && !facts.color3Image) {
            const RawSensorDescription sensor = describeRawSensor(facts, *profile);
            if (!sensor.supported) {
                result.failReason = 32;
                return result;
            }
            if (!rawMosaicLayoutValid(facts)) {
                logMessage(QStringLiteral("unpackRawImage: %1 has an unusable raw buffer layout").arg(path));
                return result;
            }
            PixelOrganization org(ColorModelGray, 1, false, kColorSpaceLinearCamera);
            org.orientation = orientation;
            const ptrdiff_t stride = ptrdiff_t(std::max(size_t(facts.rawWidth) * 2, size_t(facts.rawPitch)));
            auto cfa = std::make_shared<KSImageBuffer>(const_cast<uint16_t*>(facts.rawImage),
                                                       IntRect(0, 0, facts.rawWidth, facts.rawHeight), stride, 2, org);
            cfa->maxValue = 65535;

            const bool swapRequest = options.orientationOverride >= 5 && options.orientationOverride <= 8;
            platform::dng::DngOpcodeList opcodes[3];
            EarlyRawRequest request;
            request.cfa = cfa;
            request.requestedSize = swapRequest ? std::make_pair(options.requestedHeight, options.requestedWidth)
                                                : std::make_pair(options.requestedWidth, options.requestedHeight);
            request.defaultCrop = sensor.defaultCrop;
            request.mode = options.mode;
            request.pattern = sensor.pattern;
            request.cfaLayout = sensor.cfaLayout;
            request.fujiLayout = facts.fujiLayout;
            request.fujiWidth = facts.fujiWidth;
            request.fujiSizes = sensor.fujiSizes;
            request.linearization = &sensor.linearization;
            for (int i = 0; i < 3; ++i)
                request.opcodeLists[i] = &opcodes[i];
            request.canon = sensor.canon;
            // The decoder's maximum is often a nominal one; the measured data may lower it.
            request.useDataMaximum = true;
            request.abort = options.progress;
            checkAbort(options.progress);
            try {
                out = buildEarlyRawPipeline(request);
                if (!out)
                    logMessage(QStringLiteral("unpackRawImage: develop of %1 failed").arg(path));
            } catch (const RenderAbortException&) {
                throw;
            } catch (const std::exception& e) {
                logMessage(
                    QStringLiteral("unpackRawImage: develop of %1 threw: %2").arg(path, QString::fromUtf8(e.what())));
                out.reset();
            }
            if (!out) {
                result.failReason = 33;
                result.failInfo = 50;
            }
        }
    }

    checkAbort(options.progress);
    if (out) {
        DngInfoRecord record;
        const std::shared_ptr<LibRawInfoProxy> info = libRawInfoFromFacts(facts);
        info->invertAnalogBalance = fourComponentNikon;
        record.setLibRawInfo(info);
        try {
            applyCameraProfileColors(*profile, record);
        } catch (const platform::dng::DngException& e) {
            // A profile whose colour data cannot describe the camera: no image without them.
            logMessage(QStringLiteral("unpackRawImage: camera colours of %1 failed (%2)").arg(path).arg(e.code()));
            out.reset();
            result.failReason = 33;
            result.failInfo = 50;
            return result;
        }
        record.toBytes(out->organization.extraData);
        result.code = GenericResultCode::Success;
        result.failReason = result.failInfo = 0;
    }
    return result;
}
