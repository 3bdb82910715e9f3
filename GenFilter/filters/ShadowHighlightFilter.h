#pragma once

#include <cstddef>
#include <memory>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSRect.h"

struct halide_buffer_t;
namespace shadowhighlight {
struct ShadowHighlightFilters;
}

// "ShadowsHighlightsBasicPanel", the third stage of every layer: the basic panel's shadows and
// highlights sliders through the compiled shadow and highlight filter, on the layer's float
// linear ProPhoto (1103) image. Anything else, and images without three colour channels, go on
// unchanged.
//
// The filter's pyramids reach up to 124 pixels beyond every side of what they write, and every
// value it computes is a function of absolute coordinates and of the input clamped at its
// edges. So the stage asks for that margin (within the render's region) and hands the filter
// buffers with absolute mins: a block of a render, or a band of a large region, gives the same
// pixels as a whole render.
class ShadowsHighlightsBasicPanelStage : public RenderStage
{
public:
    ShadowsHighlightsBasicPanelStage(RenderPipeline* owner, int layerIndex);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Memory the filter may use for one call; a larger region runs in bands of rows.
    size_t filterMemoryBudget = size_t(1) << 30;
};

// The stage's one task: runs the filter over its tile, band by band, and keeps the filter's
// result, which Process turns into the stage's.
class PixelShadowsHighlightsBasicStageTask : public TileRenderStageTask
{
public:
    PixelShadowsHighlightsBasicStageTask(ShadowsHighlightsBasicPanelStage* owner, RenderParameters* params,
                                         std::shared_ptr<KSImageBuffer> tileView);
    void Run() override;

    KSResult filterResult = kKSResultSuccess;
    int bandCount = 0; // filter calls of the last run

private:
    ShadowsHighlightsBasicPanelStage* stage_;
};

// The stage acts when the basic panel is on, the current engine is in use ('DPve' 2, or no
// earlier engine's settings) and shadows are raised, highlights lowered or a detail slider set.
bool isShadowsHighlightsNeeded(const RenderParameters& params);

// The filter's two amounts, from 'DPsb' and 'DPhb' (percent).
struct ShadowHighlightAmounts
{
    float shadows = 0.0f;
    float highlights = 0.0f;
};

// Calls the serial build for diagnostic modes other than 0 and 1, the parallel one otherwise,
// with the stage's fixed arguments; returns the filter's own result (0 on success).
int runShadowHighlightPipeline(const shadowhighlight::ShadowHighlightFilters& filters, int diagnosticMode,
                               halide_buffer_t* input, halide_buffer_t* output, const ShadowHighlightAmounts& amounts);

// The level-0 interval of the filter's pyramids for the written indices [first, last]: the
// input indices that an output interval draws on, 93 to 124 beyond each end.
void shadowHighlightInputInterval(int first, int last, int& inputFirst, int& inputLast);
