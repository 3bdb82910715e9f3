#pragma once

#include "FrameworkLib/render/RenderStage.h"

// "BasicDetailCombo": the white balance and detail stage followed by the basic panel as one
// step, for callers that develop an image by hand outside a pipeline's stage list (the base
// of a layer, the research renders). Both stages belong to the same pipeline, so the basic
// panel reads that pipeline's statistics.
class BasicDetailComboStage : public RenderStage
{
public:
    explicit BasicDetailComboStage(RenderPipeline* owner, int layerIndex = 0);

    // The nested stages make their own tasks.
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    // The white balance and detail on the first half of the progress, the basic panel on the
    // second; the first non-zero result, else the basic panel's. The output is the basic
    // panel's.
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;
};
