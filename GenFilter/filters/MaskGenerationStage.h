#pragma once

#include <memory>

#include "FrameworkLib/mediaitems/LayerMaskGenerator.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "GenFilter/filters/MaskBlurSettings.h"

class MediaParams;
class StrovanRenderPipeline;

// "MaskGen": rasterises the layer's 'BRst' mask into the pipeline's layerMask (16-bit grey
// over the render region, 0x8000 full), layerMaskRect and layerMaskUntouched, then blurs it
// by the colour range's feathering. The last mask is kept in the render cache with the list
// it was drawn from: an unchanged list costs nothing, and a list continued by painting draws
// only what was added, on a copy of the kept mask. Named "ColorConstrain_MaskGen" when the
// layer's colour range restricts anything, so that weighted and unweighted masks never share
// a cache entry. The working image passes through unchanged.
class MaskGenerationStage : public RenderStage
{
public:
    MaskGenerationStage(RenderPipeline* owner, int stageLayer, const MediaParams& params);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    double RelativeCost(const RenderParameters& params) override;
    bool RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params, const IntRect& outputRect,
                          std::shared_ptr<ActiveImageCacheEntry>& entry) override;
    void StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                      const std::shared_ptr<KSImageBuffer>& image) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // The layer's mask list; a missing or foreign value reads as an empty untouched list.
    static StrokeList layerStrokes(const MediaParams& params, int layer);

    // The next drawing pass clears each strip first and draws the whole list (else it draws
    // pendingStrokes over the mask's contents).
    bool fullRedraw = true;
    // Process has drawing to do; false when the cache holds the exact mask.
    bool drawPending = true;
    // What the next drawing pass rasterises: the whole list, or what was added to it.
    StrokeList pendingStrokes;

    // Read by the tasks of one pass, set up before they start.
    std::shared_ptr<KSImageBuffer> colour; // the image below the layer, or an empty one
    MaskPass pass;
    MaskBlurSettings blur;
    std::shared_ptr<const KSImageBuffer> blurSource; // the mask as drawn, read by every blur task

private:
    StrovanRenderPipeline* layerState() const;
    void preparePass(RenderParameters& params);
    // Set when the cache already satisfied this render: Process and the store leave all as is.
    bool satisfied_ = false;
};

// Draws pendingStrokes into one strip of the mask.
class MaskGenerationStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// Blurs one strip of the mask from the pass's snapshot of the whole mask.
class MaskGenerationStage_BlurTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};
