#include "FrameworkLib/imageio/ImageIODNG.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <QFile>
#include <QThread>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngImage.h"
#include "platform/dng/DngRender.h"
#include "platform/memory/PhysicalMemory.h"

using namespace platform::dng;

namespace {

template <class Result> Result failed()
{
    Result result;
    result.code = GenericResultCode::Failure;
    return result;
}

// The file's bytes, or none when it cannot be read.
bool readFileBytes(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return !bytes.isEmpty();
}

bool parse(const QByteArray& bytes, DngFileInfo& info)
{
    return parseDngFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), info);
}

// Sensor data the early raw pipeline develops: a rectangular mosaic of red, green and blue
// planes with three colour channels. One camera's files need the full rendering instead.
bool takesRawRoad(const DngFileInfo& info)
{
    if (!info.mosaic.present || info.mosaic.layout != 1 || info.negative.colorChannels() != 3)
        return false;
    // The develop indexes its pattern by one size both ways.
    if (info.mosaic.repeatRows != info.mosaic.repeatCols)
        return false;
    for (uint8_t colour : info.mosaic.planeColors)
        if (colour > 2)
            return false;
    if (info.mosaic.planePattern().empty())
        return false;
    const QString model = QString::fromStdString(info.uniqueCameraModel);
    return model.compare(QLatin1String("Fujifilm FinePix F700"), Qt::CaseInsensitive) != 0;
}

void fillRecord(DngInfoRecord& record, const DngNegative& negative)
{
    const DngRenderDefaults defaults = dngRenderDefaults(negative);
    auto proxy = std::make_shared<DNGSDKInfoProxy>();
    proxy->exposure = defaults.exposure;
    proxy->shadows = defaults.shadows;
    record.setRenderDefaults(proxy);
    record.fillFromNegative(negative);
}

// Bytes a rendered-road read may hold; 0 takes half the physical memory.
std::atomic<qint64> g_renderBudget{0};

bool renderFitsMemory(uint64_t bytes)
{
    qint64 budget = g_renderBudget.load();
    if (budget <= 0) {
        const std::int64_t physical = platform::memory::physicalMemoryBytes();
        if (physical <= 0)
            return true; // nothing to measure against
        budget = physical / 2;
    }
    return bytes <= uint64_t(budget);
}

// The rendered road: every DNG the early raw pipeline does not develop, rendered whole into
// 16-bit ProPhoto RGB (DngRenderer gives the stage order); no develop record. Sizes are not
// requested: the render is always full size.
ImageBufferPtr decodeRendered(const QString& path, const QByteArray& bytes, const DngFileInfo& info,
                              ReadImageResult& result)
{
    const uint64_t needed = DngRenderer::bytesNeeded(info);
    if (!renderFitsMemory(needed)) {
        logMessage(QStringLiteral("ImageIODNG: rendering %1 needs %2 bytes, more than the memory budget")
                       .arg(path)
                       .arg(qulonglong(needed)));
        result.failReason = ReadImageFailReason::ReadError;
        result.failInfo = ReadImageFailInfo::TooLarge;
        return nullptr;
    }
    const DngRawIfd& raw = info.raw;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const bool bigEndian = dngFileIsBigEndian(data, size_t(bytes.size()));
    DngImage stage1;
    if (raw.compression == kDngCompressionNone) {
        stage1 = readUncompressedStage1(data, size_t(bytes.size()), bigEndian, raw);
    } else if (raw.compression == kDngCompressionDeflate) {
        stage1 = readDeflateStage1(data, size_t(bytes.size()), bigEndian, raw);
    } else if ((raw.compression == kDngCompressionLosslessJpeg || raw.compression == kDngCompressionLossyJpeg)
               && info.mosaic.present && raw.samplesPerPixel == 1 && Service<DngRawServices>::get()) {
        stage1 = Service<DngRawServices>::get()->readStage1(path, raw);
    } else {
        result.failReason = ReadImageFailReason::Unsupported;
        return nullptr;
    }
    // A transparency mask is not carried into the result: it is never decoded.
    const DngRenderer renderer(info, stage1);
    stage1 = DngImage();

    PixelOrganization org(ColorModelRGB, 3, false, kColorSpaceProPhoto);
    org.orientation = int(info.orientation);
    const IntRect bounds(0, 0, renderer.width(), renderer.height());
    auto buffer = std::make_shared<KSImageBuffer>(org, bounds, 2, false);
    buffer->maxValue = 65535;
    renderDngAreas(renderer, *buffer, std::max(1, QThread::idealThreadCount()));
    return buffer;
}

// Decodes by the file's road; result holds the failure details when nothing comes out.
ImageBufferPtr decode(const QString& path, const QByteArray& bytes, DngFileInfo& info, int requestedWidth,
                      int requestedHeight, const ReadImageOptions& options, ReadImageResult& result)
{
    if (!takesRawRoad(info))
        return decodeRendered(path, bytes, info, result);
    // A 32-bit integer sample does not fit the buffer's maximum value and would be taken for
    // a float: refused.
    const DngRawIfd& raw = info.raw;
    if (raw.sampleFormat != 3 && raw.bitsPerSample > 16) {
        logMessage(QStringLiteral("ImageIODNG: %1 holds %2-bit integer samples").arg(path).arg(raw.bitsPerSample));
        result.failReason = ReadImageFailReason::Unsupported;
        return nullptr;
    }
    const auto services = Service<DngRawServices>::get();
    if (!services)
        return nullptr;
    DngImage stage1;
    if (raw.compression == kDngCompressionDeflate) {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        stage1 = readDeflateStage1(data, size_t(bytes.size()), dngFileIsBigEndian(data, size_t(bytes.size())), raw);
    } else if (raw.compression == kDngCompressionNone || raw.compression == kDngCompressionLosslessJpeg
               || raw.compression == kDngCompressionLossyJpeg) {
        stage1 = services->readStage1(path, raw);
    } else {
        result.failReason = ReadImageFailReason::Unsupported;
        return nullptr;
    }
    // A transparency mask, when the file has one, is not carried into the result: it is
    // never decoded.
    if (stage1.pixelType() == kDngPixelTypeFloat)
        convertFloatStage1ToShort(stage1, info.linearization);
    const ImageBufferPtr mosaic = bufferFromDngImage(stage1, int(info.orientation));
    if (!mosaic)
        return nullptr;
    ImageBufferPtr developed;
    if (!services->develop(developed, mosaic, info, requestedWidth, requestedHeight, options.renderMode,
                           options.progress)
        || !developed) {
        result.failReason = ReadImageFailReason::DecodeError;
        result.failInfo = ReadImageFailInfo::DecodeFailed;
        return nullptr;
    }
    DngInfoRecord record;
    fillRecord(record, info.negative);
    record.toBytes(developed->organization.extraData);
    return developed;
}

} // namespace

ReadImageResult ImageIODNG::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    if (options.allowPreview && options.width != -1 && options.height != -1) {
        ReadImageOptions previewOptions = options;
        previewOptions.allowTiffPreview = true;
        MetaDataIO io;
        if (readPreviewImage(io, path, out, previewOptions)) {
            ReadImageResult result;
            result.code = GenericResultCode::Success;
            return result;
        }
    }
    out.reset();
    ReadImageResult result = failed<ReadImageResult>();
    try {
        QByteArray bytes;
        DngFileInfo info;
        if (!readFileBytes(path, bytes) || !parse(bytes, info))
            return result;
        // Requested sizes are upright; the develop works on the stored orientation. 0 takes
        // the file's own orientation.
        const int orientation = options.orientation != 0 ? options.orientation : int(info.orientation);
        const bool swap = orientation >= 5 && orientation <= 8;
        const int width = swap ? options.height : options.width;
        const int height = swap ? options.width : options.height;
        ImageBufferPtr image = decode(path, bytes, info, width, height, options, result);
        if (!image)
            return result;
        result.successInfo = ReadImageSuccessInfo::Decoded;
        image->organization.orientation = orientation;
        out = orientImageBuffer(image, image->bounds, options.renderMode, options.progress);
        if (!out) {
            result.code = options.progress && options.progress->IsAborted() ? GenericResultCode::Aborted
                                                                            : GenericResultCode::Failure;
            return result;
        }
        result.code = GenericResultCode::SuccessWithInfo;
    } catch (const DngException& e) {
        logMessage(QStringLiteral("ImageIODNG: decoding %1 failed (%2)").arg(path).arg(e.code()));
        result = failed<ReadImageResult>();
        result.failReason = ReadImageFailReason::DecodeError;
        result.failInfo = ReadImageFailInfo::DecodeFailed;
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("ImageIODNG: decoding %1 threw: %2").arg(path, QString::fromUtf8(e.what())));
        result = failed<ReadImageResult>();
        result.failReason = ReadImageFailReason::DecodeError;
        result.failInfo = ReadImageFailInfo::DecodeFailed;
    } catch (...) {
        logMessage(QStringLiteral("ImageIODNG: decoding %1 threw").arg(path));
        result = failed<ReadImageResult>();
        result.failReason = ReadImageFailReason::DecodeError;
        result.failInfo = ReadImageFailInfo::DecodeFailed;
    }
    if (result.code >= GenericResultCode::Failure)
        out.reset();
    return result;
}

ReadImageResult ImageIODNG::readImageSize(QSize& size, bool applyOrientation)
{
    (void)applyOrientation;
    // These queries run on cache threads: nothing may escape them.
    try {
        QByteArray bytes;
        DngFileInfo info;
        if (readFileBytes(path, bytes) && parse(bytes, info)) {
            uint32_t width = 0, height = 0;
            info.finalSize(width, height);
            size = QSize(int(std::min<uint32_t>(width, 0x7fffffff)), int(std::min<uint32_t>(height, 0x7fffffff)));
        }
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("ImageIODNG: size of %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
    } catch (...) {
        logMessage(QStringLiteral("ImageIODNG: size of %1 failed").arg(path));
    }
    return failed<ReadImageResult>();
}

bool ImageIODNG::readWhiteXY(double& x, double& y)
{
    try {
        QByteArray bytes;
        DngFileInfo info;
        if (readFileBytes(path, bytes) && parse(bytes, info)) {
            DngInfoRecord record;
            fillRecord(record, info.negative);
            const auto xy = record.whiteXY();
            x = xy.first;
            y = xy.second;
            return true;
        }
    } catch (const DngException& e) {
        logMessage(QStringLiteral("ImageIODNG: white point of %1 failed (%2)").arg(path).arg(e.code()));
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("ImageIODNG: white point of %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
    } catch (...) {
        logMessage(QStringLiteral("ImageIODNG: white point of %1 failed").arg(path));
    }
    x = 0.3457;
    y = 0.3585;
    return false;
}

WriteImageResult ImageIODNG::writeImage(const ImageBufferPtr&, const MediaItem&, const QList<EmbeddedThumbnail>&,
                                        const QString&, const ProgressPtr&)
{
    return failed<WriteImageResult>();
}

WriteImageResult ImageIODNG::writeImage(const ImageBufferPtr&, const QString&, const ProgressPtr&)
{
    return failed<WriteImageResult>();
}

WriteImageResult ImageIODNG::writeImage(const ImageBufferPtr&, const QString&, const QList<EmbeddedThumbnail>&,
                                        const QString&, const ProgressPtr&)
{
    return failed<WriteImageResult>();
}

qint64 setDngRenderMemoryBudget(qint64 bytes)
{
    return g_renderBudget.exchange(bytes);
}

void renderDngAreas(const DngRenderer& renderer, KSImageBuffer& out, int tileCount)
{
    const std::vector<IntRect> tiles = out.bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount)));
    const ptrdiff_t rowStep = out.rowBytes / ptrdiff_t(sizeof(uint16_t));
    auto renderTile = [&](const IntRect& t) {
        renderer.renderArea(DngRect{t.top, t.left, t.bottom, t.right},
                            reinterpret_cast<uint16_t*>(out.PixelAddress(t.left, t.top)), rowStep);
    };
    if (tiles.size() < 2) {
        for (const IntRect& t : tiles)
            renderTile(t);
        return;
    }
    // The areas write disjoint pixels and only read the renderer. renderArea throws nothing
    // for areas inside the image.
    std::vector<std::thread> workers;
    workers.reserve(tiles.size());
    for (const IntRect& t : tiles)
        workers.emplace_back(renderTile, t);
    for (std::thread& w : workers)
        w.join();
}

ImageBufferPtr bufferFromDngImage(const DngImage& image, int orientation)
{
    if (image.isEmpty())
        return nullptr;
    const DngRect& b = image.bounds();
    const int width = std::max(0, b.width()), height = std::max(0, b.height());
    const uint32_t planes = image.planes();
    const int channels = planes == 2 ? 1 : int(planes);
    if (channels != 1 && channels != 3)
        return nullptr;
    PixelOrganization org(ColorModelRGB, channels, false, kColorSpaceLinearCamera);
    org.orientation = orientation;
    const int sampleBytes = int(image.sampleBytes());
    auto buffer = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, width, height), sampleBytes, false);
    buffer->maxValue = int(image.pixelRange());
    const uint8_t* src = image.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                std::memcpy(buffer->SampleAddress(x, y, c),
                            src + ((size_t(y) * size_t(width) + size_t(x)) * planes + size_t(c)) * size_t(sampleBytes),
                            size_t(sampleBytes));
    return buffer;
}
