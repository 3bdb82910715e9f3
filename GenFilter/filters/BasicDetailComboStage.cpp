#include "GenFilter/filters/BasicDetailComboStage.h"

#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/BasicPanelStage.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "kslib/KSTypeDefinitions.h"

BasicDetailComboStage::BasicDetailComboStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("BasicDetailCombo"), layerIndex)
{}

RenderTaskList BasicDetailComboStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

KSResult BasicDetailComboStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                        ActiveItemRenderCacheInterface& cache)
{
    // A caller outside the runner may give only the output region; both stages write the
    // stage rectangle.
    if (params.stageOutputRect.IsEmpty())
        params.stageOutputRect = params.outputRegion;
    DummyProgressUpdateSink none;
    ProgressUpdateSink& base = sink ? *sink : none;

    TempTintDetailStage tempTint(pipeline, layer, false);
    params.output.reset();
    const KSResult first
        = tempTint.Process(params, std::make_shared<ProgressRange>(ProgressRange::Slice(base, 0.0, 0.5)), cache);
    if (first != kKSResultSuccess)
        return first;
    // Without an output the stage passed its input on unchanged.
    if (params.output)
        params.input = params.output;
    params.output.reset();

    BasicPanelStage panel(pipeline, layer);
    return panel.Process(params, std::make_shared<ProgressRange>(ProgressRange::Slice(base, 0.5, 1.0)), cache);
}
