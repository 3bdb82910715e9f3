#include "GenFilter/filters/DefringeStage.h"

#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/LensDefringe.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

DefringeStage::DefringeStage(RenderPipeline* owner) : RenderStage(owner, QStringLiteral("Defringe"), 0, false) {}

IntRect DefringeStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&, const RenderParameters& params,
                                              IntRect&)
{
    LensDefringe engine;
    if (!engine.isActive(params))
        return outputRect;
    return outputRect.Expanded(engine.border());
}

RenderTaskList DefringeStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    const std::shared_ptr<KSImageBuffer> input = params->input;
    if (!input || !LensDefringe::isActiveFor(*params) || input->sampleBytes != 4
        || input->organization.colorSpace != kColorSpaceProPhoto) {
        params->output = input;
        return {};
    }
    const IntRect rect = params->stageOutputRect;
    auto output = std::make_shared<KSImageBuffer>(input->organization, rect, 4, input->isEmbeddedPreview);
    params->output = output;
    const std::vector<IntRect> strips = rect.DivideIntoHorizontalStrips(uint32_t(std::max(tileCount, 1)));
    RenderTaskList tasks;
    const int count = int(strips.size());
    for (const IntRect& strip : strips) {
        if (strip.IsEmpty())
            continue;
        auto engine = std::make_shared<LensDefringe>();
        if (!engine->configure(*params))
            engine.reset();
        tasks.push_back(std::make_shared<DefringeTask>(this, params, makeBufferView(*output, strip), int(tasks.size()),
                                                       count, engine));
    }
    return tasks;
}

DefringeTask::DefringeTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView,
                           int index, int count, std::shared_ptr<LensDefringe> defringe)
    : TileRenderStageTask(owner, params, std::move(tileView), index, count), engine(std::move(defringe))
{}

void DefringeTask::Run()
{
    const KSImageBuffer& source = *parameters->input;
    // A strip without a working engine carries its input on rather than unwritten pixels.
    if (!engine || !engine->process(source, parameters->outputBounds, *tile))
        tile->CopyFrom(tile->bounds, source);
}
