#include "FrameworkLib/imageio/ImageIO2.h"

#include "FrameworkLib/imageio/ImageIODNG.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/PhotoshopPluginImageIO2.h"
#include "FrameworkLib/imageio/QImageIO2.h"
#include "FrameworkLib/imageio/QPSDImageIO.h"
#include "FrameworkLib/imageio/RawImageIO2.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"

const QString kHostDocumentMaskPath = QStringLiteral("::PHOTOSHOP_SINGLE_IMAGE_MASK::");

ImageIOMember imageIOMemberForPath(const QString& path)
{
    if (path == kHostDocumentPath || path == kHostDocumentMaskPath)
        return ImageIOMember::HostDocument;
    if (path.startsWith(QLatin1String(":/")))
        return ImageIOMember::QImage;
    switch (mediaFileTypeFromPath(path)) {
    case MediaFileType_Raw:
    case MediaFileType_Raw2: return ImageIOMember::Raw;
    case MediaFileType_JPEG: return ImageIOMember::JPEG;
    case MediaFileType_TIFF: return ImageIOMember::TIFF;
    case MediaFileType_PNG: return ImageIOMember::QImage;
    case MediaFileType_DNG: return ImageIOMember::DNG;
    case MediaFileType_PSD: return ImageIOMember::PSD;
    default: return ImageIOMember::None;
    }
}

ImageIOMember imageIOMemberForKind(int kind)
{
    switch (kind) {
    case MediaFileType_JPEG: return ImageIOMember::JPEG;
    case MediaFileType_TIFF: return ImageIOMember::TIFF;
    case MediaFileType_PNG: return ImageIOMember::QImage;
    case MediaFileType_HostDocument: return ImageIOMember::HostDocument;
    case MediaFileType_PSD: return ImageIOMember::PSD;
    // DNG files are written by no member: the kind gets the raw member, whose writes fail.
    case MediaFileType_Raw:
    case MediaFileType_Raw2:
    case MediaFileType_DNG: return ImageIOMember::Raw;
    default: return ImageIOMember::None;
    }
}

namespace {

std::shared_ptr<ImageIO2> makeMember(ImageIOMember member, const QString& path)
{
    switch (member) {
    case ImageIOMember::QImage: return std::make_shared<QImageIO2>(path);
    case ImageIOMember::HostDocument: return std::make_shared<PhotoshopPluginImageIO2>(path);
    case ImageIOMember::JPEG: return std::make_shared<JpegImageIO2>(path);
    case ImageIOMember::Raw: return std::make_shared<RawImageIO2>(path);
    case ImageIOMember::DNG: return std::make_shared<ImageIODNG>(path);
    case ImageIOMember::TIFF: return std::make_shared<TiffImageIO2>(path);
    case ImageIOMember::PSD: return std::make_shared<QPSDImageIO>(path);
    default: return nullptr;
    }
}

} // namespace

ImageIO2::~ImageIO2() = default;

ReadImageResult ImageIO2::read(ImageBufferPtr& out, const ReadImageOptions& options)
{
    return readImage(out, options);
}

ReadImageResult ImageIO2::readMask(ImageBufferPtr& out, const ReadImageOptions& options)
{
    (void)options;
    out.reset();
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    return result;
}

ReadImageResult ImageIO2::readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    return ImageIO2::readMask(out, options);
}

std::shared_ptr<ImageIO2> ImageIO2::createReaderForPath(const QString& path)
{
    return makeMember(imageIOMemberForPath(path), path);
}

std::shared_ptr<ImageIO2> ImageIO2::createReaderForKind(int kind)
{
    const ImageIOMember member = imageIOMemberForKind(kind);
    return makeMember(member, member == ImageIOMember::HostDocument ? kHostDocumentPath : QString());
}

ReadImageResult readImage(const QString& path, ImageBufferPtr& out)
{
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    const std::shared_ptr<ImageIO2> reader = ImageIO2::createReaderForPath(path);
    if (!reader) {
        out.reset();
        return result;
    }
    result = reader->read(out, ReadImageOptions());
    if (result.code >= GenericResultCode::Failure)
        out.reset();
    return result;
}
