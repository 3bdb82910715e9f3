#pragma once

#include <cstdint>
#include <memory>

#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "kslib/KSRect.h"

class KSImageBuffer;
class MediaParams;

// The wall clock's millisecond (0..999) that seeds a pipeline's grain offset; replaced in
// tests through Service<GrainSeedClock>.
class GrainSeedClock
{
public:
    virtual ~GrainSeedClock() = default;
    virtual int millisecond() const = 0;
};

// The product's pipeline: builds the ordered stage list of one render from the edit's
// layers and the preview display mode, cuts the region into blocks sized by memory, and
// finds after which stage a render can resume from the render cache. One render, one thread.
class StrovanRenderPipeline : public ProductRenderPipeline
{
public:
    StrovanRenderPipeline();
    ~StrovanRenderPipeline() override;

    void BuildStages(const MediaParams& params, int jobKind) override;
    std::vector<IntRect> SplitIntoBlocks(const IntRect& inputRect, const MediaParams& params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;
    void FindResumePoint(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                         const std::vector<IntRect>& stageRects, int& lastStage,
                         std::shared_ptr<KSImageBuffer>& restored, QList<int>& stageList) override;

    // The purpose of the per-layer previews of the layers panel.
    static constexpr int kLayerPreviewPurpose = 11;
    int constructionMillisecond() const { return constructionMs_; }

    // One layer's state between its stages, on the render thread: the mask generation sets the
    // mask (none when the layer's list draws nothing in the region) and the blend releases it;
    // the base stage sets the image below the layer (none when the layer covers it fully).
    // The mask: 16-bit grey over the render region, 0x8000 full.
    std::shared_ptr<KSImageBuffer> layerMask;
    // Where the mask can be non-zero; all zeros without a mask.
    IntRect layerMaskRect;
    // The mask list is untouched: full everywhere outside what its items drew.
    bool layerMaskUntouched = true;
    // The image below the layer, against whose colours a colour range is weighed.
    std::shared_ptr<KSImageBuffer> layerBase;

private:
    int constructionMs_ = 0;
};

// The effective strength of the current layer: 'OvIn' x 'LyIn' / 100 when it is visible,
// else 0. Both intensities are limited to 0..100 first.
int layerIntensity(const MediaParams& params);

// Whether the layer's mask was cleared: a 'BRst' value with no strokes that is not marked
// untouched. A layer without a value is not cleared.
bool isLayerMaskCleared(const MediaParams& params, int layer);

// The block side for a machine with memoryBytes of memory: a side-by-side block per
// referenceMiB of memory at referenceSide, scaled by the share of memory between lowFraction
// and highFraction that factor (0..1) picks; a multiple of 16, at least 512.
int renderBlockSize(int referenceSide, int referenceMiB, float factor, float lowFraction, float highFraction,
                    std::int64_t memoryBytes);
// The same for this machine's memory (capped by the control group's limit).
int renderBlockSize(int referenceSide, int referenceMiB, float factor, float lowFraction, float highFraction);

// Installs the product's pipeline makers (Service<ProductPipelineFactories>).
void installStrovanPipelineFactories();
