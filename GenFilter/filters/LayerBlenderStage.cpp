#include "GenFilter/filters/LayerBlenderStage.h"

#include <algorithm>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanStages.h"
#include "kslib/KSImageBuffer.h"

namespace {

bool packedFloat(const KSImageBuffer& image)
{
    const PixelOrganization& o = image.organization;
    return image.sampleBytes == 4 && !o.IsPlanar() && image.pixelStride == o.channelCount;
}

// Releases the layer's mask however Process ends: the next layer makes its own.
class MaskRelease
{
public:
    explicit MaskRelease(StrovanRenderPipeline& state) : state_(state) {}
    ~MaskRelease() { state_.layerMask.reset(); }
    MaskRelease(const MaskRelease&) = delete;
    MaskRelease& operator=(const MaskRelease&) = delete;

private:
    StrovanRenderPipeline& state_;
};

} // namespace

float layerStrength(const MediaParams& params)
{
    return std::clamp(float(layerIntensity(params)) * 0.01f, 0.0f, 1.0f);
}

bool canBlendThroughMask(const KSImageBuffer& layer, const KSImageBuffer& below, const KSImageBuffer* mask,
                         const IntRect& rect)
{
    const PixelOrganization& o = layer.organization;
    if (!packedFloat(layer) || !packedFloat(below) || (o.colorChannels != 1 && o.colorChannels != 3))
        return false;
    if (below.organization.channelCount != o.channelCount)
        return false;
    if (!rect.EnclosedBy(layer.bounds) || !rect.EnclosedBy(below.bounds))
        return false;
    return !mask || (mask->sampleBytes == 2 && mask->organization.channelCount == 1 && !mask->organization.IsPlanar());
}

LayerBlenderStage::LayerBlenderStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("LayerBlender"), layerIndex, true)
{
    parameterKeys = stageKeyList({{StageKey::Group, paramKey("AllG")},
                                  {StageKey::Group, paramKey("Brsh")},
                                  {StageKey::Group, paramKey("Inty")},
                                  {StageKey::Group, paramKey("LyGr")}});
}

StrovanRenderPipeline* LayerBlenderStage::layerState() const
{
    return dynamic_cast<StrovanRenderPipeline*>(pipeline);
}

RenderTaskList LayerBlenderStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

double LayerBlenderStage::RelativeCost(const RenderParameters&)
{
    return 0.5;
}

KSResult LayerBlenderStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                    ActiveItemRenderCacheInterface& cache)
{
    StrovanRenderPipeline* state = layerState();
    if (!state)
        return kKSResultFailure;
    MaskRelease release(*state);
    params.parameters.setCurrentLayer(layer);
    const int intensity = layerIntensity(params.parameters);
    if (!state->layerBase || (state->layerMaskRect.IsEmpty() && intensity >= 100)) {
        // Without a base there is nothing under the layer; with an empty mask at full strength
        // either the layer or the image below shows alone.
        params.output = state->layerMaskUntouched ? params.input : state->layerBase;
        return kKSResultSuccess;
    }

    const IntRect rect = params.stageOutputRect.IsEmpty() ? params.outputRegion : params.stageOutputRect;
    if (!params.input || !canBlendThroughMask(*params.input, *state->layerBase, state->layerMask.get(), rect)) {
        logMessage(QStringLiteral("LayerBlender: layer %1 has an image layout the blend cannot handle").arg(layer));
        params.output.reset();
        return kKSResultFailure;
    }
    strength = layerStrength(params.parameters);
    const KSImageBuffer& input = *params.input;
    auto output = std::make_shared<KSImageBuffer>(input.organization, rect, input.sampleBytes, input.isEmbeddedPreview);
    output->maxValue = input.maxValue;
    params.output = output;
    RenderTaskList tasks = makeTileTasks<LayerBlenderTask>(
        this, &params, *output, rect.DivideIntoHorizontalStrips(uint32_t(std::max(1, params.tileCount))));
    return ProcessTasks(sink, cache, tasks);
}

void LayerBlenderTask::Run()
{
    parameters->abortTester->CheckAbort();
    auto* owner = static_cast<LayerBlenderStage*>(stage);
    auto* state = dynamic_cast<StrovanRenderPipeline*>(owner->pipeline);
    if (!state || !state->layerBase || !parameters->input || !tile)
        return;
    const IntRect area = state->layerMaskRect.Intersection(tile->bounds);
    blendWithMask(*parameters->input, *state->layerBase, state->layerMask.get(), area, state->layerMaskUntouched,
                  owner->strength, *tile);
}
