#include "GenFilter/filters/BasicPanelResearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <tiffio.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/imageio/ImageIO2.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BasicDetailComboStage.h"
#include "GenFilter/filters/BasicDetailStage.h"
#include "GenFilter/filters/ComputeBasicStatisticsPipeline.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/ColorTemperature.h"
#include "platform/dng/Dng1dFunction.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngCurves.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"
#include "platform/dng/DngTags.h"

namespace research {

namespace dng = platform::dng;

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Entries of a folder matching the patterns, by name ignoring case; none for a missing folder.
QStringList listFolder(const QString& folder, const QStringList& patterns)
{
    return QDir(folder).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

float sample16(const KSImageBuffer& image, int x, int y, int c)
{
    return float(*reinterpret_cast<const uint16_t*>(image.SampleAddress(x, y, c)));
}

float sampleF(const KSImageBuffer& image, int x, int y, int c)
{
    return *reinterpret_cast<const float*>(image.SampleAddress(x, y, c));
}

// The raw develop record of an image, or false.
bool developRecord(const KSImageBuffer& image, DngInfoRecord& record)
{
    return !image.organization.extraData.empty() && record.fromBytes(image.organization.extraData);
}

} // namespace

Folders foldersUnder(const QString& root)
{
    const QString base = withSlash(QDir::cleanPath(root));
    Folders f{base + QStringLiteral("ramps/"), base + QStringLiteral("dng/"), base + QStringLiteral("dngramp/"),
              base + QStringLiteral("output/"), base + QStringLiteral("images/")};
    for (const QString& d : {f.ramp, f.dng, f.dngRamp, f.output, f.fixtureRoot})
        QDir().mkpath(d);
    return f;
}

Folders defaultFolders()
{
    const QByteArray env = qgetenv("STROVAN_RESEARCH_DIR");
    return foldersUnder(env.isEmpty() ? QDir::tempPath() + QStringLiteral("/strovan5-research")
                                      : QString::fromLocal8Bit(env));
}

QString derivedPath(const QString& path, const QString& suffix)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString stem = dot > slash ? path.left(dot) : path;
    return stem.left(100) + suffix;
}

QString formatReal(double v)
{
    // snprintf follows LC_NUMERIC, which a German user has set to a comma decimal mark; Qt's
    // number formatting is locale-free.
    return QString::number(v, 'g', 6);
}

QString line(qint64 a, qint64 b)
{
    return QStringLiteral("%1 %2\n").arg(a).arg(b);
}

QString line(qint64 a, double b)
{
    return QStringLiteral("%1 %2\n").arg(a).arg(formatReal(b));
}

QString line(double a, double b)
{
    return QStringLiteral("%1 %2\n").arg(formatReal(a), formatReal(b));
}

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

std::vector<std::pair<double, double>> readSeries(const QString& path)
{
    std::vector<std::pair<double, double>> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& l : lines) {
        const QList<QByteArray> parts = l.trimmed().split(' ');
        if (parts.size() != 2)
            break;
        bool okA = false, okB = false;
        // QByteArray::toDouble reads the C locale's form only.
        const double a = parts[0].toDouble(&okA), b = parts[1].toDouble(&okB);
        if (!okA || !okB)
            break;
        out.emplace_back(a, b);
    }
    return out;
}

std::shared_ptr<KSImageBuffer> makeRampImage(int w, int h)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 IntRect(0, 0, w, h), 2, false);
    image->maxValue = 65535;
    return image;
}

void fillRampImage(KSImageBuffer& image, bool markMiddleRow, float scale, float offset)
{
    const IntRect& r = image.bounds;
    const int w = r.right - r.left;
    const int mid = (r.top + r.bottom) / 2;
    const float maxValue = float(image.FullScale());
    for (int y = r.top; y < r.bottom; ++y) {
        for (int i = 0; i < w; ++i) {
            float v = w > 1 ? (float(i) * scale) / float(w - 1) + offset : offset;
            if (markMiddleRow && y == mid)
                v = w > 1 ? float(i) / float(w - 1) : 0.0f;
            v = std::min(1.0f, std::max(0.0f, v));
            const auto s = uint16_t(std::floor(v * maxValue + 0.5f));
            auto* p = reinterpret_cast<uint16_t*>(image.PixelAddress(r.left + i, y));
            for (int c = 0; c < image.organization.channelCount; ++c)
                *reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(p) + c * image.planeBytes)
                    = c < 3 ? s : 0;
        }
    }
}

void fillRamp(KSImageBuffer& image, bool edge, float amplitude, float lift)
{
    const IntRect& r = image.bounds;
    const int w = r.right - r.left;
    const int mid = (r.top + r.bottom) / 2;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = float(std::max(1, w - 1));
            float v = (edge && y == mid) ? float(x) / d : float(x) * amplitude / d + lift;
            v = std::min(1.0f, std::max(0.0f, v));
            for (int c = 0; c < image.organization.channelCount; ++c)
                *reinterpret_cast<float*>(image.SampleAddress(r.left + x, y, c)) = c < 3 ? v : 0.0f;
        }
    }
}

void fillOscillatingRamp(KSImageBuffer& image)
{
    static const float kOffsets[4]
        = {0.0f, 2621.4f * std::sin(float(M_PI) * 0.5f), 2621.4f * std::sin(float(M_PI)), -2621.4f};
    const IntRect& r = image.bounds;
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = 0; x < w; ++x) {
            const int u = x / 4;
            const float a = float(u) * 65535.0f / 255.0f;
            const float v = std::floor(a + kOffsets[x % 4] + 0.5f);
            const uint16_t s = v <= 0.0f ? 0 : v >= 65536.0f ? 65535 : uint16_t(v);
            for (int c = 0; c < 3 && c < image.organization.channelCount; ++c)
                *reinterpret_cast<uint16_t*>(image.SampleAddress(r.left + x, y, c)) = s;
        }
    }
}

const std::vector<RampSpec>& allRampSpecs()
{
    static const std::vector<RampSpec> specs = {
        {false, 5, 0, "noedge_ramp5.tif"},
        {false, 4, 0, "noedge_ramp4.tif"},
        {false, 3, 0, "noedge_ramp3.tif"},
        {false, 2, 0, "noedge_ramp2.tif"},
        {false, 1.5f, 0, "noedge_ramp1.5.tif"},
        {false, 1, 0, "noedge_ramp1.tif"},
        {false, 0.75f, 0, "noedge_ramp0.75.tif"},
        {false, 0.5f, 0, "noedge_ramp0.5.tif"},
        {false, 0.25f, 0, "noedge_ramp0.25.tif"},
        {false, 0.75f, 0.25f, "noedge_ramplift0.25.tif"},
        {false, 0.5f, 0.5f, "noedge_ramplift0.5.tif"},
        {false, 0.25f, 0.75f, "noedge_ramplift0.75.tif"},
        {true, 5, 0, "edge_ramp5.tif"},
        {true, 4, 0, "edge_ramp4.tif"},
        {true, 3, 0, "edge_ramp3.tif"},
        {true, 2, 0, "edge_ramp2.tif"},
        {true, 1.5f, 0, "edge_ramp1.5.tif"},
        {true, 0.75f, 0, "edge_ramp0.75.tif"},
        {true, 0.5f, 0, "edge_ramp0.5.tif"},
        {true, 0.25f, 0, "edge_ramp0.25.tif"},
        {true, 0, 0, "edge_ramp0.tif"},
        {true, 0.75f, 0.25f, "edge_ramplift0.25.tif"},
        {true, 0.5f, 0.5f, "edge_ramplift0.5.tif"},
        {true, 0.25f, 0.75f, "edge_ramplift0.75.tif"},
        {true, 0, 1, "edge_ramplift1.tif"},
    };
    return specs;
}

QString amplitudeSeries(const KSImageBuffer& image)
{
    QString text;
    const IntRect& r = image.bounds;
    const int y = (r.top + r.bottom) / 2;
    for (int x = r.left; x + 3 < r.right; x += 4) {
        const float amplitude = (sample16(image, x + 1, y, 0) - sample16(image, x + 3, y, 0)) * 0.5f;
        text += line(qint64(x + 2), double(amplitude));
    }
    return text;
}

QString middleRowSeries(const KSImageBuffer& image)
{
    QString text;
    const IntRect& r = image.bounds;
    const int y = (r.top + r.bottom) / 2;
    const int c = std::min(1, image.organization.channelCount - 1);
    for (int x = r.left; x < r.right; ++x)
        text += line(qint64(x), qint64(sample16(image, x, y, c)));
    return text;
}

QString middleRowSeriesFloat(const KSImageBuffer& image)
{
    QString text;
    const IntRect& r = image.bounds;
    const int y = (r.top + r.bottom) / 2;
    const int c = std::min(1, image.organization.channelCount - 1);
    for (int x = r.left; x < r.right; ++x)
        text += line(qint64(x), double(sampleF(image, x, y, c)));
    return text;
}

void writeMiddleRowText(const QString& path, const KSImageBuffer& image)
{
    writeText(derivedPath(path, QStringLiteral("_mid%1.txt").arg(1)), middleRowSeries(image));
}

void writeMiddleRowTextFloat(const QString& path, const KSImageBuffer& image)
{
    writeText(derivedPath(path, QStringLiteral("_mid%1.txt").arg(1)), middleRowSeriesFloat(image));
}

std::vector<std::pair<float, float>> cumulativeLevels(const std::shared_ptr<KSImageBuffer>& source)
{
    // The stage reads camera-native data or ProPhoto floats; a 16-bit ProPhoto file (a ramp
    // TIFF) is put on the 0..1 scale first.
    std::shared_ptr<KSImageBuffer> image = source;
    if (source->sampleBytes == 2 && source->organization.colorSpace != kColorSpaceLinearCamera) {
        image = std::make_shared<KSImageBuffer>(source->organization, source->bounds, 4, false);
        image->maxValue = 1;
        const float inv = 1.0f / float(source->FullScale());
        for (int y = source->bounds.top; y < source->bounds.bottom; ++y)
            for (int x = source->bounds.left; x < source->bounds.right; ++x)
                for (int c = 0; c < source->organization.channelCount; ++c)
                    *reinterpret_cast<float*>(image->SampleAddress(x, y, c)) = sample16(*source, x, y, c) * inv;
    }
    BasicDetailStage stage(nullptr, 0, false);
    // The six sliders alone leave the stage switched off, and a switched-off stage measures
    // nothing: force its steps so that the levels are the image's own.
    stage.alwaysProcess = true;
    DummyAbortTester abort;
    RenderParameters params;
    params.abortTester = &abort;
    params.tileCount = std::max(1, QThread::idealThreadCount());
    params.input = image;
    params.sourceView = image;
    params.outputRegion = image->bounds;
    params.outputBounds = image->bounds;
    params.parameters.setValue(paramKey("CFex"), 0.0);
    for (int key : {paramKey("CFbc"), paramKey("CFch"), paramKey("CFcs"), paramKey("CFbw"), paramKey("CFbb")})
        params.parameters.setValue(key, 0);
    ActiveItemRenderCacheInterface cache;
    const KSResult result = stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache);
    if (result != 0)
        logMessage(QStringLiteral("research: the basic-detail stage failed with %1").arg(result));
    static const float kFractions[BasicDetailCurves::kLevelCount]
        = {0.005f, 0.05f, 0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.9f, 0.95f, 0.995f};
    std::vector<std::pair<float, float>> out;
    out.emplace_back(0.0f, stage.brightnessMin);
    for (int i = 0; i < BasicDetailCurves::kLevelCount; ++i)
        out.emplace_back(kFractions[i], stage.brightnessPercentiles[i]);
    out.emplace_back(1.0f, stage.brightnessMax);
    return out;
}

std::vector<uint64_t> sampleHistogram(const KSImageBuffer& image, int channel, int topBin)
{
    std::vector<uint64_t> counts(size_t(std::max(0, topBin) + 1), 0);
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const auto v = *reinterpret_cast<const uint16_t*>(image.SampleAddress(x, y, channel));
            if (v <= topBin)
                ++counts[v];
        }
    return counts;
}

QString histogramSeries(const std::vector<uint64_t>& counts)
{
    QString text;
    for (size_t i = 0; i < counts.size(); ++i)
        text += line(qint64(i), qint64(counts[i]));
    return text;
}

RampRange rampRange(double black, uint32_t white)
{
    const float range = float(white) - float(black);
    const float scale = std::min(range, 65535.0f);
    const float offset = std::max(0.0f, float(black) + (range - scale) / 2.0f);
    return {scale, offset};
}

dng::DngXY rampWhiteXY(const dng::DngNegative& negative, const dng::DngColorConversion& spec)
{
    if (negative.hasAsShotNeutral())
        return spec.neutralToXY(negative.asShotNeutral());
    const dng::DngXY& xy = negative.asShotWhiteXY();
    if (xy.x > 0.0 && xy.y > 0.0)
        return xy;
    return dng::kD55xy;
}

std::vector<uint16_t> rampRow(int width, const dng::DngMatrix& proPhotoToCamera, RampRange range)
{
    std::vector<uint16_t> row(size_t(std::max(0, width)), 0);
    const auto& curve = dng::DngDefaultToneCurve::instance();
    for (int x = 0; x < width; ++x) {
        const float t = width > 1 ? float(x) / float(width - 1) : 0.0f;
        const float p = std::pow(t, 2.2f);
        const float y = float(curve.evaluateInverse(double(p)));
        const double yd = double(y);
        const float c1 = float(proPhotoToCamera(1, 0) * yd + proPhotoToCamera(1, 1) * yd + proPhotoToCamera(1, 2) * yd);
        const float v = std::floor(c1 * range.scale + range.offset + 0.5f);
        row[size_t(x)] = v <= 0.0f ? 0 : v >= 65535.0f ? 65535 : uint16_t(v);
    }
    return row;
}

namespace {

struct DngFacts
{
    uint64_t rawDirectory = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint64_t> stripOffsets, stripBytes;
    double black = 0.0;
    uint32_t white = 65535;
    dng::DngNegative negative;
    dng::DngCameraProfile profile;
};

dng::DngMatrix matrixOf(const std::vector<double>& v)
{
    dng::DngMatrix m(3, 3);
    for (size_t i = 0; i < 9 && i < v.size(); ++i)
        m(int(i / 3), int(i % 3)) = v[i];
    return m;
}

double realAt(const void* data, size_t i, int size, bool real)
{
    if (real)
        return size == 8 ? static_cast<const double*>(data)[i] : double(static_cast<const float*>(data)[i]);
    switch (size) {
    case 1: return double(static_cast<const uint8_t*>(data)[i]);
    case 2: return double(static_cast<const uint16_t*>(data)[i]);
    case 8: return double(static_cast<const uint64_t*>(data)[i]);
    default: return double(static_cast<const uint32_t*>(data)[i]);
    }
}

// The values of a numeric tag of the current directory, whatever width libtiff's definition
// of the tag hands them out in; empty when the tag is absent.
std::vector<double> realsOf(TIFF* tif, uint32_t tag)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (!field)
        return {};
    const TIFFDataType type = TIFFFieldDataType(field);
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    const int size = TIFFFieldSetGetSize(field);
    std::vector<double> out;
    if (TIFFFieldPassCount(field)) {
        uint32_t count = 0;
        void* data = nullptr;
        if (TIFFFieldSetGetCountSize(field) == 2) {
            uint16_t c16 = 0;
            if (!TIFFGetField(tif, tag, &c16, &data))
                return {};
            count = c16;
        } else if (!TIFFGetField(tif, tag, &count, &data)) {
            return {};
        }
        for (uint32_t i = 0; data && i < count; ++i)
            out.push_back(realAt(data, i, size, real));
        return out;
    }
    const int count = TIFFFieldReadCount(field);
    if (count > 1) {
        void* data = nullptr;
        if (TIFFGetField(tif, tag, &data) && data)
            for (int i = 0; i < count; ++i)
                out.push_back(realAt(data, size_t(i), size, real));
        return out;
    }
    uint64_t raw = 0; // wide enough for any single value
    if (!TIFFGetField(tif, tag, &raw))
        return {};
    out.push_back(realAt(&raw, 0, size, real));
    return out;
}

// The raw plane of a DNG: the directory with NewSubfileType 0 among the first and its sub
// directories; with the colour facts the ramp needs.
bool readDngFacts(TIFF* tif, DngFacts& facts)
{
    const std::vector<double> m1 = realsOf(tif, dng::kTagColorMatrix1);
    if (m1.size() < 9)
        return false;
    facts.profile.setColorMatrix1(matrixOf(m1));
    const std::vector<double> m2 = realsOf(tif, dng::kTagColorMatrix2);
    if (m2.size() >= 9)
        facts.profile.setColorMatrix2(matrixOf(m2));
    const std::vector<double> i1 = realsOf(tif, dng::kTagCalibrationIlluminant1);
    if (!i1.empty())
        facts.profile.setCalibrationIlluminant1(uint32_t(i1[0]));
    const std::vector<double> i2 = realsOf(tif, dng::kTagCalibrationIlluminant2);
    if (!i2.empty())
        facts.profile.setCalibrationIlluminant2(uint32_t(i2[0]));
    facts.negative.setColorChannels(3);
    const std::vector<double> neutral = realsOf(tif, dng::kTagAsShotNeutral);
    const std::vector<double> whiteXY = realsOf(tif, dng::kTagAsShotWhiteXY);
    if (neutral.size() >= 3) {
        dng::DngVector n(3);
        for (int i = 0; i < 3; ++i)
            n[i] = neutral[size_t(i)];
        facts.negative.setAsShotNeutral(n);
    } else if (whiteXY.size() >= 2) {
        facts.negative.setAsShotWhiteXY(dng::DngXY{whiteXY[0], whiteXY[1]});
    }

    std::vector<uint64_t> candidates{TIFFCurrentDirOffset(tif)};
    uint16_t subCount = 0;
    uint64_t* subs = nullptr;
    if (TIFFGetField(tif, TIFFTAG_SUBIFD, &subCount, &subs))
        candidates.insert(candidates.end(), subs, subs + subCount);
    for (uint64_t dir : candidates) {
        if (!TIFFSetSubDirectory(tif, dir))
            continue;
        uint32_t subfile = 0;
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile);
        uint16_t bits = 0, spp = 1, compression = 1, photometric = 0;
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        if (subfile != 0 || bits != 16 || spp != 1 || compression != COMPRESSION_NONE || TIFFIsTiled(tif)
            || photometric != 32803)
            continue;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &facts.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &facts.height);
        uint64_t *offsets = nullptr, *bytes = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &bytes))
            continue;
        const uint32_t strips = TIFFNumberOfStrips(tif);
        facts.stripOffsets.assign(offsets, offsets + strips);
        facts.stripBytes.assign(bytes, bytes + strips);
        for (double b : realsOf(tif, dng::kTagBlackLevel))
            facts.black = std::max(facts.black, b);
        const std::vector<double> white = realsOf(tif, dng::kTagWhiteLevel);
        if (!white.empty())
            facts.white = uint32_t(white[0]);
        facts.rawDirectory = dir;
        return facts.width > 0 && facts.height > 0;
    }
    return false;
}

} // namespace

bool convertDngToRamp(const QString& input, const QString& output)
{
    DngFacts facts;
    bool swapped = false;
    {
        dng::registerDngTagsWithTiff();
        std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(QFile::encodeName(input).constData(), "r"), TIFFClose);
        if (!tif || !readDngFacts(tif.get(), facts))
            return false;
        swapped = TIFFIsByteSwapped(tif.get()) != 0;
    }
    try {
        dng::DngColorConversion spec(facts.negative, &facts.profile);
        spec.setWhiteXY(rampWhiteXY(facts.negative, spec));
        const dng::DngMatrix m = dng::DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
        const std::vector<uint16_t> row
            = rampRow(int(facts.width), dng::invert(m), rampRange(facts.black, facts.white));

        QFile in(input);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = in.readAll();
        // Every row is the same ramp, so the strips are filled sample by sample.
        const uint64_t rowBytes = uint64_t(facts.width) * 2;
        uint64_t pos = 0; // sample index in the raw plane
        for (size_t s = 0; s < facts.stripOffsets.size(); ++s) {
            const uint64_t off = facts.stripOffsets[s], n = facts.stripBytes[s];
            if (off > uint64_t(bytes.size()) || n > uint64_t(bytes.size()) - off)
                return false;
            for (uint64_t b = 0; b + 1 < n; b += 2, ++pos) {
                const uint16_t v = row[size_t(pos % facts.width)];
                const unsigned char lo = v & 0xff, hi = v >> 8;
                bytes[int(off + b)] = char(swapped ? hi : lo);
                bytes[int(off + b + 1)] = char(swapped ? lo : hi);
            }
        }
        if (pos < uint64_t(facts.height) * rowBytes / 2)
            return false;
        QFile out(output);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("research: no ramp for %1: %2").arg(input, QString::fromUtf8(e.what())));
        return false;
    }
}

bool readDngRawPlane(const QString& path, std::vector<uint16_t>& samples, int& width, int& height)
{
    dng::registerDngTagsWithTiff();
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(QFile::encodeName(path).constData(), "r"), TIFFClose);
    DngFacts facts;
    if (!tif || !readDngFacts(tif.get(), facts) || !TIFFSetSubDirectory(tif.get(), facts.rawDirectory))
        return false;
    width = int(facts.width);
    height = int(facts.height);
    samples.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        if (TIFFReadScanline(tif.get(), samples.data() + size_t(y) * size_t(width), uint32_t(y), 0) < 0)
            return false;
    return true;
}

ChannelHistograms unclippedHistograms(const KSImageBuffer& image)
{
    ChannelHistograms h;
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = sampleF(image, x, y, c);
                if (std::isnan(v))
                    continue;
                h.lo[size_t(c)] = std::min(h.lo[size_t(c)], v);
                h.hi[size_t(c)] = std::max(h.hi[size_t(c)], v);
            }
    for (auto& c : h.counts)
        c.assign(ChannelHistograms::kBins, 0);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const float v = sampleF(image, x, y, int(c));
                const float b
                    = std::floor(float(ChannelHistograms::kBins - 1) * (v - h.lo[c]) / (h.hi[c] - h.lo[c]) + 0.5f);
                if (b >= 0.0f && b < float(ChannelHistograms::kBins))
                    ++h.counts[c][size_t(b)];
            }
    return h;
}

QString unclippedHistogramSeries(const ChannelHistograms& h, int channel)
{
    QString text;
    const auto c = size_t(channel);
    for (int i = 0; i < ChannelHistograms::kBins; ++i) {
        const float level = h.lo[c] + (h.hi[c] - h.lo[c]) * (float(i) / float(ChannelHistograms::kBins));
        text += QStringLiteral("%1 %2").arg(formatReal(double(level))).arg(qint64(h.counts[c][size_t(i)]))
            + QLatin1Char('\n');
    }
    return text;
}

void reconstructHighlights(const float c[3], const float w[3], float out[3])
{
    float d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = c[k] - w[k];
    const float e = std::max(std::max(d[0], d[1]), std::max(d[2], -1.0f));
    if (!(e > 0.0f)) {
        std::copy(c, c + 3, out);
        return;
    }
    int j = 0;
    for (int k = 1; k < 3; ++k)
        if (d[k] > d[j])
            j = k;
    for (int k = 0; k < 3; ++k)
        out[k] = k == j ? c[j] : (std::min(c[k], w[k]) / w[j]) * c[j];
}

void compressHighlights(KSImageBuffer& image)
{
    const float kT = 0.9f, kK = 1.0f - kT, kThird = 1.0f / 3.0f;
    const IntRect& r = image.bounds;
    for (int c = 0; c < 3; ++c) {
        float peak = 0.0f;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                peak = std::max(peak, std::pow(sampleF(image, x, y, c), kThird));
        const float s = kK / (peak - kT);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                auto* v = reinterpret_cast<float*>(image.SampleAddress(x, y, c));
                float u = std::pow(*v, kThird);
                if (u >= kT)
                    u = std::min(1.0f, std::max(0.0f, (u - kT) * s + kT));
                *v = u * u * u;
            }
    }
}

namespace {

float curve(float v)
{
    return float(dng::DngDefaultToneCurve::instance().evaluate(double(v)));
}

// Tone on the largest and smallest, the middle one kept at its fraction between them.
void toneBetween(float& big, float& mid, float& small)
{
    const float b = curve(big), s = curve(small);
    mid = big > small ? ((mid - small) * (b - s)) / (big - small) + s : b;
    big = b;
    small = s;
}

} // namespace

void hueTone(float rgb[3])
{
    float& r = rgb[0];
    float& g = rgb[1];
    float& b = rgb[2];
    if (r >= g) {
        if (g > b)
            toneBetween(r, g, b);
        else if (b > r)
            toneBetween(b, r, g);
        else if (b > g)
            toneBetween(r, b, g);
        else {
            r = curve(r);
            g = curve(g);
            b = g;
        }
    } else {
        if (r >= b)
            toneBetween(g, r, b);
        else if (b > g)
            toneBetween(b, g, r);
        else
            toneBetween(g, b, r);
    }
}

bool writeTiff(const QString& path, const KSImageBuffer& image)
{
    const int w = image.bounds.right - image.bounds.left, h = image.bounds.bottom - image.bounds.top;
    const int spp = image.organization.channelCount;
    if (w <= 0 || h <= 0 || (image.sampleBytes != 2 && image.sampleBytes != 4))
        return false;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(image.sampleBytes * 8));
    TIFFSetField(tif.get(), TIFFTAG_SAMPLEFORMAT, image.sampleBytes == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    if (spp == 4 || spp == 2) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    std::vector<unsigned char> row(size_t(w) * size_t(spp) * size_t(image.sampleBytes));
    for (int y = 0; y < h; ++y) {
        unsigned char* p = row.data();
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < spp; ++c, p += image.sampleBytes)
                std::memcpy(p, image.SampleAddress(image.bounds.left + x, image.bounds.top + y, c),
                            size_t(image.sampleBytes));
        if (TIFFWriteScanline(tif.get(), row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    return true;
}

namespace {

std::shared_ptr<KSImageBuffer> readTiff(const QString& path)
{
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(QFile::encodeName(path).constData(), "r"), TIFFClose);
    if (!tif)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    const int sampleBytes = bits / 8;
    if (w == 0 || h == 0 || w > 65536 || h > 65536 || (sampleBytes != 2 && sampleBytes != 4) || spp < 1 || spp > 4
        || planar != PLANARCONFIG_CONTIG || (sampleBytes == 4 && format != SAMPLEFORMAT_IEEEFP))
        return nullptr;
    const bool alpha = spp == 2 || spp == 4;
    const int colors = alpha ? spp - 1 : spp;
    auto image = std::make_shared<KSImageBuffer>(
        PixelOrganization(colors >= 3 ? ColorModelRGB : ColorModelGray, colors, alpha, kColorSpaceProPhoto),
        IntRect(0, 0, int(w), int(h)), sampleBytes, false);
    image->maxValue = sampleBytes == 2 ? 65535 : 1;
    const tmsize_t scanline = TIFFScanlineSize(tif.get());
    std::vector<unsigned char> row(static_cast<size_t>(scanline));
    if (scanline != tmsize_t(w) * spp * sampleBytes)
        return nullptr;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0)
            return nullptr;
        const unsigned char* p = row.data();
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < spp; ++c, p += sampleBytes)
                std::memcpy(image->SampleAddress(int(x), int(y), c), p, size_t(sampleBytes));
    }
    return image;
}

} // namespace

namespace {
std::shared_ptr<KSImageBuffer> rawPlaneImage(const QString& path);
} // namespace

std::shared_ptr<KSImageBuffer> readResearchImage(const QString& path, int* code)
{
    // The studies look at the stored sensor values of DNGs, not at the DNG reader's develop.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("dng")) {
        const auto image = rawPlaneImage(path);
        *code = image ? 0 : 50;
        return image;
    }
    const bool tiff = ext == QLatin1String("tif") || ext == QLatin1String("tiff");
    if (const auto reader = ImageIO2::createReaderForPath(path)) {
        ImageBufferPtr out;
        const ReadImageResult result = reader->read(out, ReadImageOptions());
        *code = result.code;
        // The program's TIFF reader takes 8- and 16-bit files: float ones go to the own reader below.
        if (result.Succeeded() || !tiff)
            return result.Succeeded() ? out : nullptr;
    }
    std::shared_ptr<KSImageBuffer> image;
    if (tiff)
        image = readTiff(path);
    else
        return nullptr;
    *code = image ? 0 : 50;
    return image;
}

QStringList generateRamp(const Folders& f)
{
    auto image = makeRampImage(256, 300);
    fillRampImage(*image, true, 5.0f, 0.0f);
    writeTiff(f.ramp + QStringLiteral("edge_ramp5_noclip.tif"), *image);
    return {};
}

QStringList generateAllRamps(const Folders& f)
{
    auto image = makeRampImage(256, 300);
    for (const RampSpec& s : allRampSpecs()) {
        fillRampImage(*image, s.markMiddleRow, s.scale, s.offset);
        writeTiff(f.ramp + QString::fromLatin1(s.fileName), *image);
    }
    return {};
}

QStringList generateOscillatingRamp(const Folders& f)
{
    auto image = makeRampImage(1024, 100);
    fillOscillatingRamp(*image);
    writeTiff(f.ramp + QStringLiteral("oscillate.tif"), *image);
    return {};
}

QStringList plotAmplitude(const Folders& f)
{
    for (const QString& entry : listFolder(f.ramp, {QStringLiteral("*.tif")})) {
        const QString path = f.ramp + entry;
        int code = 50;
        const auto image = readResearchImage(path, &code);
        if (!image || image->sampleBytes != 2)
            continue;
        writeText(derivedPath(path, QStringLiteral("_amplitude.txt")), amplitudeSeries(*image));
    }
    return {};
}

QStringList plotMiddleRow(const Folders& f)
{
    for (const QString& entry : listFolder(f.output, {QStringLiteral("*.tif"), QStringLiteral("*.dng")})) {
        const QString path = f.output + entry;
        int code = 50;
        const auto image = readResearchImage(path, &code);
        if (!image)
            continue;
        if (image->sampleBytes == 2)
            writeMiddleRowText(path, *image);
        else if (image->sampleBytes == 4)
            writeMiddleRowTextFloat(path, *image);
    }
    return {};
}

namespace {

QString sequenceFolder(const Folders& f)
{
    return QDir::toNativeSeparators(f.fixtureRoot + QStringLiteral("RawSequences/"));
}

} // namespace

QStringList cumulativeHistogram(const Folders& f)
{
    QStringList failures;
    const QString folder = sequenceFolder(f);
    for (const QString& entry : listFolder(folder, {QStringLiteral("*.tif"), QStringLiteral("*.dng")})) {
        const QString path = folder + entry;
        int code = 50;
        const auto image = readResearchImage(path, &code);
        if (!image) {
            failures << QStringLiteral("readResult.Succeeded()");
            continue;
        }
        QString text;
        for (const auto& pair : cumulativeLevels(image))
            text += line(double(pair.first), double(pair.second));
        writeText(derivedPath(path, QStringLiteral("_chist.txt")), text);
    }
    return failures;
}

std::vector<uint64_t> rawMosaicCounts(const QString& path, QStringList& failures)
{
    const std::shared_ptr<RawDecoder> raw = createLibRaw();
    const int err = raw->open_file(QFile::encodeName(path).constData(), 262144000);
    if (err != LIBRAW_SUCCESS)
        failures << QStringLiteral("err == LIBRAW_SUCCESS");
    if (err != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS || !raw->imgdata.rawdata.raw_image)
        return {};
    const libraw_image_sizes_t& sizes = raw->imgdata.rawdata.sizes;
    const size_t pitch = sizes.raw_pitch >= 2u * sizes.raw_width ? sizes.raw_pitch / 2u : sizes.raw_width;
    auto mosaic = std::make_shared<KSImageBuffer>(
        raw->imgdata.rawdata.raw_image, IntRect(0, 0, int(sizes.raw_width), int(sizes.raw_height)),
        ptrdiff_t(pitch * 2), 2, PixelOrganization(ColorModelGray, 1, false, kColorSpaceLinearCamera));
    mosaic->maxValue = 32768;
    return sampleHistogram(*mosaic, 0, mosaic->maxValue);
}

QStringList rawMosaicHistogram(const Folders& f)
{
    const QString path = QDir::toNativeSeparators(f.fixtureRoot + QStringLiteral("Canon EOS 6D/IMG_0001.CR2"));
    if (!QFileInfo::exists(path))
        return {};
    QStringList failures;
    const std::vector<uint64_t> counts = rawMosaicCounts(path, failures);
    if (!counts.empty())
        writeText(derivedPath(path, QStringLiteral("_hist.txt")), histogramSeries(counts));
    return failures;
}

QStringList abcHistogram(const Folders& f)
{
    const QString folder = sequenceFolder(f);
    const QStringList entries = listFolder(folder, {QStringLiteral("*.RAW")});
    if (entries.isEmpty())
        return {};
    const QString path = folder + entries.first();
    if (!ImageIO2::createReaderForPath(path))
        return {};
    int code = 50;
    const auto image = readResearchImage(path, &code);
    if (!image)
        return {QStringLiteral("result.Succeeded()")};
    if (image->sampleBytes != 2 || image->organization.channelCount < 3)
        return {};
    for (int c = 0; c < 3; ++c)
        writeText(derivedPath(path, QStringLiteral("_%1.txt").arg(c)),
                  histogramSeries(sampleHistogram(*image, c, image->FullScale())));
    return {};
}

QStringList convertDngFolderToRamps(const Folders& f)
{
    for (const QString& entry : listFolder(f.dng, {QStringLiteral("*.dng")}))
        convertDngToRamp(f.dng + entry, derivedPath(f.output + entry, QStringLiteral("_ramp.dng")));
    return {};
}

std::shared_ptr<KSImageBuffer> toProPhotoFloat(const KSImageBuffer& image)
{
    ColorManager& manager = ColorManager::instance();
    // The float copy keeps the image's layout but drops its opacity, which the transform to
    // three float channels does not carry; it is labelled as what it now holds.
    PixelOrganization organization = image.organization;
    organization.hasOpacity = false;
    organization.channelCount = organization.colorChannels;
    organization.colorSpace = kColorSpaceProPhoto;
    organization.iccProfile.reset();
    if (organization.colorModel != ColorModelRGB || organization.colorChannels != 3) {
        logMessage(QStringLiteral("Research: an image of colour model %1 with %2 colour channels cannot be put into "
                                  "ProPhoto")
                       .arg(int(image.organization.colorModel))
                       .arg(image.organization.colorChannels));
        return nullptr;
    }
    const auto transform = manager.getTransform(
        manager.profileForColorSpace(image.organization), image.sampleBytes, image.FullScale(),
        image.organization.hasOpacity, manager.builtInProfile(kColorSpaceProPhoto), 4, 1, false, ColorModelRGB, false);
    auto out = std::make_shared<KSImageBuffer>(organization, image.bounds, 4, false);
    out->maxValue = 1;
    if (!transform || !ColorManager::transformImage(transform, image, *out)) {
        logMessage(QStringLiteral("Research: the image (colour space %1) cannot be converted into ProPhoto floats")
                       .arg(image.organization.colorSpace));
        return nullptr;
    }
    return out;
}

bool writeUnclippedChannelFiles(const QString& path, std::shared_ptr<KSImageBuffer> image)
{
    // The conversion below takes camera-native data or ProPhoto floats.
    if (image->organization.colorSpace != kColorSpaceLinearCamera) {
        image = toProPhotoFloat(*image);
        if (!image)
            return false;
    }
    BasicDetailStage stage(nullptr, 0, false);
    DummyAbortTester abort;
    RenderParameters params;
    params.abortTester = &abort;
    params.tileCount = std::max(1, QThread::idealThreadCount());
    params.input = image;
    params.sourceView = image;
    params.outputRegion = image->bounds;
    params.outputBounds = image->bounds;
    params.output = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelPlanar, 3, false, kColorSpaceNone),
                                                    image->bounds, 4, false);
    const auto out = params.output;
    if (BasicDetailStage::ConvertAbcToLinearProPhotoTask(stage, params, nullptr, ActiveItemRenderCacheInterface()) != 0)
        return false;
    const IntRect& r = out->bounds;
    for (int c = 0; c < 3; ++c) {
        QString text;
        if (r.top <= 1723 && 1723 < r.bottom)
            for (int x = std::max(2100, r.left); x <= 2600 && x < r.right; ++x)
                text += line(qint64(x), double(sampleF(*out, x, 1723, c)));
        writeText(derivedPath(path, QStringLiteral("_sun%1.txt").arg(c)), text);
    }
    const ChannelHistograms h = unclippedHistograms(*out);
    for (int c = 0; c < 3; ++c)
        writeText(derivedPath(path, QStringLiteral("_hist%1.txt").arg(c)), unclippedHistogramSeries(h, c));
    return true;
}

QStringList unclippedChannelHistogram(const Folders& f)
{
    const QString folder = sequenceFolder(f);
    const QStringList entries = listFolder(folder, {QStringLiteral("*.dng")});
    if (entries.isEmpty())
        return {};
    const QString path = folder + entries.first();
    int code = 50;
    const auto image = readResearchImage(path, &code);
    if (!image)
        return {QStringLiteral("result.Succeeded()")};
    writeUnclippedChannelFiles(path, image); // a failed conversion ends the check without output
    return {};
}

namespace {

// The raw plane of a DNG as a one-channel camera-native image whose full scale is the white
// level: how the research reads every DNG.
std::shared_ptr<KSImageBuffer> rawPlaneImage(const QString& path)
{
    dng::registerDngTagsWithTiff();
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(QFile::encodeName(path).constData(), "r"), TIFFClose);
    DngFacts facts;
    if (!tif || !readDngFacts(tif.get(), facts) || !TIFFSetSubDirectory(tif.get(), facts.rawDirectory))
        return nullptr;
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceLinearCamera),
                                                 IntRect(0, 0, int(facts.width), int(facts.height)), 2, false);
    image->maxValue = int(std::max<uint32_t>(1, std::min<uint32_t>(facts.white, 65535)));
    for (uint32_t y = 0; y < facts.height; ++y)
        if (TIFFReadScanline(tif.get(), image->PixelAddress(0, int(y)), y, 0) < 0)
            return nullptr;
    return image;
}

} // namespace

bool developUnclipped(const QString& path, const KSImageBuffer& image)
{
    const int channels = image.organization.colorChannels;
    if (image.sampleBytes != 2 || (channels != 1 && channels != 3))
        return false;
    float w[3] = {1.0f, 1.0f, 1.0f};
    dng::DngMatrix m = dng::DngMatrix::identity(3);
    if (channels == 3) {
        DngInfoRecord record;
        if (!developRecord(image, record))
            return false;
        dng::DngNegative negative;
        record.negativeInfo(negative);
        dng::DngCameraProfile profile;
        record.cameraProfile(profile);
        const auto xy = record.whiteXY();
        dng::DngColorConversion spec(negative, &profile);
        spec.setWhiteXY(dng::xyFromTemperatureTint(dng::temperatureTintFromXY(dng::DngXY{xy.first, xy.second})));
        for (int k = 0; k < 3; ++k)
            w[k] = float(spec.cameraWhite()[k]);
        m = dng::DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
    }

    auto out = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto),
                                               image.bounds, 4, false);
    out->maxValue = 1;
    const float inv = 1.0f / float(image.FullScale());
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            float c[3], o[3];
            for (int k = 0; k < 3; ++k)
                c[k] = sample16(image, x, y, channels == 1 ? 0 : k) * inv;
            if (channels == 1) {
                std::copy(c, c + 3, o);
            } else {
                float rebuilt[3];
                reconstructHighlights(c, w, rebuilt);
                for (int k = 0; k < 3; ++k)
                    o[k] = float(m(k, 0)) * rebuilt[0] + float(m(k, 1)) * rebuilt[1] + float(m(k, 2)) * rebuilt[2];
            }
            // Colours outside ProPhoto come out negative; their cube root would not be a number.
            for (int k = 0; k < 3; ++k)
                *reinterpret_cast<float*>(out->SampleAddress(x, y, k)) = std::max(0.0f, o[k]);
        }
    writeTiff(derivedPath(path, QStringLiteral("_out.tif")), *out);
    compressHighlights(*out);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = sampleF(*out, x, y, k);
            hueTone(p);
            for (int k = 0; k < 3; ++k)
                *reinterpret_cast<float*>(out->SampleAddress(x, y, k)) = std::pow(p[k], 0.555555582f);
        }
    writeTiff(derivedPath(path, QStringLiteral("_outplot.tif")), *out);
    writeMiddleRowTextFloat(path, *out);
    return true;
}

QStringList unclippedRgbPlotMiddleRow(const Folders& f)
{
    const QStringList entries = listFolder(f.dngRamp, {QStringLiteral("*_ramp.dng")});
    if (entries.isEmpty())
        return {};
    const QString path = f.dngRamp + entries.first();
    int code = 50;
    const auto image = readResearchImage(path, &code);
    if (!image)
        return {QStringLiteral("result.Succeeded()")};
    developUnclipped(path, *image);
    return {};
}

QString curveFolder(const Folders& f)
{
    return f.fixtureRoot + QStringLiteral("tempout/");
}

float softClip(float x)
{
    const float c = x * 0.09090911f + 0.81818175f;
    const float d = (0.1f - std::fabs(x - c)) * 0.5f;
    float y = std::min(c, x);
    if (d > 0.0f)
        y -= d * d / 0.1f;
    return y;
}

QString curveSeries(const QString& check)
{
    QString text;
    auto sample = [&text](const dng::Dng1dFunction& f, int last, bool inverse) {
        for (int i = 0; i <= last; ++i) {
            const double x = double(i) / 100.0;
            text += line(x, inverse ? f.evaluateInverse(x) : f.evaluate(x));
        }
    };
    if (check == QLatin1String("DngSpline")) {
        dng::DngSplineSolver spline;
        spline.add(0.0, 0.0);
        spline.add(0.4, 0.6);
        spline.add(1.0, 1.0);
        spline.solve();
        sample(spline, 200, false);
    } else if (check == QLatin1String("DngExposureTone")) {
        sample(dng::DngExposureTone(-5.0), 200, false);
    } else if (check == QLatin1String("ACR3")) {
        sample(dng::DngDefaultToneCurve::instance(), 200, true);
    } else if (check == QLatin1String("ExpoRamp")) {
        sample(dng::DngExposureRamp(1.0, 0.1, 0.1), 100, false);
    } else if (check == QLatin1String("SoftClip")) {
        for (float x = 0.0f; double(x) <= 2.1; x += 0.01f)
            text += line(double(x), double(softClip(x)));
    }
    return text;
}

QStringList curveCheck(const Folders& f, const QString& check)
{
    static const std::pair<const char*, const char*> kFiles[] = {{"DngSpline", "spline.txt"},
                                                                 {"DngExposureTone", "tone.txt"},
                                                                 {"ACR3", "acr3.txt"},
                                                                 {"ExpoRamp", "ramp.txt"},
                                                                 {"SoftClip", "softclip.txt"}};
    for (const auto& file : kFiles)
        if (check == QLatin1String(file.first)) {
            QDir().mkpath(curveFolder(f));
            writeText(curveFolder(f) + QLatin1String(file.second), curveSeries(check));
        }
    return {};
}

std::shared_ptr<KSImageBuffer> runStageOnce(RenderStage& stage, const std::shared_ptr<KSImageBuffer>& image,
                                            int contrast, int highlights, int shadows, double exposure, int whites,
                                            int blacks, QStringList& failures)
{
    DummyAbortTester abort;
    RenderParameters params;
    params.abortTester = &abort;
    params.tileCount = std::max(1, QThread::idealThreadCount());
    const auto view = KSImageBuffer::borrowedView(*image, image->bounds);
    params.input = view;
    params.sourceView = view;
    params.outputRegion = image->bounds;
    params.outputBounds = image->bounds;
    params.parameters.setValue(paramKey("CFex"), exposure);
    params.parameters.setValue(paramKey("CFbc"), contrast);
    params.parameters.setValue(paramKey("CFch"), highlights);
    params.parameters.setValue(paramKey("CFcs"), shadows);
    params.parameters.setValue(paramKey("CFbw"), whites);
    params.parameters.setValue(paramKey("CFbb"), blacks);
    ActiveItemRenderCacheInterface cache;
    const KSResult result = stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache);
    if (result != 0) {
        failures << QStringLiteral("false");
        return nullptr;
    }
    return params.output;
}

std::shared_ptr<KSImageBuffer> renderBasicDetailCombo(const std::shared_ptr<KSImageBuffer>& image, int contrast,
                                                      int highlights, int shadows, double exposure, int whites,
                                                      int blacks, QStringList& failures)
{
    // The basic panel reads the whole picture's statistics through its pipeline, so they are
    // measured first; a failed measurement leaves them empty and the render goes on.
    auto statisticsPipeline = std::make_shared<ComputeBasicStatisticsPipeline>();
    const IntRect& r = image->bounds;
    auto destination
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 2, false);
    ActiveItemRenderCacheInterface noCache;
    RenderContext context(std::make_shared<ProgressAbortDelegate>(), 1, 1, MediaParams(), false, false, true, r, r, r,
                          r, 1, 0, KSImageBuffer::borrowedView(*image, r), nullptr, destination, &noCache);
    std::shared_ptr<RenderPipeline> run = statisticsPipeline;
    std::vector<GlobalStatistics> statistics;
    const KSResult measured = RunSinglePipeline(context, run);
    if (measured == kKSResultSuccess)
        statistics = statisticsPipeline->statistics;
    else
        logMessage(
            QStringLiteral("Research: the statistics pass failed (%1); rendering without statistics").arg(measured));

    auto pipeline = std::make_shared<StrovanRenderPipeline>();
    pipeline->statistics = statistics;
    BasicDetailComboStage stage(pipeline.get(), 0);
    return runStageOnce(stage, image, contrast, highlights, shadows, exposure, whites, blacks, failures);
}

std::shared_ptr<KSImageBuffer> makeFloatRampImage()
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 IntRect(0, 0, 256, 300), 4, false);
    image->maxValue = 1;
    return image;
}

void adjustRampAndPlotMiddleRow(const Folders& f, const RampAdjustment& a, QStringList& failures)
{
    auto ramp = makeFloatRampImage();
    fillRamp(*ramp, true, a.amplitude, a.lift);
    const auto result = renderBasicDetailCombo(ramp, 0, a.highlights, a.shadows, 0.0, a.whites, a.blacks, failures);
    if (!result) {
        failures << QStringLiteral("false");
        return;
    }
    writeMiddleRowTextFloat(f.output + a.name + QStringLiteral(".tif"), *result);
}

const std::vector<RampAdjustment>& whiteBlackAdjustments()
{
    static const std::vector<RampAdjustment> list = {
        {0, 0, 100, -100, 0.25f, 0.0f, QStringLiteral("white+100_black-100_ramp0.25")},
        {0, 0, 100, -100, 0.5f, 0.0f, QStringLiteral("white+100_black-100_ramp0.5")},
        {0, 0, 100, -100, 0.75f, 0.0f, QStringLiteral("white+100_black-100_ramp0.75")},
        {0, 0, 100, -100, 1.0f, 0.0f, QStringLiteral("white+100_black-100_ramp1")},
        {0, 0, 100, 0, 0.25f, 0.0f, QStringLiteral("white+100_ramp0.25")},
        {0, 0, 100, 0, 0.5f, 0.0f, QStringLiteral("white+100_ramp0.5")},
        {0, 0, 100, 0, 0.75f, 0.0f, QStringLiteral("white+100_ramp0.75")},
        {0, 0, 100, 0, 1.0f, 0.0f, QStringLiteral("white+100_ramp1")},
        {0, 0, -100, 100, 1.0f, 0.0f, QStringLiteral("white-100_black+100_ramp1")},
        {0, 0, -100, 0, 1.0f, 0.0f, QStringLiteral("white-100_ramp1")},
        {0, 0, 0, 100, 1.0f, 0.0f, QStringLiteral("black+100_ramp1")},
        {0, 0, 0, -100, 0.75f, 0.25f, QStringLiteral("black-100_ramplift0.25")},
        {0, 0, 0, -100, 0.5f, 0.5f, QStringLiteral("black-100_ramplift0.5")},
        {0, 0, 0, -100, 0.25f, 0.75f, QStringLiteral("black-100_ramplift0.75")},
        {0, 0, 0, -100, 1.0f, 0.0f, QStringLiteral("black-100_ramp1")},
    };
    return list;
}

const std::vector<RampAdjustment>& luminanceAdjustments()
{
    static const std::vector<RampAdjustment> list = [] {
        struct Setting
        {
            const char* prefix;
            int highlights, shadows;
        };
        const Setting settings[] = {{"high+100", 100, 0},
                                    {"high-100", -100, 0},
                                    {"shad+100", 0, 100},
                                    {"shad-100", 0, -100},
                                    {"bothrecovery", -100, 100}};
        std::vector<RampAdjustment> out;
        for (const Setting& s : settings)
            for (float amplitude : {0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
                out.push_back({s.highlights, s.shadows, 0, 0, amplitude, 0.0f,
                               QString::fromLatin1(s.prefix) + QStringLiteral("_ramp") + formatReal(amplitude)});
        return out;
    }();
    return list;
}

QStringList adjustWhiteBlacksAndPlotMiddleRow(const Folders& f)
{
    QStringList failures;
    for (const RampAdjustment& a : whiteBlackAdjustments())
        adjustRampAndPlotMiddleRow(f, a, failures);
    return failures;
}

QStringList adjustLuminanceAndPlotMiddleRow(const Folders& f)
{
    QStringList failures;
    for (const RampAdjustment& a : luminanceAdjustments())
        adjustRampAndPlotMiddleRow(f, a, failures);
    return failures;
}

QStringList scatterSeries(const KSImageBuffer& first, const KSImageBuffer& second)
{
    const IntRect overlap = first.bounds.Intersection(second.bounds);
    const int channels = std::min(first.organization.colorChannels, second.organization.colorChannels);
    QStringList texts;
    for (int c = 0; c < first.organization.colorChannels; ++c)
        texts << QString();
    if (overlap.IsEmpty())
        return texts;
    float s = 1.0f;
    auto area = [&overlap](float scale) {
        return qint64(std::floor(float(overlap.right - overlap.left) * scale + 0.5f))
            * qint64(std::floor(float(overlap.bottom - overlap.top) * scale + 0.5f));
    };
    while (area(s) >= 200001)
        s *= 0.9f;
    const int step = std::max(1, int(std::floor(1.0f / s + 0.5f)));
    for (int y = overlap.top; y < overlap.bottom; y += step)
        for (int x = overlap.left; x < overlap.right; x += step)
            for (int c = 0; c < channels; ++c)
                texts[c] += line(qint64(sample16(first, x, y, c)), qint64(sample16(second, x, y, c)));
    return texts;
}

std::shared_ptr<KSImageBuffer> to16Bit(const KSImageBuffer& image)
{
    auto out = std::make_shared<KSImageBuffer>(image.organization, image.bounds, 2, false);
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < image.organization.channelCount; ++c) {
                const float v = std::min(1.0f, std::max(0.0f, sampleF(image, x, y, c)));
                const int s = int(v * 32768.0f);
                *reinterpret_cast<uint16_t*>(out->SampleAddress(x, y, c)) = uint16_t(s * 65535 / 32768);
            }
    out->maxValue = 65535;
    return out;
}

QStringList compareAs16Bit(const KSImageBuffer& first, const KSImageBuffer& second)
{
    return scatterSeries(*to16Bit(first), *to16Bit(second));
}

const std::vector<CrossCheckVariant>& crossCheckVariants()
{
    static const std::vector<CrossCheckVariant> variants = {
        {0.0, 0, -100, 0, 0, 0, "high-100"},
        {0.0, 0, 100, 0, 0, 0, "high+100"},
        {-2.0, 0, 0, 0, 0, 0, "exp-2"},
        {2.0, 0, 0, 0, 0, 0, "exp+2"},
    };
    return variants;
}

namespace {

void writeTexts(const QString& base, const QStringList& texts)
{
    for (int c = 0; c < texts.size(); ++c)
        writeText(base + QStringLiteral("_c%1.txt").arg(c), texts[c]);
}

// The basic-detail stage, forced to run its steps: built off, as the research builds it, it
// would only pass its input on.
std::shared_ptr<KSImageBuffer> renderDetail(const std::shared_ptr<KSImageBuffer>& image, const CrossCheckVariant& v,
                                            QStringList& failures)
{
    BasicDetailStage stage(nullptr, 0, false);
    stage.alwaysProcess = true;
    return runStageOnce(stage, image, v.contrast, v.highlights, v.shadows, v.exposure, v.whites, v.blacks, failures);
}

} // namespace

QStringList crossCheckRender(const Folders& f)
{
    QStringList failures;
    const QString folder = f.fixtureRoot + QStringLiteral("0Bugs/Raw/");
    const QString renders = f.output + QStringLiteral("render/");
    for (const QString& entry : listFolder(folder, {QStringLiteral("*.dng")})) {
        const QString path = folder + entry;
        if (!ImageIO2::createReaderForPath(path))
            continue; // no DNG reader in this build
        int code = 50;
        const auto image = readResearchImage(path, &code);
        if (!image) {
            failures << QStringLiteral("readResult.Succeeded()");
            continue;
        }
        QDir().mkpath(renders);
        const QString base = renders + entry.left(entry.lastIndexOf(QLatin1Char('.')));
        const auto defaultBuffer = renderDetail(image, {0.0, 0, 0, 0, 0, 0, "default"}, failures);
        if (!defaultBuffer) {
            failures << QStringLiteral("defaultBuffer != nullptr");
            continue;
        }
        writeTiff(base + QStringLiteral("_default.tif"), *defaultBuffer);
        for (const CrossCheckVariant& v : crossCheckVariants()) {
            const auto subBuffer = renderDetail(image, v, failures);
            if (!subBuffer) {
                failures << QStringLiteral("subBuffer != nullptr");
                continue;
            }
            const QString name = base + QLatin1Char('_') + QLatin1String(v.name);
            writeTiff(name + QStringLiteral(".tif"), *subBuffer);
            writeTexts(name, compareAs16Bit(*defaultBuffer, *subBuffer));
        }
    }
    return failures;
}

QStringList crossCheckDisk(const Folders& f)
{
    QStringList failures;
    const QString folder = f.output + QStringLiteral("reference/");
    for (const QString& entry : listFolder(folder, {QStringLiteral("*_default.tif")})) {
        int code = 50;
        const auto defaultImage = readResearchImage(folder + entry, &code);
        if (!defaultImage) {
            failures << QStringLiteral("readResult.Succeeded()");
            continue;
        }
        const QString pattern = entry.left(entry.lastIndexOf(QLatin1Char('_')) + 1).left(100) + QStringLiteral("*.tif");
        for (const QString& sibling : listFolder(folder, {pattern})) {
            if (sibling.contains(QLatin1String("_default")))
                continue;
            const auto image = readResearchImage(folder + sibling, &code);
            if (!image || image->sampleBytes != 2 || defaultImage->sampleBytes != 2)
                continue;
            writeTexts(folder + sibling.left(sibling.lastIndexOf(QLatin1Char('.'))),
                       scatterSeries(*defaultImage, *image));
        }
    }
    return failures;
}

QStringList brightenReadWrite(const Folders& f)
{
    // The input sits in the research image folder rather than at a fixed system path; without
    // it, or without a reader for it, there is nothing to brighten.
    const QString input = f.fixtureRoot + QStringLiteral("input.jpg");
    if (!QFileInfo::exists(input) || !ImageIO2::createReaderForPath(input))
        return {};
    int code = 50;
    const auto image = readResearchImage(input, &code);
    if (!image)
        return {QStringLiteral("readResult.Succeeded()")};
    if (image->sampleBytes != 1)
        return {};
    const IntRect& r = image->bounds;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < image->organization.channelCount; ++c) {
                unsigned char* p = image->SampleAddress(x, y, c);
                *p = (unsigned char)std::min(255, int(*p) + 10);
            }
    if (const auto writer = ImageIO2::createReaderForKind(4))
        writer->writeImage(image, f.output + QStringLiteral("output.jpg"), nullptr);
    return {};
}

} // namespace research
