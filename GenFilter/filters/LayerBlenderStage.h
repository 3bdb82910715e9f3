#pragma once

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class MediaParams;
class StrovanRenderPipeline;

// "LayerBlender", last of every layer's stages: the layer's result (its input) over the image
// below it (the pipeline's layerBase) through the layer's mask and strength; its output is the
// next layer's input. Releases the layer's mask. At full strength over an empty mask it shares
// the layer's result or the base instead of blending.
class LayerBlenderStage : public RenderStage
{
public:
    LayerBlenderStage(RenderPipeline* owner, int layerIndex);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Set during Process; the tasks only read it.
    float strength = 0.0f;

private:
    StrovanRenderPipeline* layerState() const;
};

// One full-width strip of the blend.
class LayerBlenderTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// The layer's strength for blending: layerIntensity as a fraction, 0..1.
float layerStrength(const MediaParams& params);

// Whether the masked blend can write every sample of a target of this layout over rect from
// these images: float samples, one or three colour channels with or without alpha, interleaved
// and packed, both images covering rect with the target's channels, a mask (when given) of one
// 16-bit channel.
bool canBlendThroughMask(const KSImageBuffer& layer, const KSImageBuffer& below, const KSImageBuffer* mask,
                         const IntRect& rect);
