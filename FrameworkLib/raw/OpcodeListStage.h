#pragma once

#include <memory>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "platform/dng/DngRect.h"

namespace platform {
namespace dng {
class DngOpcodeList;
class DngWarpFilter;
} // namespace dng
} // namespace platform

// Applies the rectilinear warp opcodes of one DNG opcode list to the stage's image, in place,
// tile by tile on the thread pool; every other opcode is skipped. The stage's image is its
// output: the destination when it is the last stage, otherwise a copy of its input. Each
// warp writes a scratch image that replaces the image only when every tile succeeded, so the
// next warp starts from the warped image and a failed or aborted one leaves it as it was.
class OpcodeListStage : public RenderStage
{
public:
    OpcodeListStage(RenderPipeline* owner, const platform::dng::DngOpcodeList* list);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    const platform::dng::DngOpcodeList* opcodeList; // not owned; outlives the render
};

// One tile of one warp: writes its view of the scratch image through the filter.
class DngAreaTask : public TileRenderStageTask
{
public:
    DngAreaTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                int count, const platform::dng::DngRect& tile, const platform::dng::DngWarpFilter* warp)
        : TileRenderStageTask(owner, params, std::move(tileView), index, count), tileSize(tile), filter(warp)
    {}
    void Run() override;

    platform::dng::DngRect tileSize;
    const platform::dng::DngWarpFilter* filter; // not owned; lives for the warp's run
};
