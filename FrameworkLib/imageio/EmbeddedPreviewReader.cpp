#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"

#include <cmath>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"

namespace {

bool readPreview(const MetaDataIO& io, const QString& path, ImageBufferPtr& out, const ReadImageOptions& options)
{
    const ExivImagePtr image = MetaDataIO::OpenExiv(path);
    if (!image)
        return false;

    Exiv2::PreviewManager manager(*image);
    const Exiv2::PreviewPropertiesList previews = manager.getPreviewProperties(); // fewest pixels first

    ReadImageOptions copy = options;
    int orientation = options.orientation;
    if (orientation == 0) {
        const Exiv2::ExifData& exif = image->exifData();
        const auto it = exif.empty() ? exif.end() : Exiv2::orientation(exif);
        orientation = it != exif.end() && it->size() != 0 ? validOrientation(int(it->toLong(0))) : 0;
    }
    copy.orientation = orientation;
    const bool transposed = isOrientationTransposed(orientation);

    const int imageWidth = image->pixelWidth();
    const int imageHeight = image->pixelHeight();
    if (imageWidth <= 0 || imageHeight <= 0 || previews.empty())
        return false;
    float imageAspect = float(imageWidth) / float(imageHeight);
    if (transposed)
        imageAspect = 1.0f / imageAspect;

    const int targetWidth = transposed ? options.height : options.width;
    const int targetHeight = transposed ? options.width : options.height;
    const bool largeRequest = options.width > 512 || options.height > 512;

    const Exiv2::PreviewProperties* best = nullptr;
    float bestScale = 5.0f;
    for (const Exiv2::PreviewProperties& preview : previews) {
        const double w = preview.width_;
        const double h = preview.height_;
        if (w <= 0 || h <= 0)
            continue;
        const float previewAspect = float(transposed ? h / w : w / h);
        if (std::fabs(previewAspect - imageAspect) >= 0.05f)
            continue;
        const bool quarterSize = 4 * w >= targetWidth && 4 * h >= targetHeight;
        const float scale = float(std::max(targetWidth / w, targetHeight / h));
        if (!(scale < bestScale && (quarterSize || (previews.size() == 1 && !largeRequest))))
            continue;
        if (preview.mimeType_ == "image/tiff" && !options.allowTiffPreview)
            continue;
        best = &preview;
        if (w >= targetWidth && h >= targetHeight)
            break;
        bestScale = scale;
    }
    if (!best)
        return false;

    const Exiv2::PreviewImage data = manager.getPreviewImage(*best);
    const QByteArray bytes(reinterpret_cast<const char*>(data.pData()), int(data.size()));
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    if (best->mimeType_ == "image/jpeg")
        result = decodeJpegBytes(bytes, out, copy, false);
    else if (best->mimeType_ == "image/tiff" && options.allowTiffPreview)
        result = TiffImageIO2::readTiffData(bytes, out, copy);
    if (result.code < GenericResultCode::Failure) {
        out->organization.orientation = orientation;
        out->isEmbeddedPreview = true;
        if (!io.keepStoredOrientation) {
            out = orientImageBuffer(out, out->bounds, options.renderMode, options.progress);
            if (!out)
                result.code = options.progress && options.progress->IsAborted() ? GenericResultCode::Aborted
                                                                                : GenericResultCode::Failure;
        }
    }
    return result.code < GenericResultCode::Failure;
}

} // namespace

bool readPreviewImage(const MetaDataIO& io, const QString& path, ImageBufferPtr& out, const ReadImageOptions& options)
{
    // A metadata error escaping a loader thread would end the process: it ends this read only.
    try {
        return readPreview(io, path, out, options);
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Preview of %1 cannot be read: %2").arg(path, QString::fromUtf8(e.what())));
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("Preview of %1 cannot be read: out of memory").arg(path));
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Preview of %1 cannot be read: %2").arg(path, QString::fromUtf8(e.what())));
    }
    out.reset();
    return false;
}
