#include "GenFilter/filters/StrovanRenderStage.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "GenFilter/filters/StrovanStages.h"
#include "GenFilter/filters/ToneCurve.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/MultiScaleGaussianBlur.h"

namespace {

constexpr int k(const char (&code)[5])
{
    return paramKey(code);
}

// Reading rules of the activity tests: the stored type as it is, else converted, and a
// value that does not convert reads as false, 0 or 0.0.
bool readBool(const MediaParams& params, int key)
{
    return params.value(key).toBool();
}

int readInt(const MediaParams& params, int key)
{
    bool ok = false;
    const int v = params.value(key).toInt(&ok);
    return ok ? v : 0;
}

double readDouble(const MediaParams& params, int key)
{
    bool ok = false;
    const double v = params.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

float pushContrastShift(const MediaParams& params)
{
    return float(readDouble(params, k("BWpu")) / 3.0);
}

// Only the two codes exist; a stored value that is neither (an old or damaged set) is
// rendered as colour film, the default, rather than as black and white without transforms.
int filterMode(const MediaParams& params)
{
    return readInt(params, k("FiMO")) == k("e4bw") ? k("e4bw") : k("e4cf");
}

bool isColorFilmFirstPixelNeeded(const MediaParams& params)
{
    return isVignetteNeeded(params) || isStripProcessingNeeded(params) || isColorProcessingNeeded(params)
        || isToneCurveProcessingNeeded(params) || isInkProcessingNeeded(params) || isLutProcessingNeeded(params);
}

bool isColorFilmSpatialNeeded(const MediaParams& params)
{
    return isInfraredNeeded(params) || isSpatialProcessingNeeded(params);
}

bool isColorFilmLastPixelNeeded(const RenderParameters& params, const StrovanRenderStage& stage)
{
    return isTextureProcessingNeeded(params.parameters, stage.textureComposition) || isGrainProcessingNeeded(params)
        || isTextureProcessingNeeded(params.parameters, stage.borderComposition);
}

bool isMonoSpatialNeeded(const MediaParams& params)
{
    return isSpatialProcessingNeeded(params);
}

// The effect tasks apply their effects with the effect stages; meanwhile each hands its
// rectangle on unchanged, copying it from the step's source when it works out of place.
class EffectStepTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        const auto* owner = static_cast<const StrovanRenderStage*>(stage);
        const std::shared_ptr<KSImageBuffer>& source = owner->stepSource;
        if (!source || !tile || source->data == nullptr)
            return;
        IntRect inside = tile->bounds;
        inside.Intersect(source->bounds);
        if (inside == tile->bounds && source->PixelAddress(tile->bounds.left, tile->bounds.top) == tile->data)
            return; // in place
        tile->CopyFrom(tile->bounds, *source);
    }
};

class FillColorIRCopyTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};
class ColorFilmFirstPixelTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};
class ColorFilmSpatialTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};
class ColorFilmLastPixelTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};
class BlackAndWhiteFirstPixelTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};
class BlackAndWhiteSpatialTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};
class BlackAndWhiteLastPixelTask : public EffectStepTask
{
    using EffectStepTask::EffectStepTask;
};

// The tasks of the framework's generic Process: they do nothing.
class NoOpMainTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override {}
};
class ColorFilmMainRenderStageTask : public NoOpMainTask
{
    using NoOpMainTask::NoOpMainTask;
};
class BlackAndWhiteMainRenderStageTask : public NoOpMainTask
{
    using NoOpMainTask::NoOpMainTask;
};

std::shared_ptr<KSImageBuffer> newImageLike(const KSImageBuffer& working, const IntRect& rect)
{
    auto image = std::make_shared<KSImageBuffer>(working.organization, rect, working.sampleBytes, false);
    image->maxValue = working.maxValue;
    image->isEmbeddedPreview = working.isEmbeddedPreview;
    return image;
}

} // namespace

// ---- activity tests ----------------------------------------------------------------------

bool isTextureProcessingNeeded(const MediaParams& params, const LayerComposition& composition)
{
    return readBool(params, k("TXen")) && composition.anyEnabled();
}

bool isToneCurveProcessingNeeded(const MediaParams& params)
{
    if (!readBool(params, k("TCen")))
        return false;
    ToneCurve curve = makeToneCurve(params);
    float& contrast = curve.channels[0].contrast;
    contrast = std::clamp(contrast + pushContrastShift(params), -1.0f, 1.0f);
    return curve.isActive();
}

bool isGrainProcessingNeeded(const RenderParameters& render)
{
    const MediaParams& params = render.parameters;
    // The grain size factor is at most 1; the grain stage sizes it by the render's geometry.
    const float s = 1.0f;
    const float strength = float(readDouble(params, k("CGst")) * 0.01);
    const float push = pushContrastShift(params) * 0.2f;
    float terms[3];
    const int keys[3] = {k("CGsh"), k("CGmi"), k("CGhi")};
    for (int i = 0; i < 3; ++i) {
        const float amount = std::clamp(float(readDouble(params, keys[i]) * 0.01) + push, 0.0f, 1.0f);
        terms[i] = s * (strength * amount);
    }
    if (!params.displayParams().global().grain)
        return false;
    if (!readBool(params, k("CGeg")))
        return false;
    const float threshold = 1e-6f;
    return std::fabs(terms[0]) >= threshold || std::fabs(terms[1]) >= threshold || std::fabs(terms[2]) >= threshold;
}

bool isInkProcessingNeeded(const MediaParams& params)
{
    if (!readBool(params, k("TCen")))
        return false;
    return readInt(params, k("BW1s")) != 0 || readInt(params, k("BW2s")) != 0;
}

bool isLutProcessingNeeded(const MediaParams& params)
{
    return !params.value(k("LutF")).toString().isEmpty() && readInt(params, k("LutI")) > 0
        && readBool(params, k("LUen"));
}

bool isInfraredNeeded(const MediaParams& params)
{
    return filterMode(params) == k("e4cf") && readBool(params, k("IRen"))
        && (readInt(params, k("IRco")) != 0 || readInt(params, k("IRho")) > 0);
}

bool isStripProcessingNeeded(const MediaParams& params)
{
    return filterMode(params) == k("e4cf")
        && (readBool(params, k("CFs1")) || readBool(params, k("CFs2")) || readBool(params, k("CFs3")));
}

// ---- tone ramp ---------------------------------------------------------------------------

std::shared_ptr<KSImageBuffer> makeToneRamp(const PixelOrganization& organization, int count)
{
    auto ramp = std::make_shared<KSImageBuffer>(organization, IntRect(0, 0, count, 1), 4, false);
    const int channels = organization.channelCount;
    if (channels <= 0)
        return ramp;
    auto* samples = reinterpret_cast<float*>(ramp->data);
    const ptrdiff_t stride = ramp->pixelBytes / ptrdiff_t(sizeof(float));
    const ptrdiff_t plane = ramp->planeBytes / ptrdiff_t(sizeof(float));
    for (int i = 0; i < count; ++i) {
        const float v = count > 1 ? float(i) / float(count - 1) : 0.0f;
        for (int c = 0; c < channels; ++c)
            samples[i * stride + c * plane] = v;
    }
    return ramp;
}

// ---- the stage ---------------------------------------------------------------------------

StrovanRenderStage::StrovanRenderStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("StrovanRender"), layerIndex, true)
{
    parameterKeys = stageKeyList({{StageKey::Group, k("AllG")},
                                  {StageKey::Group, k("Colr")},
                                  {StageKey::Group, k("TnCr")},
                                  {StageKey::Group, k("Strp")},
                                  {StageKey::Group, k("Vigt")},
                                  {StageKey::Group, k("Ovly")},
                                  {StageKey::Group, k("Focu")},
                                  {StageKey::Group, k("Gran")},
                                  {StageKey::Group, k("IRGr")},
                                  {StageKey::Group, k("LUTG")},
                                  {StageKey::Group, k("TEgr")},
                                  {StageKey::Key, k("RndS")}});
}

StrovanRenderStage::~StrovanRenderStage() = default;

RenderTaskList StrovanRenderStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    if (!params)
        return {};
    const int mode = filterMode(params->parameters);
    KSImageBuffer* output = params->output.get();
    if (mode == k("e4bw"))
        return makeTileTasks<BlackAndWhiteMainRenderStageTask>(tileCount, params, output, this);
    if (mode == k("e4cf"))
        return makeTileTasks<ColorFilmMainRenderStageTask>(tileCount, params, output, this);
    return {};
}

int StrovanRenderStage::effectMargin(const MediaParams& params, const IntRect& fullImage)
{
    const float d = float((fullImage.right - fullImage.left) + (fullImage.bottom - fullImage.top));
    const float h = d * 0.5f;
    float focusSigma = 0.0f;
    if (readBool(params, k("FOen")) && focusBlurAmount(params) > 0.0f)
        focusSigma = float(double(h) * (readDouble(params, k("CFbr")) * 0.01 * 0.0025));
    float sharpenSigma = 0.0f;
    if (readDouble(params, k("CFsa")) > 0.0)
        sharpenSigma = float(double(h) * (readDouble(params, k("CFsr")) * 0.01 * 0.0025));
    float halationSigma = 0.0f;
    if (readInt(params, k("IRho")) > 0)
        halationSigma = std::max(1.0f, float(double(h) * (readDouble(params, k("IRhg")) * 0.01 * 0.02)));
    return MultiScaleGaussianBlur::requiredMargin(focusSigma) + MultiScaleGaussianBlur::requiredMargin(sharpenSigma)
        + MultiScaleGaussianBlur::requiredMargin(halationSigma);
}

IntRect StrovanRenderStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&,
                                                   const RenderParameters& params, IntRect&)
{
    // The stage's own layer decides the margin, not whichever layer the set has current.
    MediaParams own(params.parameters);
    own.setCurrentLayer(layer);
    return outputRect.Expanded(effectMargin(own, params.outputBounds));
}

std::vector<std::pair<StrovanRenderStage::Step, int>>
StrovanRenderStage::plannedSteps(const RenderParameters& params) const
{
    const MediaParams& p = params.parameters;
    std::vector<std::pair<Step, int>> steps;
    if (filterMode(p) == k("e4cf")) {
        if (isInfraredNeeded(p))
            steps.emplace_back(InfraredCopy, 1);
        if (isColorFilmFirstPixelNeeded(p))
            steps.emplace_back(ColorFirstPixel, 10);
        if (isColorFilmSpatialNeeded(p))
            steps.emplace_back(ColorSpatial, 100);
        if (isColorFilmLastPixelNeeded(params, *this))
            steps.emplace_back(ColorLastPixel, 10);
    } else {
        steps.emplace_back(MonoFirstPixel, 10);
        if (isMonoSpatialNeeded(p))
            steps.emplace_back(MonoSpatial, 100);
        steps.emplace_back(MonoLastPixel, 10);
    }
    return steps;
}

double StrovanRenderStage::RelativeCost(const RenderParameters& params)
{
    MediaParams own(params.parameters);
    own.setCurrentLayer(layer);
    if (filterMode(own) == k("e4cf")) {
        RenderParameters copy;
        copy.parameters = own;
        return (isInfraredNeeded(own) ? 0.1 : 0.0) + (isColorFilmFirstPixelNeeded(own) ? 1.0 : 0.0)
            + (isColorFilmSpatialNeeded(own) ? 2.0 : 0.0) + (isColorFilmLastPixelNeeded(copy, *this) ? 1.0 : 0.0);
    }
    return (isMonoSpatialNeeded(own) ? 3.0 : 1.0) + 1.0;
}

KSResult StrovanRenderStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                     ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const MediaParams& p = params.parameters;
    if (textureComposition.layers.empty()) {
        textureComposition.addLayer();
        textureComposition.addLayer();
    }
    if (borderComposition.layers.empty())
        borderComposition.addLayer();
    // Cleared however the render ends, so that the next one starts from fresh layers.
    LayerComposition::ScopedClear clearTextures(textureComposition), clearBorder(borderComposition);
    textureComposition.layer(0)->fromString(p.value(k("TLLy")).toString());
    textureComposition.layer(1)->fromString(p.value(k("TDLy")).toString());
    borderComposition.layer(0)->fromString(p.value(k("TBLy")).toString());

    const int mode = filterMode(p);
    if (mode == k("e4bw")) {
        PixelOrganization gray(ColorModelGray, 1, false, 9999);
        monoToneRamp = makeToneRamp(gray, 10000);
        if (!isToneCurveProcessingNeeded(p))
            monoToneRamp.reset();
    } else if (mode == k("e4cf") && params.input) {
        colorToneRamp = makeToneRamp(params.input->organization, 10000);
        if (!isToneCurveProcessingNeeded(p))
            colorToneRamp.reset();
    }

    const std::vector<std::pair<Step, int>> steps = plannedSteps(params);
    int total = 0;
    for (const auto& s : steps)
        total += s.second;
    const double f = total > 0 ? 1.0 / double(total) : 0.0;
    std::vector<std::shared_ptr<ProgressRange>> ranges;
    double at = 0.0;
    for (const auto& s : steps) {
        const double end = std::min(1.0, at + s.second * f);
        ranges.push_back(
            sink ? std::make_shared<ProgressRange>(sink->TargetSink(), sink->MapProgress(at), sink->MapProgress(end))
                 : nullptr);
        at = end;
    }

    KSResult result = kKSResultSuccess;
    const int count = params.tileCount;
    for (size_t i = 0; i < steps.size() && result == kKSResultSuccess && params.input; ++i) {
        const Step step = steps[i].first;
        const std::shared_ptr<KSImageBuffer> working = params.input;
        RenderTaskList tasks;
        switch (step) {
        case InfraredCopy:
            infraredCopy = newImageLike(*working, working->bounds);
            stepSource = working;
            tasks = makeStripTasks<FillColorIRCopyTask>(count, &params, infraredCopy.get(), this);
            break;
        case ColorFirstPixel:
        case MonoFirstPixel:
            // Rule A: in place in an existing output, else a new output over the working image.
            if (step == MonoFirstPixel) {
                PixelOrganization gray(ColorModelGray, 1, working->organization.hasOpacity, 1003);
                gray.channelCount = 1 + (working->organization.hasOpacity ? 1 : 0);
                monoImage = std::make_shared<KSImageBuffer>(gray, working->bounds, 4, false);
            }
            if (params.output) {
                params.input = params.output;
                stepSource = params.input;
            } else {
                params.output = newImageLike(*working, working->bounds);
                stepSource = working;
            }
            tasks = step == MonoFirstPixel
                ? makeStripTasks<BlackAndWhiteFirstPixelTask>(count, &params, params.output.get(), this)
                : makeStripTasks<ColorFilmFirstPixelTask>(count, &params, params.output.get(), this);
            break;
        case ColorSpatial:
        case MonoSpatial:
            // Rule B: read neighbourhoods from an unchanged source.
            if (params.output)
                params.input = params.output;
            stepSource = params.input;
            params.output = newImageLike(*params.input, params.outputRegion);
            tasks = step == MonoSpatial
                ? makeTileTasks<BlackAndWhiteSpatialTask>(count, &params, params.output.get(), this)
                : makeTileTasks<ColorFilmSpatialTask>(count, &params, params.output.get(), this);
            break;
        case ColorLastPixel:
        case MonoLastPixel:
            // Rule C: in place when the output already covers the output region.
            if (params.output) {
                params.input = params.output;
                if (!(params.output->bounds == params.outputRegion))
                    params.output = newImageLike(*params.input, params.outputRegion);
            } else {
                params.output = newImageLike(*params.input, params.outputRegion);
            }
            stepSource = params.input;
            tasks = step == MonoLastPixel
                ? makeStripTasks<BlackAndWhiteLastPixelTask>(count, &params, params.output.get(), this)
                : makeStripTasks<ColorFilmLastPixelTask>(count, &params, params.output.get(), this);
            break;
        }
        result = ProcessTasks(ranges[i], cache, tasks);
    }

    if (sink)
        sink->SetProgress(1.0);
    colorToneRamp.reset();
    monoToneRamp.reset();
    infraredCopy.reset();
    monoImage.reset();
    stepSource.reset();
    return result;
}
