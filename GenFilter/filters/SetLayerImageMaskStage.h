#pragma once

#include <memory>

#include "FrameworkLib/render/RenderStage.h"

class StrovanRenderPipeline;

// "SetLayerImageMask": in the render of every layer's image and mask (kind 11), hands the
// layer's result and its mask scaled by the layer intensity to the render cache for the layer
// thumbnails. The input passes through; other kinds of render do nothing.
class SetLayerImageMaskStage : public RenderStage
{
public:
    SetLayerImageMaskStage(RenderPipeline* owner, int layerIndex);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;
};

// The mask handed for a layer over imageRect: the layer mask itself at intensity 100, else
// each sample times intensity / 100; where the layer mask does not reach, and without one,
// what the blend uses there (the scaled full value when the list is untouched, else 0).
// intensity is limited to 0..100.
std::shared_ptr<KSImageBuffer> scaledLayerMask(const std::shared_ptr<KSImageBuffer>& layerMask, bool untouched,
                                               int intensity, const IntRect& imageRect);
