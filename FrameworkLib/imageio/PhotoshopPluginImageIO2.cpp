#include "FrameworkLib/imageio/PhotoshopPluginImageIO2.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/HostDocumentAccess.h"
#include "kslib/KSImageBuffer.h"

namespace {

std::shared_ptr<HostDocumentAccess> host()
{
    return Service<HostDocumentAccess>::get();
}

} // namespace

ReadImageResult PhotoshopPluginImageIO2::read(ImageBufferPtr& out, const ReadImageOptions& options)
{
    return isMask() ? readMask(out, options) : readImage(out, options);
}

ReadImageResult PhotoshopPluginImageIO2::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    if (isMask())
        return readMask(out, options);
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    result.successInfo = ReadImageSuccessInfo::Decoded;
    const std::shared_ptr<HostDocumentAccess> access = host();
    if (!access) {
        out.reset();
        result.failReason = ReadImageFailReason::ReadError;
        return result;
    }
    out = access->sourceImage();
    if (!out) {
        result.failReason = ReadImageFailReason::ReadError;
        return result;
    }
    result.code = GenericResultCode::SuccessWithInfo;
    return result;
}

ReadImageResult PhotoshopPluginImageIO2::readMask(ImageBufferPtr& out, const ReadImageOptions& options)
{
    const ReadImageOptions copy(options);
    return readMaskImage(out, copy);
}

ReadImageResult PhotoshopPluginImageIO2::readMaskImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    (void)options;
    ReadImageResult result;
    result.code = GenericResultCode::Failure;
    const std::shared_ptr<HostDocumentAccess> access = host();
    if (!access) {
        out.reset();
        result.failReason = ReadImageFailReason::ReadError;
        return result;
    }
    out = access->sourceMask();
    if (out)
        result.code = GenericResultCode::Success;
    return result;
}

ReadImageResult PhotoshopPluginImageIO2::readImageSize(QSize& size, bool applyOrientation)
{
    (void)applyOrientation;
    ReadImageResult result;
    result.code = GenericResultCode::Success;
    size = QSize(0, 0);
    const std::shared_ptr<HostDocumentAccess> access = host();
    if (!access) {
        result.code = GenericResultCode::Failure;
        result.failReason = ReadImageFailReason::ReadError;
        return result;
    }
    const IntRect rect = access->sourceRect();
    size = QSize(rect.right - rect.left, rect.bottom - rect.top);
    if (isMask() && access->hasSourceMask()) {
        if (const ImageBufferPtr mask = access->sourceMask())
            size = QSize(mask->bounds.right - mask->bounds.left, mask->bounds.bottom - mask->bounds.top);
    }
    return result;
}

WriteImageResult PhotoshopPluginImageIO2::writeImage(const ImageBufferPtr& image, const QString& destination,
                                                     const ProgressPtr& progress)
{
    (void)destination;
    (void)progress;
    WriteImageResult result;
    result.code = GenericResultCode::Failure;
    const std::shared_ptr<HostDocumentAccess> access = host();
    if (access && access->putResultImage(image) == 0)
        result.code = GenericResultCode::Success;
    return result;
}

WriteImageResult PhotoshopPluginImageIO2::writeImage(const ImageBufferPtr& image, const MediaItem& source,
                                                     const QList<EmbeddedThumbnail>& thumbnails,
                                                     const QString& destination, const ProgressPtr& progress)
{
    (void)source;
    (void)thumbnails;
    return writeImage(image, destination, progress);
}

WriteImageResult PhotoshopPluginImageIO2::writeImage(const ImageBufferPtr& image, const QString& sourcePath,
                                                     const QList<EmbeddedThumbnail>& thumbnails,
                                                     const QString& destination, const ProgressPtr& progress)
{
    (void)sourcePath;
    (void)thumbnails;
    return writeImage(image, destination, progress);
}

bool PhotoshopPluginImageIO2::hasMask()
{
    const std::shared_ptr<HostDocumentAccess> access = host();
    return access && access->hasSourceMask();
}
