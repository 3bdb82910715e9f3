#include "FrameworkLib/imageio/QImageIO2.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"

namespace {

ReadImageResult failed(int32_t reason, int32_t info)
{
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    result.failReason = reason;
    result.failInfo = info;
    return result;
}

bool fillFromScanLines(const QImage& image, KSImageBuffer& buffer)
{
    const int width = image.width();
    const int channels = buffer.organization.channelCount;
    const bool alpha = buffer.organization.hasOpacity;
    const QVector<QRgb> table = image.colorTable();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        uchar* out = buffer.PixelAddress(buffer.bounds.left, buffer.bounds.top + y);
        switch (image.format()) {
        case QImage::Format_Indexed8:
            for (int x = 0; x < width; ++x, out += channels) {
                // Qt keeps indices inside its table, but a short table must not be read past.
                const QRgb c = line[x] < table.size() ? table.at(line[x]) : qRgba(0, 0, 0, 255);
                out[0] = uchar(qRed(c));
                out[1] = uchar(qGreen(c));
                out[2] = uchar(qBlue(c));
                if (alpha)
                    out[3] = uchar(qAlpha(c));
            }
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32: {
            const auto* pixels = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < width; ++x, out += channels) {
                out[0] = uchar(qRed(pixels[x]));
                out[1] = uchar(qGreen(pixels[x]));
                out[2] = uchar(qBlue(pixels[x]));
                if (alpha)
                    out[3] = uchar(qAlpha(pixels[x]));
            }
            break;
        }
        case QImage::Format_RGB888:
            for (int x = 0; x < width; ++x, out += channels)
                std::memcpy(out, line + 3 * x, 3);
            break;
        case QImage::Format_Grayscale8: std::memcpy(out, line, size_t(width)); break;
        default: return false;
        }
    }
    return true;
}

} // namespace

ReadImageResult QImageIO2::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    QImage image;
    if (!image.load(path))
        return failed(ReadImageFailReason::ReadError, ReadImageFailInfo::LoadFailed);
    if (image.sizeInBytes() == 0)
        return failed(ReadImageFailReason::ReadError, ReadImageFailInfo::EmptyImage);

    ReadImageResult result;
    result.code = GenericResultCode::SuccessWithInfo;
    result.successInfo = ReadImageSuccessInfo::Decoded;

    const QImage::Format format = image.format();
    ColorModel model = ColorModelRGB;
    int colourChannels = 3;
    if (image.isGrayscale() && format == QImage::Format_Grayscale8) {
        model = ColorModelGray;
        colourChannels = 1;
    } else if (image.isGrayscale() && format == QImage::Format_Indexed8) {
        out.reset();
        result.code = GenericResultCode::Failure;
        result.failReason = ReadImageFailReason::Unsupported;
        return result;
    }
    const bool alpha = image.hasAlphaChannel() && format != QImage::Format_RGB32 && format != QImage::Format_RGB888;

    PixelOrganization org(model, colourChannels, alpha, kColorSpaceSRGB);
    org.orientation = options.orientation;
    out = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, image.width(), image.height()), 1, false);
    if (!fillFromScanLines(image, *out)) {
        out.reset();
        result.code = GenericResultCode::Failure;
        result.failReason = ReadImageFailReason::Unsupported;
        result.failInfo = ReadImageFailInfo::UnsupportedPixelFormat;
        return result;
    }

    out = orientImageBuffer(out, out->bounds, options.renderMode, options.progress);
    if (!out)
        result.code = options.progress && options.progress->IsAborted() ? GenericResultCode::Aborted
                                                                        : GenericResultCode::Failure;
    if (result.code > GenericResultCode::SuccessWithInfo)
        out.reset();
    return result;
}

ReadImageResult QImageIO2::readImageSize(QSize& size, bool applyOrientation)
{
    (void)applyOrientation;
    QImage image;
    if (!image.load(path))
        return failed(ReadImageFailReason::ReadError, ReadImageFailInfo::LoadFailed);
    size = image.size();
    ReadImageResult result;
    result.code = GenericResultCode::Success;
    return result;
}

WriteImageResult QImageIO2::writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                       const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                       const ProgressPtr& progress)
{
    (void)source;
    (void)thumbnails;
    return writeImage(image, destination, progress);
}

WriteImageResult QImageIO2::writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                       const QList<EmbeddedThumbnail>& thumbnails, const QString& destination,
                                       const ProgressPtr& progress)
{
    (void)sourcePath;
    (void)thumbnails;
    return writeImage(image, destination, progress);
}

WriteImageResult QImageIO2::writeImage(const ImageBufferPtr& image, const QString& destination,
                                       const ProgressPtr& progress)
{
    (void)progress;
    WriteImageResult result;
    result.code = GenericResultCode::Failure;
    const std::shared_ptr<QImage> converted = imageBufferToQImage(image);
    if (!converted)
        return result;

    // Through a temporary file, so that a failed write never leaves a partial file behind.
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly)) {
        logMessage(QStringLiteral("Cannot write %1: %2").arg(destination, file.errorString()));
        result.failReason = WriteImageFailReason::FileError;
        result.failInfo = WriteImageFailInfo::WriteFailed;
        return result;
    }
    QImageWriter writer(&file, QFileInfo(destination).suffix().toLower().toLatin1());
    if (!writer.write(*converted)) {
        logMessage(QStringLiteral("Cannot encode %1: %2").arg(destination, writer.errorString()));
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        logMessage(QStringLiteral("Cannot write %1: %2").arg(destination, file.errorString()));
        result.failReason = WriteImageFailReason::FileError;
        result.failInfo = WriteImageFailInfo::WriteFailed;
        return result;
    }
    result.code = GenericResultCode::Success;
    return result;
}

namespace {

// The QImage's hold on the buffer whose pixels it shows.
void releaseBuffer(void* info)
{
    delete static_cast<ImageBufferPtr*>(info);
}

std::shared_ptr<QImage> wrapPixels(const ImageBufferPtr& buffer, QImage::Format format)
{
    const IntRect& b = buffer->bounds;
    auto hold = std::make_unique<ImageBufferPtr>(buffer);
    auto image = std::make_shared<QImage>(static_cast<const uchar*>(buffer->data), b.right - b.left, b.bottom - b.top,
                                          int(buffer->rowBytes), format, &releaseBuffer, hold.get());
    if (image->isNull())
        return nullptr; // the hold is released with the unique pointer
    hold.release();
    return image;
}

} // namespace

std::shared_ptr<QImage> imageBufferToQImage(const ImageBufferPtr& buffer)
{
    if (!buffer || !buffer->data)
        return nullptr;
    const PixelOrganization& org = buffer->organization;
    const IntRect& b = buffer->bounds;
    const int width = b.right - b.left;
    const int height = b.bottom - b.top;
    if (width <= 0 || height <= 0 || buffer->rowBytes <= 0 || buffer->rowBytes > INT32_MAX)
        return nullptr;

    if (org.colorModel == ColorModelRGB && buffer->sampleBytes == 1) {
        // Only the interleaved layouts Qt knows: RGB, or RGBA with the opacity last.
        const bool alpha = org.hasOpacity;
        if (org.colorChannels != 3 || (alpha && !org.opacityLast) || buffer->pixelBytes != (alpha ? 4 : 3))
            return nullptr;
        return wrapPixels(buffer, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    }
    if (org.colorModel == ColorModelGray && !org.hasOpacity && org.colorChannels == 1) {
        if (buffer->sampleBytes == 1 && buffer->pixelBytes == 1)
            return wrapPixels(buffer, QImage::Format_Grayscale8);
        if (buffer->sampleBytes == 2 && buffer->pixelBytes == 2) {
            auto image = std::make_shared<QImage>(width, height, QImage::Format_Grayscale8);
            if (image->isNull())
                return nullptr;
            // Scaled by the buffer's own maximum: 32768 for working buffers, 65535 for some
            // decoded files. Wide arithmetic so that no maximum wraps.
            const uint64_t maximum = buffer->maxValue > 0 ? uint64_t(buffer->maxValue) : 32768u;
            for (int y = 0; y < height; ++y) {
                const auto* in = reinterpret_cast<const uint16_t*>(buffer->PixelAddress(b.left, b.top + y));
                uchar* line = image->scanLine(y);
                for (int x = 0; x < width; ++x) {
                    const uint64_t v = (uint64_t(in[x]) * 255u + maximum / 2) / maximum;
                    line[x] = uchar(std::min<uint64_t>(v, 255u));
                }
            }
            return image;
        }
    }
    return nullptr;
}
