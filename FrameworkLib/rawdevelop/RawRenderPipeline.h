#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/rawdevelop/RawDevelopSettings.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class KSImageBuffer;
class ProgressAbortDelegate;

// Develops a decoded raw image (16-bit, three samples a pixel, the CFA sample of each pixel in
// the channel of its colour, or an image that is already full RGB) into a destination in one
// render: its single stage "RawColor" cuts the destination into tiles, and each tile task
// demosaics the source area its tile needs, converts camera colour, optionally applies a
// colour matrix or a luma adjustment and the finishing steps, and writes its tile.
class RawRenderPipeline : public RenderPipeline
{
public:
    explicit RawRenderPipeline(const RawDevelopSettings& developSettings) : settings(developSettings) {}

    void BuildStages(const MediaParams& params, int jobKind) override;
    std::vector<IntRect> SplitIntoBlocks(const IntRect& inputRect, const MediaParams& params) override;
    // The output rectangle scaled to source units (factor is source per output) and mapped
    // back through the orientation 'InOr' of the parameters; for orientations 0 and 1 (and
    // a missing or unreadable value) the input rectangle itself.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;

    RawDevelopSettings settings; // the run's copy; tasks read it, only `enabled` is ever written
};

class RawColorStage : public RenderStage
{
public:
    explicit RawColorStage(RawRenderPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    // Tiles read a margin around themselves: the stage reads the whole source.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

// One tile of the "RawColor" stage. A tile whose needed source area is empty is left alone
// and reports no progress; a demosaic that fails fails the task (and the run).
class RawColorStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// Builds the pipeline from the settings and runs it over the request. True when the run
// succeeded and the settings' `enabled` is still set.
bool RunRawRenderPipeline(const std::shared_ptr<KSImageBuffer>& source,
                          const std::shared_ptr<KSImageBuffer>& destination, const IntRect& requestRect,
                          const IntRect& outputRect, int mode, const RawDevelopSettings& settings,
                          const std::shared_ptr<ProgressAbortDelegate>& progress);
