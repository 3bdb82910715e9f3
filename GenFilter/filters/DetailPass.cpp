#include "GenFilter/filters/DetailPass.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DenoiseTask.h"
#include "GenFilter/filters/DetailPanelSharpenTask.h"
#include "GenFilter/filters/DetailSharpening.h"
#include "GenFilter/filters/DetailStep.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// Swaps the render's input for the detail working image and puts it back on every way out.
class InputSwap
{
public:
    InputSwap(RenderParameters& params, std::shared_ptr<KSImageBuffer> replacement)
        : params_(params), kept_(params.input)
    {
        params_.input = std::move(replacement);
    }
    ~InputSwap() { params_.input = kept_; }
    InputSwap(const InputSwap&) = delete;
    InputSwap& operator=(const InputSwap&) = delete;

private:
    RenderParameters& params_;
    std::shared_ptr<KSImageBuffer> kept_;
};

} // namespace

double storedDetailValue(const MediaParams& params, const char (&key)[5], double defaultValue)
{
    return EditParams::readDouble(params, ParamRange{paramKey(key), defaultValue, -1e9, 1e9});
}

bool isSharpenPreview(const MediaParams& params, unsigned mode)
{
    const PreviewDisplayParams& preview = params.displayParams().preview();
    return preview.displayMode == mode && preview.layerToShow == params.currentLayer();
}

bool isDetailProcessingNeeded(const RenderParameters& params, bool raw)
{
    // Tests stand in for the whole detail step through the service.
    if (auto service = Service<DetailStepService>::get())
        return service->isDetailProcessingNeeded(params, raw);
    const MediaParams& p = params.parameters;
    if (!EditParams::readBool(p, paramKey("CFde"), true))
        return false;
    return storedDetailValue(p, "CFds", 0.0) > 0.0 || colorDenoiseAmount(p, raw) > 0.000001f
        || storedDetailValue(p, "CFdg", 0.0) > 0.0 || isSharpenPreview(p, PreviewDisplayParams::SharpenAmountView);
}

// The sharpening radius as the sharpening reads it: a stored value outside the slider's range
// (it comes from files) must not size the border.
float sharpeningRadius(const MediaParams& params)
{
    return float(std::clamp(storedDetailValue(params, "CFdr", 1.0), 0.5, 5.0));
}

IntRect detailInputRect(const IntRect& outputRect, const RenderParameters& params, bool raw)
{
    const float radius = sharpeningRadius(params.parameters);
    const int margin
        = int(std::ceil(detailTileMargin(params.parameters, raw, params.sourceBounds, params.inverseScale)));
    return outputRect.Expanded(sharpenMargin(radius)).Expanded(margin);
}

RenderTaskList createDenoiseTasks(int tileCount, RenderParameters* params, const KSImageBuffer& detailImage,
                                  RenderStage* stage)
{
    if (detailImage.bounds.IsEmpty())
        return {};
    return makeTileTasks<DenoiseTask>(stage, params, detailImage,
                                      detailImage.bounds.DivideIntoSquares(uint32_t(std::max(tileCount, 1))));
}

RenderTaskList createSharpenTasks(int tileCount, RenderParameters* params, const KSImageBuffer& output,
                                  RenderStage* stage)
{
    if (output.bounds.IsEmpty())
        return {};
    return makeTileTasks<DetailPanelSharpenTask>(stage, params, output,
                                                 output.bounds.DivideIntoSquares(uint32_t(std::max(tileCount, 1))));
}

KSResult runDetailPass(RenderStage* stage, RenderParameters& params, bool raw, const std::vector<float>& detailSummary,
                       std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache)
{
    if (!params.input || !params.output) {
        logMessage(QStringLiteral("Detail: the pass needs an input and an output image"));
        return kKSResultFailure;
    }
    const KSImageBuffer& input = *params.input;
    const IntRect rect
        = params.output->bounds.Expanded(sharpenMargin(sharpeningRadius(params.parameters))).Intersection(input.bounds);
    PixelOrganization organization = input.organization;
    organization.hasOpacity = false;
    organization.channelCount = organization.colorChannels;
    auto detailImage = std::make_shared<KSImageBuffer>(organization, rect, input.sampleBytes, input.isEmbeddedPreview);
    detailImage->maxValue = input.maxValue;

    RenderTaskList denoise = createDenoiseTasks(params.tileCount, &params, *detailImage, stage);
    for (const auto& task : denoise) {
        auto& t = static_cast<DenoiseTask&>(*task);
        t.raw = raw;
        t.detailSummary = &detailSummary;
    }
    KSResult result = stage->ProcessTasks(sink, cache, denoise);
    if (result != kKSResultSuccess)
        return result;

    {
        const InputSwap swap(params, detailImage);
        RenderTaskList sharpen = createSharpenTasks(params.tileCount, &params, *params.output, stage);
        for (const auto& task : sharpen)
            static_cast<DetailPanelSharpenTask&>(*task).raw = raw;
        result = stage->ProcessTasks(sink, cache, sharpen);
    }
    const PreviewDisplayParams& preview = params.parameters.displayParams().preview();
    if (result == kKSResultSuccess
        && (preview.displayMode == PreviewDisplayParams::SharpenRadiusView
            || preview.displayMode == PreviewDisplayParams::SharpenMaskingView)) {
        PixelOrganization& out = params.output->organization;
        if (out.colorSpace == kColorSpaceICCProfile)
            out.iccProfile.reset();
        out.colorSpace = kColorSpaceProPhoto;
    }
    return result;
}
