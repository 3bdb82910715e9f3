#include "FrameworkLib/lenscorrection/LensCorrectionPipeline.h"

#include <algorithm>
#include <stdexcept>

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/lenscorrection/LensfunCorrector.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImageBuffer.h"

bool isLensCorrectionNeeded(const MediaParams& params)
{
    if (!EditParams::readBool(params, paramKey("LCel"), true))
        return false;
    const int off = 2;
    for (int key : {paramKey("LCep"), paramKey("LCev"), paramKey("LCec")})
        if (params.value(key).toInt() != off)
            return true;
    return false;
}

std::shared_ptr<KSImageBuffer> runLensCorrection(const std::shared_ptr<KSImageBuffer>& source, const IntRect& rect,
                                                 const MediaParams& params, int threadCount,
                                                 const std::shared_ptr<LensCorrection>& correction,
                                                 ActiveItemRenderCacheInterface* cache,
                                                 const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!correction)
        return source;
    std::shared_ptr<RenderPipeline> pipeline = std::make_shared<LensCorrectionPipeline>(correction);
    auto output = std::make_shared<KSImageBuffer>(source->organization, source->bounds, source->sampleBytes,
                                                  source->isEmbeddedPreview);
    output->maxValue = source->maxValue;
    ActiveItemRenderCacheInterface none;
    RenderContext context(progress, source->organization.orientation, std::max(1, threadCount), params, false, false,
                          true, rect, rect, rect, rect, 1, 0, source, nullptr, output, cache ? cache : &none);
    return RunSinglePipeline(context, pipeline) == kKSResultSuccess ? output : nullptr;
}

LensCorrectionPipeline::LensCorrectionPipeline(std::shared_ptr<LensCorrection> c) : correction(std::move(c)) {}

void LensCorrectionPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<LensCorrectionStage>(this, correction));
    NumberStages();
}

IntRect LensCorrectionPipeline::InputRectForOutputRect(const IntRect&, const IntRect& inputRect, const MediaParams&,
                                                       double)
{
    return inputRect;
}

LensCorrectionStage::LensCorrectionStage(RenderPipeline* owner, std::shared_ptr<LensCorrection> c)
    : RenderStage(owner, QStringLiteral("LensCorrection"), 0, false), correction(std::move(c))
{}

RenderTaskList LensCorrectionStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    if (!params->input)
        return {};
    if (correction && correction->corrector)
        correction->corrector->configure(params->parameters, params->input->bounds);
    if (!params->output)
        params->output = std::make_shared<KSImageBuffer>(params->input->organization, params->stageOutputRect,
                                                         params->input->sampleBytes, false);
    const KSImageBuffer& target = *params->output;
    if (target.bounds.IsEmpty())
        return {};
    const std::vector<IntRect> squares = target.bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount)));
    return makeTileTasks<LensCorrectionTask>(this, params, target, squares, correction);
}

IntRect LensCorrectionStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                                    IntRect& space)
{
    space = params.inputBounds;
    return params.inputBounds;
}

LensCorrectionTask::LensCorrectionTask(RenderStage* owner, RenderParameters* params,
                                       std::shared_ptr<KSImageBuffer> tileView, int index, int count,
                                       std::shared_ptr<LensCorrection> c)
    : TileRenderStageTask(owner, params, std::move(tileView), index, count), correction(std::move(c))
{}

void LensCorrectionTask::Run()
{
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    if (!correction)
        throw std::runtime_error("lens correction without a set-up record");
    if (correction->corrector) {
        if (!correction->corrector->correct(*parameters->input, *tile))
            throw std::runtime_error("lens correction of unequal or unknown sample sizes");
    } else {
        // Resampling writes the record's geometry and table: work on a private copy.
        LensCorrection own(*correction);
        if (!correctWithLensCorrection(own, *parameters->input, *tile, parameters->sourceBounds))
            throw std::runtime_error("lens correction of a sample size or layout it cannot resample");
    }
    abort.CheckAbort();
}
