#pragma once

#include <memory>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

// "ShowLayerMask", last effect of the layer-mask display: tints the picture 20 % red where the
// shown layer's mask is on. Only a float ProPhoto picture (the input, else the layer's base)
// gets the tint; otherwise the input passes through.
class ShowLayerMaskStage : public RenderStage
{
public:
    explicit ShowLayerMaskStage(RenderPipeline* owner);

    // Also sets the output image the tasks write.
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;

    // A view of the picture under the tint; replaced by every DivideIntoTasks.
    std::shared_ptr<KSImageBuffer> maskBackdrop;
};

// Red over one full-width strip, blended over the backdrop through the mask at 20 %.
class ShowLayerMaskTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};
