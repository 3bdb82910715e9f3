#include "GenFilter/filters/GenerateBaseLayerStage.h"

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BasicDetailComboStage.h"
#include "GenFilter/filters/FilmMonoSteps.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanStages.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int k(const char (&code)[5])
{
    return paramKey(code);
}

// Puts the render's edit parameters and input image back however the nested development
// ends, a failed allocation included.
class KeptParameters
{
public:
    explicit KeptParameters(RenderParameters& params)
        : params_(params), parameters_(params.parameters), input_(params.input)
    {}
    ~KeptParameters()
    {
        params_.parameters = parameters_;
        params_.input = input_;
    }
    KeptParameters(const KeptParameters&) = delete;
    KeptParameters& operator=(const KeptParameters&) = delete;

private:
    RenderParameters& params_;
    MediaParams parameters_;
    std::shared_ptr<KSImageBuffer> input_;
};

// Only the input image, for the nested stages that keep the edit parameters.
class KeptInput
{
public:
    explicit KeptInput(RenderParameters& params) : params_(params), input_(params.input) {}
    ~KeptInput() { params_.input = input_; }
    KeptInput(const KeptInput&) = delete;
    KeptInput& operator=(const KeptInput&) = delete;

private:
    RenderParameters& params_;
    std::shared_ptr<KSImageBuffer> input_;
};

// Runs a nested stage on image with an empty render cache; its output, or image itself when
// it made none.
KSResult runNested(RenderStage& stage, RenderParameters& params, const std::shared_ptr<ProgressUpdateSink>& sink,
                   std::shared_ptr<KSImageBuffer>& image)
{
    ActiveItemRenderCacheInterface none;
    KeptInput kept(params);
    params.input = image;
    params.output.reset();
    std::shared_ptr<ActiveImageCacheEntry> ignored;
    stage.RestoreFromCache(none, params, params.stageOutputRect, ignored);
    const KSResult result = stage.Process(params, sink, none);
    if (result == kKSResultSuccess && params.output)
        image = params.output;
    params.output.reset();
    return result;
}

// What the grey conversion and the grey-to-colour copy can read: interleaved float RGB with
// the colours first.
bool convertibleToGray(const KSImageBuffer& image)
{
    const PixelOrganization& o = image.organization;
    return image.sampleBytes == 4 && !o.IsPlanar() && o.colorChannels == 3 && o.FirstColorIndex() == 0
        && image.pixelStride == o.channelCount;
}

} // namespace

StrokeList currentLayerStrokes(const MediaParams& params)
{
    const QVariant v = params.value(k("BRst"));
    return v.canConvert<StrokeList>() ? v.value<StrokeList>() : StrokeList(true);
}

GenerateBaseLayerStage::GenerateBaseLayerStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("GenerateBaseLayer"), layerIndex, true)
{
    parameterKeys = {k("BScn"), k("BKpm"), k("LyIn"), k("OvIn"), k("LyVi"), k("BnBW"), k("FiMO"), k("SptF")};
}

StrovanRenderPipeline* GenerateBaseLayerStage::layerState() const
{
    return dynamic_cast<StrovanRenderPipeline*>(pipeline);
}

RenderTaskList GenerateBaseLayerStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

double GenerateBaseLayerStage::RelativeCost(const RenderParameters&)
{
    return 0.1;
}

QList<QVariant> GenerateBaseLayerStage::cacheState(const RenderParameters& params) const
{
    MediaParams current = params.parameters;
    current.setCurrentLayer(layer);
    const StrokeList strokes = currentLayerStrokes(current);
    QList<QVariant> state = parameterState(params);
    state.append(!strokes.isEmpty());
    state.append(strokes.isUntouched());
    return state;
}

bool GenerateBaseLayerStage::RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                              const IntRect& outputRect, std::shared_ptr<ActiveImageCacheEntry>& entry)
{
    StrovanRenderPipeline* state = layerState();
    if (state)
        state->layerBase.reset();
    entry.reset();
    if (!state || state->restoreBlocked)
        return false;
    const std::shared_ptr<ActiveImageCacheEntry> found
        = cache.lookup(params.outputBounds, outputRect, index, cacheKey(), -1);
    if (!found || found->imageMissing)
        return false;
    const QList<QVariant> kept = found->state.toList();
    const QList<QVariant> now = cacheState(params);
    if (kept.size() < now.size())
        return false;
    for (int i = 0; i < now.size(); ++i) {
        if (kept.at(i) != now.at(i))
            return false;
    }
    state->layerBase = found->image;
    if (state->layerBase)
        stageInfo.insert(QStringLiteral("CacheHit"), true);
    // The entry holds the base, not the stage's output: the runner gets one without an image,
    // so that it skips the stage and the input passes on as it came.
    entry = std::make_shared<ActiveImageCacheEntry>();
    return true;
}

void GenerateBaseLayerStage::StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                          const std::shared_ptr<KSImageBuffer>&)
{
    StrovanRenderPipeline* state = layerState();
    if (!state)
        return;
    const QList<QVariant> now = cacheState(params);
    cache.store(makeRenderCacheEntry(state->layerBase, now), params.outputBounds, index, cacheKey(), -1);
    if (state->layerBase)
        stageInfo.insert(QStringLiteral("CacheHit"), false);
}

KSResult GenerateBaseLayerStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                         ActiveItemRenderCacheInterface& cache)
{
    StrovanRenderPipeline* state = layerState();
    if (!state)
        return kKSResultFailure;
    params.parameters.setCurrentLayer(layer);
    state->layerBase.reset();
    colorBase.reset();

    const MediaParams& p = params.parameters;
    const StrokeList strokes = currentLayerStrokes(p);
    const bool maskShown = p.displayParams().preview().displayMode == PreviewDisplayParams::LayerMask;
    if (layerIntensity(p) >= 100 && EditParams::readBool(p, k("BScn"), false) && strokes.isEmpty()
        && !isLayerMaskCleared(p, layer) && !maskShown) {
        params.output.reset();
        return kKSResultSuccess;
    }

    std::shared_ptr<KSImageBuffer> base = params.input;
    if (params.input && params.input->organization.colorSpace == kColorSpaceLinearCamera) {
        BasicDetailComboStage combo(pipeline, 0);
        ActiveItemRenderCacheInterface none;
        KSResult developed = kKSResultSuccess;
        {
            KeptParameters kept(params);
            params.parameters = MediaParams();
            developed = combo.Process(params, sink, none);
            base = params.output ? params.output : params.input;
            params.output.reset();
        }
        if (developed != kKSResultSuccess)
            return developed;
    }

    const std::shared_ptr<RenderStage> spotFix = StrovanStages::spotFix(pipeline);
    KSResult result = runNested(*spotFix, params, sink, base);
    params.parameters.setCurrentLayer(layer);
    if (result != kKSResultSuccess)
        return result;
    if (layer == 0) {
        const std::shared_ptr<RenderStage> perspective = StrovanStages::perspectiveCorrection(pipeline, 0);
        result = runNested(*perspective, params, sink, base);
        params.parameters.setCurrentLayer(layer);
        if (result != kKSResultSuccess)
            return result;
    }

    const bool grayBase = EditParams::readCode(p, k("FiMO"), 0) == k("e4bw")
        && EditParams::readBool(p, k("BnBW"), false) && EditParams::readBool(p, k("LyVi"), false);
    // A layout the grey conversion cannot read would leave the new base unwritten: such a
    // layer blends over the colour base.
    if (grayBase && base && convertibleToGray(*base)) {
        ColorManager& cm = ColorManager::instance();
        const bool alpha = base->organization.hasOpacity;
        proPhotoToSrgb
            = cm.getTransformSameFormat(cm.builtInProfile(kColorSpaceProPhoto), cm.builtInProfile(kColorSpaceSRGB), 4,
                                        -1, alpha, ColorModelRGB, true);
        srgbToProPhoto
            = cm.getTransformSameFormat(cm.builtInProfile(kColorSpaceSRGB), cm.builtInProfile(kColorSpaceProPhoto), 4,
                                        -1, alpha, ColorModelGray, true);
        auto gray = std::make_shared<KSImageBuffer>(base->organization, base->bounds, base->sampleBytes,
                                                    base->isEmbeddedPreview);
        gray->maxValue = base->maxValue;
        state->layerBase = gray;
        colorBase = base;
        grayParams = params;
        grayParams.parameters = MediaParams();
        grayParams.input.reset();
        grayParams.output.reset();
        RenderTaskList tasks = makeTileTasks<ConvertForBWBlendingTask>(
            this, &params, *gray, gray->bounds.DivideIntoHorizontalStrips(uint32_t(std::max(1, params.tileCount))));
        result = ProcessTasks(sink, cache, tasks);
        colorBase.reset();
    } else {
        proPhotoToSrgb.reset();
        srgbToProPhoto.reset();
        state->layerBase = base;
        result = kKSResultSuccess;
    }
    params.output.reset();
    return result;
}

void ConvertForBWBlendingTask::Run()
{
    parameters->abortTester->CheckAbort();
    auto* owner = static_cast<GenerateBaseLayerStage*>(stage);
    if (owner->proPhotoToSrgb && owner->srgbToProPhoto && owner->colorBase && tile) {
        const KSImageBuffer& source = *owner->colorBase;
        const PixelOrganization grayOrganization(ColorModelGray, 1, source.organization.hasOpacity, kColorSpaceNone);
        KSImageBuffer gray(grayOrganization, tile->bounds, 4, false);
        DummyProgressUpdateSink ignored;
        ProgressRange range(&ignored, 0.0, 1.0);
        convertToBlackAndWhite(owner->grayParams, range, owner->proPhotoToSrgb, owner->srgbToProPhoto, source, gray);
        expandGrayToColor(gray, *tile);
        parameters->abortTester->CheckAbort();
    }
    parameters->abortTester->CheckAbort();
}
