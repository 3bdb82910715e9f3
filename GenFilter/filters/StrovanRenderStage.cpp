#include "GenFilter/filters/StrovanRenderStage.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/color/CubeLUTCache.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmColorFinish.h"
#include "GenFilter/filters/FilmColorFirstPixel.h"
#include "GenFilter/filters/FilmColorToning.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "GenFilter/filters/FilmMonoSteps.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/FilmSpatialEffects.h"
#include "GenFilter/filters/FilmVignette.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanStages.h"
#include "GenFilter/filters/ToneCurve.h"
#include "Rendering/Halide/RenderOps/HalideRenderOps.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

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

// Colour film is 'e4cf' alone; every other stored value (an old or damaged set) renders as
// black and white, with its tone LUT and transforms, as the colour routines assume.
int filterMode(const MediaParams& params)
{
    return EditParams::readCode(params, k("FiMO"), k("e4cf")) == k("e4cf") ? k("e4cf") : k("e4bw");
}

constexpr ParamRange kLutIntensity{paramKey("LutI"), 100.0, 0.0, 200.0};
constexpr ParamRange kTextureOpacity{paramKey("TLop"), 100.0, 0.0, 100.0};
constexpr ParamRange kTextureProtect{paramKey("TLpr"), 25.0, 0.0, 100.0};

// The process-wide set that makes the cube-LUT operation, unless a test installs another.
std::shared_ptr<const IRenderOpSet> lutOperationSet()
{
    static HalideCPURenderOpSet set;
    if (std::shared_ptr<IRenderOpSet> installed = Service<IRenderOpSet>::get())
        return installed;
    return std::shared_ptr<const IRenderOpSet>(&set, [](const IRenderOpSet*) {});
}

// The black-and-white chain works on float RGB images (alpha last or none).
bool isMonoInputSupported(const KSImageBuffer& input)
{
    const PixelOrganization& o = input.organization;
    return input.sampleBytes == 4 && !o.IsPlanar() && o.colorModel == ColorModelRGB && o.colorChannels == 3
        && o.FirstColorIndex() == 0 && input.pixelStride == o.channelCount;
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
// ---- black-and-white passes --------------------------------------------------------------

void checkAbort(const RenderParameters* params)
{
    if (params && params->abortTester)
        params->abortTester->CheckAbort();
}

// A view of the stage's grey working image over rect (clipped to it).
std::shared_ptr<KSImageBuffer> workingView(const std::shared_ptr<KSImageBuffer>& working, const IntRect& rect)
{
    if (!working)
        return nullptr;
    const IntRect inside = rect.Intersection(working->bounds);
    if (inside.IsEmpty())
        return nullptr;
    return makeBufferView(*working, inside);
}

// The user's cube LUT applied to grey values: the operation gets (v, v, v) and the luma of its
// result goes back to channel 0, so it never reads three channels out of one.
void applyCubeLutToGray(const RenderParameters& params, KSImageBuffer& tile)
{
    const MediaParams& p = params.parameters;
    const CubeLUTPtr cube = getCachedCubeLUT(EditParams::readText(p, k("LutF")));
    if (!cube || !cube->isOK())
        return;
    const std::shared_ptr<IRenderOp> op = lutOperationSet()->createOperation(kRenderOpLUTWithIntensity);
    if (!op)
        return;
    const IntRect& r = tile.bounds;
    auto rgb = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, tile.organization.colorSpace),
                                               r, 4, false);
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* g = reinterpret_cast<const float*>(tile.PixelAddress(r.left, y));
        auto* c = reinterpret_cast<float*>(rgb->PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, g += tile.pixelStride, c += 3)
            c[0] = c[1] = c[2] = g[0];
    }
    renderOpImageTypeId();
    renderOpCubeLutTypeId();
    op->setInputValue(0, ValueNode(QVariant::fromValue(rgb)));
    op->setInputValue(1, ValueNode(QVariant::fromValue(cube)));
    op->setInputValue(2, ValueNode(QVariant(float(EditParams::readInt(p, kLutIntensity)) / 100.0f)));
    op->setInputValue(3, ValueNode(QVariant(EditParams::readCode(p, k("LutP"), 1))));
    op->evaluate();
    for (int y = r.top; y < r.bottom; ++y) {
        auto* g = reinterpret_cast<float*>(tile.PixelAddress(r.left, y));
        const auto* c = reinterpret_cast<const float*>(rgb->PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, g += tile.pixelStride, c += 3)
            g[0] = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    }
}

class MonoTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;

protected:
    StrovanRenderStage& owner() const { return *static_cast<StrovanRenderStage*>(stage); }
    ProgressUpdateSink& progress()
    {
        if (!progressSink)
            progressSink = std::make_shared<DummyProgressUpdateSink>();
        return *progressSink;
    }
};

class BlackAndWhiteFirstPixelTask : public MonoTask
{
public:
    using MonoTask::MonoTask;
    void Run() override
    {
        checkAbort(parameters);
        StrovanRenderStage& s = owner();
        const MediaParams& p = parameters->parameters;
        ProgressUpdateSink& sink = progress();
        ProgressRange a = ProgressRange::Slice(sink, 0.0, 0.075), b = ProgressRange::Slice(sink, 0.075, 0.1),
                      c = ProgressRange::Slice(sink, 0.1, 0.2), d = ProgressRange::Slice(sink, 0.2, 0.25),
                      e = ProgressRange::Slice(sink, 0.25, 0.3);
        const std::shared_ptr<KSImageBuffer> working = workingView(s.monoImage, tile->bounds);
        if (!working || !parameters->input)
            return;
        const KSImageBuffer* grayInput = parameters->input.get();
        if (isColorProcessingNeeded(p)) {
            applyColorProcessing(*parameters, s.srgbToProPhotoRgb, a, *parameters->input, *tile);
            grayInput = tile.get();
        }
        a.SetProgress(1.0);
        convertToBlackAndWhite(*parameters, b, s.proPhotoToSrgbRgb, s.srgbToProPhotoGray, *grayInput, *working);
        b.SetProgress(1.0);
        if (isVignetteNeeded(p))
            applyVignette(*parameters, c, *working, *working);
        c.SetProgress(1.0);
        if (s.monoToneRamp && isToneCurveProcessingNeeded(p)) {
            applyToneCurveLut(*s.monoToneRamp, *working, d);
            checkAbort(parameters);
        }
        d.SetProgress(1.0);
        if (isLutProcessingNeeded(p))
            applyCubeLutToGray(*parameters, *working);
        e.SetProgress(1.0);
    }
};

class BlackAndWhiteSpatialTask : public MonoTask
{
public:
    using MonoTask::MonoTask;
    void Run() override
    {
        checkAbort(parameters);
        StrovanRenderStage& s = owner();
        ProgressRange range = ProgressRange::Slice(progress(), 0.3, 0.5);
        if (!isSpatialProcessingNeeded(parameters->parameters) || !s.monoImage || !s.monoSpatialImage)
            return;
        // Reads the first pass's values, writes the second image: no task sees another's
        // results, whatever the tiling.
        const std::shared_ptr<KSImageBuffer> target = workingView(s.monoSpatialImage, tile->bounds);
        if (target)
            applySpatialFilmEffects(*parameters, range, *s.monoImage, *target, 0);
    }
};

class BlackAndWhiteLastPixelTask : public MonoTask
{
public:
    using MonoTask::MonoTask;
    void Run() override
    {
        checkAbort(parameters);
        StrovanRenderStage& s = owner();
        const MediaParams& p = parameters->parameters;
        const std::shared_ptr<KSImageBuffer> working = workingView(s.monoImage, tile->bounds);
        if (!working)
            return;
        ProgressUpdateSink& sink = progress();
        ProgressRange a = ProgressRange::Slice(sink, 0.5, 0.6), c = ProgressRange::Slice(sink, 0.9, 1.0);
        float cx = 0.5f, cy = 0.5f;
        parseCenterPoint(p.value(k("TLcp")).toString(), cx, cy);
        const int seed = EditParams::readCode(p, k("RndS"), 1);
        const double scale = renderScaleOf(*parameters);
        EffectOverlay& textures = s.overlay(0);
        if (isTextureProcessingNeeded(p, textures)) {
            textures.composite(parameters->outputBounds, a, *working, *parameters, seed,
                               float(EditParams::readInt(p, kTextureOpacity)) / 100.0f,
                               float(EditParams::readInt(p, kTextureProtect)) / 100.0f, cx, cy, scale);
            checkAbort(parameters);
        }
        sink.SetProgress(0.6);
        if (isGrainProcessingNeeded(*parameters)) {
            const auto* pipeline = dynamic_cast<const StrovanRenderPipeline*>(s.pipeline);
            applyBlackAndWhiteGrain(*parameters, pipeline ? pipeline->constructionMillisecond() : 0, *working);
        }
        sink.SetProgress(0.8);
        EffectOverlay& border = s.overlay(1);
        if (isTextureProcessingNeeded(p, border)) {
            border.composite(parameters->outputBounds, c, *working, *parameters, seed, 1.0f, 0.0f, cx, cy, scale);
            checkAbort(parameters);
        }
        sink.SetProgress(1.0);
        if (isInkProcessingNeeded(p)) {
            applyInkToning(*parameters, *working, *tile, s.proPhotoToSrgbGray, s.srgbToProPhotoRgb,
                           float(EditParams::readCode(p, k("BW1s"), 0)) / 100.0f,
                           float(EditParams::readCode(p, k("BW2s"), 0)) / 100.0f);
        } else {
            expandGrayToColor(*working, *tile);
            checkAbort(parameters);
        }
    }
};

// The input's pixels into a strip of the output, unless the strip is the input itself.
void copyStrip(const KSImageBuffer& input, KSImageBuffer& strip)
{
    if (input.bounds.Intersection(strip.bounds) == strip.bounds && input.rowBytes == strip.rowBytes
        && input.PixelAddress(strip.bounds.left, strip.bounds.top) == strip.data)
        return;
    strip.CopyFrom(strip.bounds, input);
}

// The cube LUT on a colour strip, in the LUT's own colour space when 'Lutc' names another one.
void applyCubeLutToColor(const RenderParameters& params, const std::shared_ptr<KSImageBuffer>& strip)
{
    const MediaParams& p = params.parameters;
    const CubeLUTPtr cube = getCachedCubeLUT(EditParams::readText(p, k("LutF")));
    if (!cube || !cube->isOK())
        return;
    const std::shared_ptr<IRenderOp> op = lutOperationSet()->createOperation(kRenderOpLUTWithIntensity);
    if (!op)
        return;
    renderOpImageTypeId();
    renderOpCubeLutTypeId();
    op->setInputValue(0, ValueNode(QVariant::fromValue(KSImageBuffer::borrowedView(*strip, strip->bounds))));
    op->setInputValue(1, ValueNode(QVariant::fromValue(cube)));
    op->setInputValue(2, ValueNode(QVariant(float(EditParams::readInt(p, kLutIntensity)) / 100.0f)));
    op->setInputValue(3, ValueNode(QVariant(EditParams::readCode(p, k("LutP"), 1))));
    const int space = EditParams::readCode(p, k("Lutc"), kColorSpaceProPhoto);
    if (space == kColorSpaceProPhoto) {
        op->evaluate();
        return;
    }
    ColorManager& cm = ColorManager::instance();
    PixelOrganization own(strip->organization);
    PixelOrganization lutSpace(strip->organization);
    lutSpace.iccProfile.reset();
    lutSpace.colorSpace = space;
    const auto from = cm.profileForColorSpace(own);
    // Only the built-in spaces have profiles; any other code leaves the values as they are.
    const auto to = cm.builtInProfile(space);
    const bool convert = from && to && to->hasHandle();
    const int model = strip->organization.colorModel;
    const bool alpha = strip->organization.hasOpacity;
    if (convert) {
        const auto forward = cm.getTransformSameFormat(from, to, 4, -1, alpha, model, true);
        ColorManager::transformImage(forward, *strip, *strip);
    }
    op->evaluate();
    if (convert) {
        const auto back = cm.getTransformSameFormat(to, from, 4, -1, alpha, model, true);
        ColorManager::transformImage(back, *strip, *strip);
    }
}

class ColorFilmFirstPixelTask : public MonoTask
{
public:
    using MonoTask::MonoTask;
    void Run() override
    {
        StrovanRenderStage& s = owner();
        const MediaParams& p = parameters->parameters;
        ProgressUpdateSink& sink = progress();
        ProgressRange a = ProgressRange::Slice(sink, 0.0, 0.1), b = ProgressRange::Slice(sink, 0.1, 0.2),
                      c = ProgressRange::Slice(sink, 0.2, 0.3), d = ProgressRange::Slice(sink, 0.3, 0.4),
                      e = ProgressRange::Slice(sink, 0.4, 0.5), f = ProgressRange::Slice(sink, 0.5, 0.6);
        if (!parameters->input)
            return;
        // The first step that runs reads the input and writes the strip; later ones work on
        // the strip in place.
        bool written = false;
        const KSImageBuffer& input = *parameters->input;
        auto source = [&]() -> const KSImageBuffer& { return written ? *tile : input; };
        auto done = [&](ProgressRange& range) {
            range.SetProgress(1.0);
            written = true;
        };
        if (isVignetteNeeded(p)) {
            copyStrip(input, *tile);
            applyVignette(*parameters, a, *tile, *tile);
            done(a);
        }
        sink.SetProgress(0.1);
        if (isStripProcessingNeeded(p)) {
            applyDyeStrips(*parameters, s.proPhotoToSrgbRgb, s.srgbToProPhotoRgb, b, source(), *tile);
            done(b);
        }
        sink.SetProgress(0.2);
        if (s.colorToneRamp && isToneCurveProcessingNeeded(p)) {
            applyColorToneLut(*s.colorToneRamp, source(), *tile, c);
            done(c);
        }
        checkAbort(parameters);
        sink.SetProgress(0.3);
        if (isColorProcessingNeeded(p)) {
            applyColorProcessing(*parameters, s.srgbToProPhotoRgb, d, source(), *tile);
            done(d);
        }
        sink.SetProgress(0.4);
        if (isInkProcessingNeeded(p)) {
            applyColorInkToning(*parameters, e, source(), *tile, s.srgbToProPhotoGray, s.srgbToProPhotoRgb);
            done(e);
        }
        sink.SetProgress(0.5);
        if (isLutProcessingNeeded(p)) {
            if (!written)
                copyStrip(input, *tile);
            written = true;
            applyCubeLutToColor(*parameters, tile);
        }
        sink.SetProgress(0.6);
    }
};

class ColorFilmSpatialTask : public MonoTask
{
public:
    using MonoTask::MonoTask;
    void Run() override
    {
        checkAbort(parameters);
        StrovanRenderStage& s = owner();
        const MediaParams& p = parameters->parameters;
        ProgressUpdateSink& sink = progress();
        ProgressRange a = ProgressRange::Slice(sink, 0.6, 0.7), b = ProgressRange::Slice(sink, 0.7, 0.8);
        if (!parameters->input)
            return;
        const KSImageBuffer& input = *parameters->input;
        const bool spatial = isSpatialProcessingNeeded(p);
        std::unique_ptr<KSImageBuffer> infrared;
        bool wrote = false;
        if (isInfraredNeeded(p) && s.infraredCopy) {
            KSImageBuffer* target = tile.get();
            if (spatial) {
                // The spatial effects read the infrared result around the tile: make it over
                // the reach of every blur they run.
                const int m = spatialEffectsMargin(p, parameters->outputBounds);
                infrared = std::make_unique<KSImageBuffer>(
                    input.organization, tile->bounds.Expanded(m).Intersection(input.bounds), 4, false);
                target = infrared.get();
            }
            applyColorInfrared(*parameters, a, s.proPhotoToSrgbRgb, s.srgbToProPhotoRgb, *s.infraredCopy, input,
                               *target);
            wrote = !spatial;
        }
        if (spatial)
            applySpatialFilmEffects(*parameters, b, infrared ? *infrared : input, *tile, 1);
        else if (!wrote)
            copyStrip(input, *tile); // the pass's new output gets every pixel
    }
};

class ColorFilmLastPixelTask : public MonoTask
{
public:
    using MonoTask::MonoTask;
    void Run() override
    {
        StrovanRenderStage& s = owner();
        const MediaParams& p = parameters->parameters;
        ProgressUpdateSink& sink = progress();
        ProgressRange a = ProgressRange::Slice(sink, 0.8, 0.9), b = ProgressRange::Slice(sink, 0.9, 0.95),
                      c = ProgressRange::Slice(sink, 0.95, 1.0);
        if (!parameters->input)
            return;
        const KSImageBuffer& input = *parameters->input;
        float cx = 0.5f, cy = 0.5f;
        parseCenterPoint(p.value(k("TLcp")).toString(), cx, cy);
        const int seed = EditParams::readCode(p, k("RndS"), 1);
        const double scale = renderScaleOf(*parameters);
        bool written = false;
        auto strip = [&]() -> KSImageBuffer& {
            if (!written)
                copyStrip(input, *tile);
            written = true;
            return *tile;
        };
        EffectOverlay& textures = s.overlay(0);
        if (isTextureProcessingNeeded(p, textures)) {
            textures.composite(parameters->outputBounds, a, strip(), *parameters, seed,
                               float(EditParams::readInt(p, kTextureOpacity)) / 100.0f,
                               float(EditParams::readInt(p, kTextureProtect)) / 100.0f, cx, cy, scale);
            checkAbort(parameters);
        }
        sink.SetProgress(0.9);
        if (isGrainProcessingNeeded(*parameters)) {
            const auto* pipeline = dynamic_cast<const StrovanRenderPipeline*>(s.pipeline);
            const int offset = pipeline ? pipeline->constructionMillisecond() : 0;
            // Every pixel is written: the input is read directly when nothing came before.
            applyColorGrain(*parameters, offset, b, written ? *tile : input, *tile);
            written = true;
        }
        sink.SetProgress(0.95);
        EffectOverlay& border = s.overlay(1);
        if (isTextureProcessingNeeded(p, border)) {
            border.composite(parameters->outputBounds, c, strip(), *parameters, seed, 1.0f, 0.0f, cx, cy, scale);
            checkAbort(parameters);
        }
        if (!written)
            copyStrip(input, *tile);
        checkAbort(parameters);
        sink.SetProgress(1.0);
    }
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

bool isTextureProcessingNeeded(const MediaParams& params, const EffectOverlay& composition)
{
    return readBool(params, k("TXen")) && composition.hasEnabledLayer();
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
    // Grain cells below one render pixel fade with their size.
    float s = 1.0f;
    grainSize(params, s, fullResolutionRect(render), renderScaleOf(render));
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
    return filterMode(params) == k("e4cf") && readBool(params, k("IRen")) && readInt(params, k("IRco")) > 0;
}

bool isStripProcessingNeeded(const MediaParams& params)
{
    // The three strips make one emulation: it runs only with all three on.
    return filterMode(params) == k("e4cf") && readBool(params, k("CFs1")) && readBool(params, k("CFs2"))
        && readBool(params, k("CFs3"));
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
    // The reach of the blurs the spatial pass runs, from the limited radii.
    return spatialEffectsMargin(params, fullImage);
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

std::vector<std::pair<double, double>> StrovanRenderStage::stepRanges(const std::vector<std::pair<Step, int>>& steps)
{
    int total = 0;
    for (const auto& step : steps)
        total += step.second;
    std::vector<std::pair<double, double>> ranges;
    int done = 0;
    for (const auto& step : steps) {
        const double start = total > 0 ? double(done) / double(total) : 0.0;
        done += step.second;
        ranges.emplace_back(start, total > 0 ? std::min(1.0, double(done) / double(total)) : 0.0);
    }
    if (!ranges.empty() && total > 0)
        ranges.back().second = 1.0;
    return ranges;
}

void StrovanRenderStage::prepareFilmTransforms(const KSImageBuffer& input)
{
    ColorManager& cm = ColorManager::instance();
    const bool alpha = input.organization.hasOpacity;
    std::shared_ptr<ColorManager::ColorProfileWrapper> working, display;
    if (input.organization.colorSpace == kColorSpaceProPhoto) {
        working = cm.builtInProfile(kColorSpaceProPhoto);
        display = cm.builtInProfile(kColorSpaceSRGB);
    } else {
        // No profile on either side: the transforms only copy, and the effects work on the
        // input's own values.
        working = display = std::make_shared<ColorManager::ColorProfileWrapper>();
    }
    proPhotoToSrgbRgb = cm.getTransformSameFormat(working, display, 4, -1, alpha, ColorModelRGB, true);
    srgbToProPhotoRgb = cm.getTransformSameFormat(display, working, 4, -1, alpha, ColorModelRGB, true);
    proPhotoToSrgbGray = cm.getTransformSameFormat(working, display, 4, -1, alpha, ColorModelGray, true);
    srgbToProPhotoGray = cm.getTransformSameFormat(display, working, 4, -1, alpha, ColorModelGray, true);
}

KSResult StrovanRenderStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                     ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const MediaParams& p = params.parameters;
    // Whatever ends the render (a result, an abort in the tone LUT, a failed allocation), the
    // stage keeps nothing of it.
    struct Release
    {
        StrovanRenderStage& stage;
        const std::shared_ptr<ProgressUpdateSink>& sink;
        ~Release()
        {
            if (sink)
                sink->SetProgress(1.0);
            stage.textureComposition.clear();
            stage.borderComposition.clear();
            stage.colorToneRamp.reset();
            stage.monoToneRamp.reset();
            stage.infraredCopy.reset();
            stage.monoImage.reset();
            stage.monoSpatialImage.reset();
            stage.stepSource.reset();
            stage.proPhotoToSrgbRgb.reset();
            stage.srgbToProPhotoRgb.reset();
            stage.proPhotoToSrgbGray.reset();
            stage.srgbToProPhotoGray.reset();
        }
    } release{*this, sink};

    if (textureComposition.count() == 0) {
        textureComposition.addLayer();
        textureComposition.addLayer();
    }
    if (borderComposition.count() == 0)
        borderComposition.addLayer();
    textureComposition.layer(0).fromString(p.value(k("TLLy")).toString());
    textureComposition.layer(1).fromString(p.value(k("TDLy")).toString());
    borderComposition.layer(0).fromString(p.value(k("TBLy")).toString());

    const int mode = filterMode(p);
    if (mode == k("e4bw") && EditParams::readCode(p, k("FiMO"), k("e4cf")) != mode)
        params.parameters.setValue(k("FiMO"), mode); // one mode for every routine of the render
    // Textures are loaded and brought into the working image's colour model once, here; the
    // tasks only draw them.
    for (EffectOverlay* overlayLayers : {&overlay(0), &overlay(1)}) {
        if (isTextureProcessingNeeded(p, *overlayLayers))
            overlayLayers->prepare(params.outputBounds, std::max(1, params.tileCount), params.abortTester,
                                   mode == k("e4bw") ? 1 : 3);
    }
    std::vector<std::pair<Step, int>> steps = plannedSteps(params);
    if (mode == k("e4bw")) {
        if (!params.input || !isMonoInputSupported(*params.input)) {
            // A layout the chain cannot read goes on unchanged.
            steps.clear();
        } else {
            PixelOrganization gray(ColorModelGray, 1, false, kColorSpaceNone);
            monoToneRamp = makeToneRamp(gray, 10000);
            DummyProgressUpdateSink quiet;
            if (!buildBlackAndWhiteToneLut(params, quiet, *monoToneRamp))
                monoToneRamp.reset();
            prepareFilmTransforms(*params.input);
        }
    } else if (params.input) {
        if (params.input->sampleBytes == 4) {
            colorToneRamp = makeToneRamp(PixelOrganization(params.input->organization, false), 10000);
            DummyProgressUpdateSink quiet;
            if (!buildColorFilmToneLut(params, quiet, *colorToneRamp))
                colorToneRamp.reset();
            prepareFilmTransforms(*params.input);
        } else {
            steps.clear(); // the film effects work on float images only
        }
    }

    const std::vector<std::pair<double, double>> shares = stepRanges(steps);
    std::vector<std::shared_ptr<ProgressRange>> ranges;
    for (const auto& share : shares)
        ranges.push_back(sink ? std::make_shared<ProgressRange>(sink->TargetSink(), sink->MapProgress(share.first),
                                                                sink->MapProgress(share.second))
                              : nullptr);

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
            if (step == MonoFirstPixel) {
                PixelOrganization gray(ColorModelGray, 1, working->organization.hasOpacity, kColorSpaceProPhoto);
                monoImage = std::make_shared<KSImageBuffer>(gray, working->bounds, 4, false);
            }
            // In place in an existing output, else a new output over the working image.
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
            // Neighbourhoods are read from an unchanged source.
            if (params.output)
                params.input = params.output;
            stepSource = params.input;
            params.output = newImageLike(*params.input, params.outputRegion);
            if (step == MonoSpatial) {
                monoSpatialImage
                    = std::make_shared<KSImageBuffer>(monoImage->organization, params.outputRegion, 4, false);
                // Pixels the working image does not reach stay defined.
                monoSpatialImage->CopyFrom(params.outputRegion, *monoImage);
            }
            tasks = step == MonoSpatial
                ? makeTileTasks<BlackAndWhiteSpatialTask>(count, &params, params.output.get(), this)
                : makeTileTasks<ColorFilmSpatialTask>(count, &params, params.output.get(), this);
            break;
        case ColorLastPixel:
        case MonoLastPixel:
            // In place when the output already covers the output region.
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
        if (step == MonoSpatial && result == kKSResultSuccess) {
            monoImage = std::move(monoSpatialImage);
            monoSpatialImage.reset();
        }
    }
    return result;
}
