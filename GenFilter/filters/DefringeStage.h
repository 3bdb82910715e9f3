#pragma once

#include <memory>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class LensDefringe;

// "Defringe": removes colour fringes along strong edges of one layer's float ProPhoto image,
// in full-width strips (the engine filters row by row), one engine per strip. Never cached.
// Without an effect at this render's scale, or on any other image, the input is handed on.
class DefringeStage : public RenderStage
{
public:
    explicit DefringeStage(RenderPipeline* owner);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    // The output grown by the engine's border at this render's radius: its filters read that
    // far, and within the image they must read real pixels, or the result would depend on the
    // blocking.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

class DefringeTask : public TileRenderStageTask
{
public:
    DefringeTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                 int count, std::shared_ptr<LensDefringe> defringe);
    void Run() override;

    std::shared_ptr<LensDefringe> engine; // this task's alone
};
