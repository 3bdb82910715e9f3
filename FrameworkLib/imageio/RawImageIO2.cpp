#include "FrameworkLib/imageio/RawImageIO2.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ImageBufferOperations.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"

namespace {

template <class Result> Result failed()
{
    Result result;
    result.code = GenericResultCode::Failure;
    return result;
}

} // namespace

ReadImageResult RawImageIO2::readImage(ImageBufferPtr& out, const ReadImageOptions& options)
{
    if (options.allowPreview && options.width != -1 && options.height != -1 && useEmbeddedPreview) {
        MetaDataIO io;
        if (readPreviewImage(io, path, out, options)) {
            ReadImageResult result;
            result.code = GenericResultCode::Success;
            return result;
        }
    }
    out.reset();
    const auto reader = Service<RawFileReader>::get();
    if (!reader)
        return failed<ReadImageResult>();
    ReadImageResult result = reader->readRawImage(path, out, options);
    if (result.code < GenericResultCode::Failure && out) {
        out = orientImageBuffer(out, out->bounds, options.renderMode, options.progress);
        if (!out)
            result.code = options.progress && options.progress->IsAborted() ? GenericResultCode::Aborted
                                                                            : GenericResultCode::Failure;
    } else if (result.code < GenericResultCode::Failure) {
        result.code = GenericResultCode::Failure; // a success without pixels is none
    }
    if (result.code >= GenericResultCode::Failure)
        out.reset();
    return result;
}

ReadImageResult RawImageIO2::readImageSize(QSize& size, bool applyOrientation)
{
    (void)applyOrientation; // the decoder's size is already upright
    const auto reader = Service<RawFileReader>::get();
    if (!reader || !reader->readRawImageSize(path, size))
        return failed<ReadImageResult>();
    ReadImageResult result;
    result.code = GenericResultCode::Success;
    return result;
}

bool RawImageIO2::readWhiteXY(double& x, double& y)
{
    const auto reader = Service<RawFileReader>::get();
    return reader && reader->readRawWhiteXY(path, x, y);
}

WriteImageResult RawImageIO2::writeImage(const ImageBufferPtr&, const MediaItem&, const QList<EmbeddedThumbnail>&,
                                         const QString&, const ProgressPtr&)
{
    return failed<WriteImageResult>();
}

WriteImageResult RawImageIO2::writeImage(const ImageBufferPtr&, const QString&, const ProgressPtr&)
{
    return failed<WriteImageResult>();
}

WriteImageResult RawImageIO2::writeImage(const ImageBufferPtr&, const QString&, const QList<EmbeddedThumbnail>&,
                                         const QString&, const ProgressPtr&)
{
    return failed<WriteImageResult>();
}
