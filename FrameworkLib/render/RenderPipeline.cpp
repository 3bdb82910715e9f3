#include "FrameworkLib/render/RenderPipeline.h"

#include "FrameworkLib/render/RenderStage.h"

RenderPipeline::RenderPipeline() = default;
RenderPipeline::~RenderPipeline() = default;

void RenderPipeline::BuildStages(const MediaParams&, int) {}

void RenderPipeline::PrepareRender(bool) {}

std::vector<IntRect> RenderPipeline::SplitIntoBlocks(const IntRect& inputRect, const MediaParams&)
{
    return {inputRect};
}

IntRect RenderPipeline::InputRectForOutputRect(const IntRect& outputRect, const IntRect&, const MediaParams&, double)
{
    return outputRect;
}

IntRect RenderPipeline::OutputRectForInputRect(int, int, const IntRect& rect)
{
    return rect;
}

void RenderPipeline::FindResumePoint(ActiveItemRenderCacheInterface&, RenderParameters&, const std::vector<IntRect>&,
                                     int& lastStage, std::shared_ptr<KSImageBuffer>& restored, QList<int>& stageList)
{
    lastStage = -1;
    restored.reset();
    stageList.clear();
}

void RenderPipeline::NumberStages()
{
    for (size_t i = 0; i < stages.size(); ++i)
        stages[i]->index = int(i);
}
