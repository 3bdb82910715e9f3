#include "FrameworkLib/render/TileRenderStageTask.h"

#include "kslib/KSImageBuffer.h"

std::shared_ptr<KSImageBuffer> makeBufferView(const KSImageBuffer& parent, const IntRect& rect)
{
    return KSImageBuffer::borrowedView(parent, rect);
}

std::shared_ptr<KSImageBuffer> makeKeptBufferView(const std::shared_ptr<KSImageBuffer>& parent, const IntRect& rect)
{
    return KSImageBuffer::viewOf(parent, rect);
}
