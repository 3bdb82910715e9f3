#pragma once

#include <memory>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class StrovanRenderPipeline;

// "GenerateBaseLayer", first of every layer's stages: keeps the image below the layer as the
// pipeline's layerBase (developed with defaults when it is linear camera data, spot-fixed,
// turned straight for layer 0, and made grey for a black-and-white layer that blends with
// black and white) and lets its input through unchanged to the layer's adjustments. At full
// strength over an untouched empty mask the layer covers everything below it and no base
// is made, unless the mask is on show.
class GenerateBaseLayerStage : public RenderStage
{
public:
    GenerateBaseLayerStage(RenderPipeline* owner, int layerIndex);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;
    // The cached base, keyed by the stage's values and by whether the layer's mask has items
    // and is untouched.
    bool RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params, const IntRect& outputRect,
                          std::shared_ptr<ActiveImageCacheEntry>& entry) override;
    void StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                      const std::shared_ptr<KSImageBuffer>& image) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Set while a black-and-white base is made; the tasks only read them.
    std::shared_ptr<ColorManager::ColorTransformWrapper> proPhotoToSrgb;
    std::shared_ptr<ColorManager::ColorTransformWrapper> srgbToProPhoto;
    // The colour base the grey copy is made from, and the render's values with default edit
    // parameters that the conversion reads; both live for one Process.
    std::shared_ptr<KSImageBuffer> colorBase;
    RenderParameters grayParams;

private:
    StrovanRenderPipeline* layerState() const;
    QList<QVariant> cacheState(const RenderParameters& params) const;
};

// One strip of the grey copy of the colour base, written into the strip of layerBase in all
// three colour channels.
class ConvertForBWBlendingTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

class StrokeList;
// The current layer's mask list; a value that is not a list reads as a new layer's (empty,
// untouched).
StrokeList currentLayerStrokes(const MediaParams& params);
