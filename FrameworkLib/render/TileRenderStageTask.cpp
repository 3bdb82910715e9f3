#include "FrameworkLib/render/TileRenderStageTask.h"

#include "kslib/KSImageBuffer.h"

std::shared_ptr<KSImageBuffer> makeBufferView(const KSImageBuffer& parent, const IntRect& rect)
{
    return std::make_shared<KSImageBuffer>(parent, rect);
}

std::shared_ptr<KSImageBuffer> makeKeptBufferView(const std::shared_ptr<KSImageBuffer>& parent, const IntRect& rect)
{
    auto view = std::make_shared<KSImageBuffer>(*parent, rect);
    view->keepAlive = parent;
    return view;
}
