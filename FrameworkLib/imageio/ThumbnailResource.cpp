#include "FrameworkLib/imageio/ThumbnailResource.h"

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"

bool decodeThumbnailResource(const QByteArray& resources, ImageBufferPtr& out, const ReadImageOptions& options,
                             bool exactSize)
{
    QByteArray jpeg;
    if (!findThumbnailResource(resources, options.width, options.height, exactSize, jpeg))
        return false;
    out.reset();
    return decodeJpegBytes(jpeg, out, options, exactSize).code < GenericResultCode::Failure;
}
