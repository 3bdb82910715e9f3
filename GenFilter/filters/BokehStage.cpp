#include "GenFilter/filters/BokehStage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MultipleRegions.h"
#include "FrameworkLib/mediaitems/RadialRegion.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/BokehKernel.h"
#include "GenFilter/filters/BokehRoutines.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/memory/PhysicalMemory.h"

namespace {

// Panel ranges; 'BKaa' and 'BKco' have no slider and are held to 0..100 as well.
const ParamRange kAmount{paramKey("BKmb"), 0.0, 0.0, 100.0};
const ParamRange kCreamy{paramKey("BKcr"), 10.0, -100.0, 100.0};
const ParamRange kZoom{paramKey("BKsf"), 0.0, 0.0, 100.0};
const ParamRange kSmoothBlend{paramKey("BKaa"), 20.0, 0.0, 100.0};
const ParamRange kSelectionEdge{paramKey("BKco"), 100.0, 0.0, 100.0};
const ParamRange kThreshold{paramKey("BKht"), 20.0, 0.0, 100.0};
const ParamRange kBoost{paramKey("BKea"), 0.0, 0.0, 100.0};
const ParamRange kTwist{paramKey("BKtw"), 0.0, -100.0, 100.0};
const ParamRange kGrain{paramKey("BKgr"), 0.0, 0.0, 100.0};
const ParamRange kGrainSize{paramKey("BKgs"), 0.0, 0.0, 100.0};

// Beyond this the margin is no longer a blur but a failure waiting for the allocator.
constexpr int64_t kMaxMargin = int64_t(1) << 20;

float diagonal(const IntRect& r)
{
    const float w = float(r.Width()), h = float(r.Height());
    return std::sqrt(w * w + h * h);
}

int displayMode(const MediaParams& params)
{
    return int(params.displayParams().preview().displayMode);
}

bool invertSelection(const MediaParams& params)
{
    return EditParams::readBool(params, paramKey("BKse"), false);
}

// Memory the whole process may use; requests beyond a share of it are refused up front
// rather than left to the out-of-memory killer.
void requireMemory(int64_t bytes, const char* what)
{
    const int64_t budget = platform::memory::physicalMemoryBytes();
    if (bytes < 0 || (budget > 0 && bytes > budget / 2)) {
        logMessage(QStringLiteral("Bokeh: %1 of %2 bytes exceeds the memory budget").arg(what).arg(bytes));
        throw std::bad_alloc();
    }
}

float sampleAsFloat(const KSImageBuffer& image, const unsigned char* pixel, int k)
{
    switch (image.sampleBytes) {
    case 1: return float(pixel[k]) / 255.0f;
    case 2: return float(reinterpret_cast<const uint16_t*>(pixel)[k]) * (1.0f / 32768.0f);
    default: return reinterpret_cast<const float*>(pixel)[k];
    }
}

bool regionUsable(const FocusRegion& r)
{
    return std::isfinite(r.centreX) && std::isfinite(r.centreY) && std::isfinite(r.radiusX) && std::isfinite(r.radiusY)
        && std::isfinite(r.angle) && std::isfinite(r.feather) && std::isfinite(r.opacity) && r.radiusX > 0.0f
        && r.radiusY > 0.0f;
}

} // namespace

// ---- parameters --------------------------------------------------------------------------

int effectiveBokehAmount(const MediaParams& params)
{
    return layerIntensity(params) * EditParams::readInt(params, kAmount) / 100;
}

bool isBokehNeeded(const MediaParams& params)
{
    return EditParams::readBool(params, paramKey("BKen"), true) && effectiveBokehAmount(params) > 0;
}

float bokehBlurRadius(const MediaParams& params, const IntRect& fullImage)
{
    const float z = bokehZoomScale(EditParams::readFloat(params, kZoom));
    const float a = float(std::max(0, effectiveBokehAmount(params)));
    return a * 0.01f * diagonal(fullImage) * 0.05f / std::sqrt(z);
}

int bokehMargin(const MediaParams& params, const IntRect& fullImage)
{
    const float z = bokehZoomScale(EditParams::readFloat(params, kZoom));
    const float r = bokehBlurRadius(params, fullImage);
    const float c = float(std::max(0, EditParams::readInt(params, kCreamy))) * 0.01f + 1.0f;
    const float sx = z >= 1.0f ? z : 1.0f, sy = z >= 1.0f ? 1.0f : 1.0f / z;
    const double w = std::floor(double(r * sx * c) + 0.5), h = std::floor(double(sy * r * c) + 0.5);
    const double m = std::max(w, h);
    if (!(m < double(kMaxMargin)))
        return int(kMaxMargin);
    return int(std::max(0.0, m));
}

float bokehGrainSize(const MediaParams& params, const IntRect& fullImage)
{
    return (float(EditParams::readInt(params, kGrainSize)) * 0.01f * 0.9f + 0.1f) * diagonal(fullImage) * 0.005f;
}

double bokehRelativeCost(int amount)
{
    // In float against a float hundredth: an amount of 1 must count as running.
    const float x = float(amount) * 0.01f;
    return x >= 0.01f ? double(x) * 99.0 + 1.0 + 0.05 : 0.05;
}

// ---- depth map ---------------------------------------------------------------------------

void selectionToMask(SingleChannelImage<float>& mask, const KSImageBuffer& selection, bool invert, float edge)
{
    const float k = std::max(1e-4f, 1.0f - edge);
    const float o = (edge / 2.0f) / k;
    const IntRect& b = mask.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        float* out = mask.SamplePtr(b.left, y);
        for (int x = b.left; x < b.right; ++x) {
            float h = 0.0f;
            if (x >= selection.bounds.left && x < selection.bounds.right && y >= selection.bounds.top
                && y < selection.bounds.bottom) {
                const float s = sampleAsFloat(selection, selection.PixelAddress(x, y), 0);
                h = std::min(1.0f, std::max(0.0f, s / k - o));
            }
            out[x - b.left] = invert ? 1.0f - h : h;
        }
    }
}

void applyEllipseFocus(const FocusRegion& region, SingleChannelImage<float>& strip, const IntRect& fullImage)
{
    const float d = diagonal(fullImage);
    const float w = float(fullImage.Width()), h = float(fullImage.Height());
    const float cx = float(region.centreX * double(d) + double(w) * 0.5);
    const float cy = float(region.centreY * double(d) + double(h) * 0.5);
    const float rx = region.radiusX * d + 0.001f, ry = region.radiusY * d + 0.001f;
    const float f = std::max(region.feather, 1e-7f);
    const float inner = 1.0f - f, outer = 1.0f + f;
    const float opacity = std::min(1.0f, std::max(0.0f, region.opacity));
    const float target = region.invert ? 0.0f : 1.0f;
    const float ca = std::cos(region.angle), sa = std::sin(region.angle);
    const IntRect& b = strip.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        float* row = strip.SamplePtr(b.left, y);
        const float dy = float(y) - cy;
        for (int x = b.left; x < b.right; ++x) {
            const float dx = float(x) - cx;
            const float u = (ca * dx + sa * dy) / rx, v = (ca * dy - sa * dx) / ry;
            const float rho = std::sqrt(u * u + v * v);
            float q;
            if (rho < inner)
                q = 0.0f;
            else if (rho > outer)
                q = 1.0f;
            else {
                const float t = std::min(1.0f, std::max(0.0f, (rho - inner) / (outer - inner)));
                q = t * t * (3.0f - 2.0f * t);
            }
            float& depth = row[x - b.left];
            depth = depth + (target - depth) * (1.0f - q) * opacity;
        }
    }
}

void applyPlanarFocus(const FocusRegion& region, SingleChannelImage<float>& strip, const IntRect& fullImage)
{
    FocusRegion r = region;
    if (region.type == 3) {
        r.centreX += -std::sin(double(region.angle));
        r.centreY += std::cos(double(region.angle));
        r.radiusY = region.radiusY + 1.0f;
        r.feather = region.radiusY / (region.radiusY + 1.0f);
    }
    applyEllipseFocus(r, strip, fullImage);
}

void applyFocusRegions(const FocusRegions& regions, SingleChannelImage<float>& strip, const IntRect& fullImage)
{
    const FocusRegions list = regions;
    for (const FocusRegion& r : list) {
        if (r.type < 1 || r.type > 3)
            continue;
        // A zero radius or a non-finite field would turn the whole strip into NaN.
        if (!regionUsable(r)) {
            logMessage(QStringLiteral("Bokeh: skipped a focus region with an unusable placement"));
            continue;
        }
        if (r.type == 1)
            applyEllipseFocus(r, strip, fullImage);
        else
            applyPlanarFocus(r, strip, fullImage);
    }
}

std::pair<float, float> focusRegionsCentre(const FocusRegions& regions, const IntRect& fullImage)
{
    const float d = diagonal(fullImage);
    double sx = 0, sy = 0, sw = 0;
    for (const FocusRegion& r : regions) {
        if (!regionUsable(r))
            continue;
        const double weight = std::min(1.0, std::max(0.0, double(r.opacity)));
        sx += weight * (r.centreX * double(d) + double(fullImage.Width()) * 0.5);
        sy += weight * (r.centreY * double(d) + double(fullImage.Height()) * 0.5);
        sw += weight;
    }
    if (sw > 1e-7)
        return {float(sx / sw), float(sy / sw)};
    return {float(fullImage.left + (fullImage.right - 1 - fullImage.left) * 0.5),
            float(fullImage.top + (fullImage.bottom - 1 - fullImage.top) * 0.5)};
}

bool readBokehRegions(const QString& text, MultipleRegions& regions)
{
    bool counted = false;
    const int count = text.section(QLatin1Char(' '), 0, 0).toInt(&counted);
    regions.fromString(text);
    if (counted && count >= 0 && (count == 0 || regions.count() > 0))
        return true;
    // An absent value is not worth a log line; a damaged one is.
    if (!text.isEmpty())
        logMessage(
            QStringLiteral("Bokeh: unreadable focus regions \"%1\"; using the default region").arg(text.left(80)));
    regions.clear();
    regions.add(1, false);
    return false;
}

FocusRegion focusRegionOf(const SingleRegion& region)
{
    FocusRegion f;
    f.type = region.type();
    f.invert = region.inverted;
    f.opacity = region.opacity;
    const QPointF c = region.centre();
    f.centreX = c.x();
    f.centreY = c.y();
    if (const auto* r = dynamic_cast<const RadialRegion*>(&region)) {
        f.radiusX = r->radiusX;
        f.radiusY = r->radiusY;
        f.angle = r->angle;
        f.feather = r->feather;
    } else {
        f.type = 0;
    }
    return f;
}

FocusRegions focusRegionsOf(const MultipleRegions& regions)
{
    FocusRegions list;
    list.reserve(size_t(regions.count()));
    for (int i = 0; i < regions.count(); ++i)
        list.push_back(focusRegionOf(*regions.regionAt(i)));
    return list;
}

// ---- planes ------------------------------------------------------------------------------

void extractLinearPlanes(float gamma, const KSImageBuffer& image, bool hasAlpha, const BokehPlanes& planes)
{
    if (planes.empty() || image.bounds.IsEmpty())
        return;
    const PixelOrganization& org = image.organization;
    hasAlpha = hasAlpha && org.hasOpacity;
    const int firstColour = org.FirstColorIndex();
    const int alphaIndex = org.OpacityIndex();
    const bool alphaSlot = int(planes.size()) > org.colorChannels;
    const int colours = std::min<int>(org.colorChannels, int(planes.size()) - (alphaSlot ? 1 : 0));
    const IntRect& b = planes[0]->bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left; x < b.right; ++x) {
            const Vector2<int> p = image.bounds.ReflectInside(Vector2<int>(x, y));
            const unsigned char* pixel = image.PixelAddress(p.x, p.y);
            float alpha = 1.0f;
            if (hasAlpha)
                alpha = std::pow(std::max(0.0f, sampleAsFloat(image, pixel, alphaIndex)), gamma);
            if (alphaSlot)
                *planes.back()->SamplePtr(x, y) = alpha;
            for (int c = 0; c < colours; ++c)
                *planes[size_t(c)]->SamplePtr(x, y)
                    = std::pow(std::max(0.0f, sampleAsFloat(image, pixel, firstColour + c)), gamma) * alpha;
        }
    }
}

void copyPlaneOverlap(SingleChannelImage<float>& destination, const SingleChannelImage<float>& source)
{
    const IntRect r = destination.bounds.Intersection(source.bounds);
    if (r.IsEmpty())
        return;
    for (int y = r.top; y < r.bottom; ++y)
        std::copy(source.SamplePtr(r.left, y), source.SamplePtr(r.right, y), destination.SamplePtr(r.left, y));
}

void writeDepthDisplay(const SingleChannelImage<float>& depthMap, KSImageBuffer& tile)
{
    const IntRect r = tile.bounds.Intersection(depthMap.bounds);
    const PixelOrganization& org = tile.organization;
    const int first = org.FirstColorIndex(), alpha = org.OpacityIndex();
    const int colours = std::min(3, int(org.colorChannels));
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const float d = *depthMap.SamplePtr(x, y);
            const float clamped = std::min(1.0f, std::max(0.0f, d));
            unsigned char* px = tile.PixelAddress(x, y);
            if (tile.sampleBytes == 4) {
                float* s = reinterpret_cast<float*>(px);
                for (int c = 0; c < colours; ++c)
                    s[first + c] = d;
                if (org.hasOpacity)
                    s[alpha] = 1.0f;
            } else if (tile.sampleBytes == 2) {
                uint16_t* s = reinterpret_cast<uint16_t*>(px);
                for (int c = 0; c < colours; ++c)
                    s[first + c] = uint16_t(clamped * 32768.0f);
                if (org.hasOpacity)
                    s[alpha] = 32768;
            } else if (tile.sampleBytes == 1) {
                for (int c = 0; c < colours; ++c)
                    px[first + c] = uint8_t(clamped * 255.0f);
                if (org.hasOpacity)
                    px[alpha] = 255;
            }
        }
    }
}

// ---- stage -------------------------------------------------------------------------------

BlurRenderStage::BlurRenderStage(RenderPipeline* owner, int stageLayer)
    : RenderStage(owner, QStringLiteral("Bokeh"), stageLayer, true)
{
    parameterKeys += ParameterRegistry::groupMembers(paramKey("AllG"));
    parameterKeys += ParameterRegistry::groupMembers(paramKey("Bokh"));
    parameterKeys += ParameterRegistry::groupMembers(paramKey("Inty"));
}

BlurRenderStage::~BlurRenderStage() = default;

RenderTaskList BlurRenderStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect BlurRenderStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&,
                                                const RenderParameters& params, IntRect&)
{
    const int m = bokehMargin(params.parameters, params.outputBounds);
    return fourierWorkRect(outputRect, {m, m}).Expanded(16);
}

double BlurRenderStage::RelativeCost(const RenderParameters& params)
{
    return bokehRelativeCost(effectiveBokehAmount(params.parameters));
}

KSResult BlurRenderStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                  ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const MediaParams& p = params.parameters;
    if (!isBokehNeeded(p) || !params.input)
        return kKSResultSuccess;
    const IntRect full = params.outputBounds;
    try {
        const KSImageBuffer& input = *params.input;
        const int mode = displayMode(p);
        if (mode == 0) {
            params.output = std::make_shared<KSImageBuffer>(input.organization, params.stageOutputRect,
                                                            input.sampleBytes, input.isEmbeddedPreview);
        } else {
            // Without a request image the input's layout stands in for it.
            const PixelOrganization& org
                = params.destinationView ? params.destinationView->organization : input.organization;
            params.output = std::make_shared<KSImageBuffer>(org, params.stageOutputRect, 4, false);
        }
        sourceHasAlpha = params.sourceView ? params.sourceView->organization.hasOpacity : input.organization.hasOpacity;
        hasSelection = bool(params.auxiliaryImage);
        smoothBlendRadius = hasSelection ? float(EditParams::readInt(p, kSmoothBlend)) * 0.01f * 5.0f : 0.0f;
        selectionEdge = float(EditParams::readInt(p, kSelectionEdge)) * 0.01f;
        requireMemory(full.Area() * 4, "the depth map");
        depthMap = std::make_shared<SingleChannelImage<float>>(full);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("Bokeh: out of memory preparing the render"));
        depthMap.reset();
        return kKSResultOutOfMemory;
    }
    if (configuredRegions) {
        regions = *configuredRegions;
        motionCentre = focusRegionsCentre(regions, full);
    } else {
        MultipleRegions drawn;
        readBokehRegions(EditParams::readText(p, paramKey("BKre")), drawn);
        regions = focusRegionsOf(drawn);
        motionCentre = drawn.weightedCentre(full);
    }
    std::shared_ptr<ProgressUpdateSink> depthShared, blurShared;
    if (sink) {
        depthShared = std::make_shared<ProgressRange>(ProgressRange::Slice(*sink, 0.0, 0.1));
        blurShared = std::make_shared<ProgressRange>(ProgressRange::Slice(*sink, 0.1, 1.0));
    }
    tileCentroids.assign(size_t(std::max(params.tileCount, 1)), CentroidSums());
    blurLevels.clear();

    RenderTaskList depthTasks = makeDepthMapTasks(params.tileCount, &params, this);
    KSResult result = ProcessTasks(depthShared, cache, depthTasks);
    depthTasks.clear();
    if (result == kKSResultSuccess && displayMode(p) != int(PreviewDisplayParams::BokehFocusMask)) {
        // The levels depend on the whole map only, so every tile gets the same ones.
        const float r = bokehBlurRadius(p, full);
        if (r > 0.1f) {
            const float zoom = EditParams::readFloat(p, kZoom);
            const float a = float(effectiveBokehAmount(p));
            BokehKernel levelsKernel;
            levelsKernel.radius = r;
            levelsKernel.buildLevels(*depthMap, 1.0f + std::sqrt(bokehZoomScale(zoom)) * zoom * (a * 0.01f) * 0.01f);
            blurLevels = levelsKernel.levels;
        }
    }
    if (result == kKSResultSuccess) {
        RenderTaskList blurTasks = makeBlurTasks(params.tileCount, &params, *params.output, this);
        result = ProcessTasks(blurShared, cache, blurTasks);
    }
    regions.clear();
    return result;
}

RenderTaskList makeDepthMapTasks(int tileCount, RenderParameters* params, BlurRenderStage* stage)
{
    if (!stage->depthMap || stage->depthMap->bounds.IsEmpty())
        return {};
    const std::vector<IntRect> strips
        = stage->depthMap->bounds.DivideIntoHorizontalStrips(uint32_t(std::max(tileCount, 1)));
    return makeTileTasks<GenerateDepthMapRenderStageTask>(stage, params, *stage->depthMap, strips);
}

RenderTaskList makeBlurTasks(int tileCount, RenderParameters* params, const KSImageBuffer& output,
                             BlurRenderStage* stage)
{
    if (output.bounds.IsEmpty())
        return {};
    return makeTileTasks<BlurRenderStageTask>(stage, params, output,
                                              output.bounds.DivideIntoSquares(uint32_t(std::max(tileCount, 1))));
}

// ---- depth task --------------------------------------------------------------------------

void GenerateDepthMapRenderStageTask::Run()
{
    auto* s = static_cast<BlurRenderStage*>(stage);
    const MediaParams& p = parameters->parameters;
    AbortTester& abort = *parameters->abortTester;
    DummyProgressUpdateSink quiet;
    ProgressUpdateSink& sink = progressSink ? *progressSink : quiet;
    ProgressRange fill(&sink, 0.0, 0.8);
    sink.SetProgress(0.0);
    abort.CheckAbort();
    fill.SetProgress(0.0);
    SingleChannelImage<float> strip(*s->depthMap, tile->bounds);
    if (s->hasSelection && parameters->auxiliaryImage)
        selectionToMask(strip, *parameters->auxiliaryImage, invertSelection(p), s->selectionEdge);
    else
        strip.Fill(0.0f, strip.bounds);
    abort.CheckAbort();
    fill.SetProgress(0.5);
    applyFocusRegions(s->regions, strip, parameters->outputBounds);
    abort.CheckAbort();
    fill.SetProgress(1.0);
    abort.CheckAbort();
    CentroidSums sums;
    if (EditParams::readInt(p, kZoom) >= 1 && s->hasSelection) {
        const IntRect& b = strip.bounds;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                const float v = *strip.SamplePtr(x, y);
                sums.sx += float(x) * v;
                sums.sy += float(y) * v;
                sums.sw += v;
            }
    }
    if (tileIndex >= 0 && size_t(tileIndex) < s->tileCentroids.size())
        s->tileCentroids[size_t(tileIndex)] = sums;
    abort.CheckAbort();
    sink.SetProgress(1.0);
}

// ---- blur task ---------------------------------------------------------------------------

void BlurRenderStageTask::Run()
{
    auto* s = static_cast<BlurRenderStage*>(stage);
    const MediaParams& p = parameters->parameters;
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    const SingleChannelImage<float>& depth = *s->depthMap;
    if (displayMode(p) == int(PreviewDisplayParams::BokehFocusMask)) {
        writeDepthDisplay(depth, *tile);
        return;
    }
    DummyProgressUpdateSink quiet;
    ProgressUpdateSink& sink = progressSink ? *progressSink : quiet;
    const float grain = float(EditParams::readInt(p, kGrain)) * 0.01f;
    const double x = EditParams::readInt(p, kGrain) > 0 ? 0.9 : 1.0;
    ProgressRange rangeB(&sink, 0.05, x), rangeC(&sink, x, 1.0);
    sink.SetProgress(0.0);

    const KSImageBuffer& input = *parameters->input;
    const IntRect full = parameters->outputBounds;
    const float r = bokehBlurRadius(p, full);
    const int m = bokehMargin(p, full);
    const IntRect tileRect = tile->bounds;
    const int64_t workW = int64_t(tileRect.Width()) + 2 * int64_t(m) + 15;
    const int64_t workH = int64_t(tileRect.Height()) + 2 * int64_t(m) + 15;
    const int inputPlanes = input.organization.channelCount;
    const int outputPlanes = tile->organization.channelCount;
    requireMemory(workW * workH * 4 * (inputPlanes + 1) + tileRect.Area() * 4 * (outputPlanes + 4), "the blur planes");
    const IntRect work = fourierWorkRect(tileRect, {m, m});
    BokehPlanes inputs, outputs;
    for (int i = 0; i < inputPlanes; ++i)
        inputs.push_back(std::make_shared<SingleChannelImage<float>>(work));
    for (int i = 0; i < outputPlanes; ++i) {
        outputs.push_back(std::make_shared<SingleChannelImage<float>>(tileRect));
        outputs.back()->Fill(0.0f, tileRect);
    }
    const float gamma = imageGamma(input.organization);
    sink.SetProgress(0.005);
    extractLinearPlanes(gamma, input, s->sourceHasAlpha, inputs);
    sink.SetProgress(0.045);
    abort.CheckAbort();
    const int threshold = EditParams::readInt(p, kThreshold);
    const int boost = EditParams::readInt(p, kBoost);
    const int twist = EditParams::readInt(p, kTwist);
    sink.SetProgress(0.05);
    const PixelOrganization& request
        = parameters->destinationView ? parameters->destinationView->organization : input.organization;

    if (r <= 0.1f) {
        const int n = request.channelCount;
        const size_t count = std::min({size_t(std::max(n, 0)), inputs.size(), outputs.size()});
        for (size_t i = 0; i < count; ++i) {
            copyPlaneOverlap(*outputs[i], *inputs[i]);
            ProgressRange::Slice(rangeB, 0.05, 1.0).SetProgress(double(i + 1) / double(n));
            abort.CheckAbort();
        }
    } else {
        rangeB.SetProgress(0.0);
        if (threshold > 0 && boost > 0) {
            // Only the colour planes: alpha is no light to brighten.
            const BokehPlanes colours(inputs.begin(),
                                      inputs.begin() + std::min<int>(input.organization.colorChannels, inputPlanes));
            const float t = 1.0f - (float(threshold) / 100.0f) * (float(threshold) / 100.0f);
            const float k = 1.0f + 20.0f * (float(boost) / 100.0f) * (float(boost) / 100.0f);
            boostBokehHighlights(colours, colours, depth, false, t, 0.05f, k);
            abort.CheckAbort();
            rangeB.SetProgress(0.025);
        }
        BokehKernel kernel;
        kernel.clearLevels();
        makeBokehKernelFromParams(p, r, kernel);
        kernel.levels = s->blurLevels;
        rangeB.SetProgress(0.05);
        abort.CheckAbort();
        const float theta = float(twist) * 0.01f * 1.5707964f;
        if (!s->hasSelection) {
            const std::pair<float, float> centre = s->motionCentre;
            ProgressRange conv = ProgressRange::Slice(rangeB, 0.05, 1.0);
            convolveBokehLayers(inputs, outputs, kernel, depth, centre.first, centre.second, theta, conv, abort);
            abort.CheckAbort();
        } else {
            ProgressRange first = ProgressRange::Slice(rangeB, 0.05, 0.9);
            ProgressRange second = ProgressRange::Slice(rangeB, 0.9, 1.0);
            float sx = 0, sy = 0, sw = 0;
            for (const CentroidSums& c : s->tileCentroids) {
                sx += c.sx;
                sy += c.sy;
                sw += c.sw;
            }
            float cx, cy;
            if (sw > 1e-7f) {
                cx = sx / sw;
                cy = sy / sw;
            } else {
                cx = float(full.left + (full.right - 1 - full.left) * 0.5);
                cy = float(full.top + (full.bottom - 1 - full.top) * 0.5);
            }
            abort.CheckAbort();
            SingleChannelImage<float> weight(inputs[0]->bounds);
            convolveBokehWeighted(inputs, outputs, kernel, depth, weight, theta, cx, cy, first, abort);
            abort.CheckAbort();
            extractLinearPlanes(gamma, input, s->sourceHasAlpha, inputs);
            abort.CheckAbort();
            blendBokehResult(inputs, outputs, weight);
            abort.CheckAbort();
            if (s->smoothBlendRadius > 1e-7f) {
                SingleChannelImage<float> mask(tileRect);
                selectionToMask(mask, *parameters->auxiliaryImage, invertSelection(p), 0.0f);
                abort.CheckAbort();
                smoothSelectionEdge(outputs, outputs, mask, second, abort, s->smoothBlendRadius, gamma);
                abort.CheckAbort();
            }
        }
    }

    abort.CheckAbort();
    if (grain >= 0.01f) {
        const float size = bokehGrainSize(p, full);
        const float cell = std::max(1.0f, size);
        const float amplitude = grain * 0.2f * std::min(1.0f, size);
        const auto* owner = dynamic_cast<const StrovanRenderPipeline*>(s->pipeline);
        const FBMField field(owner ? owner->constructionMillisecond() : 0, false, 0, 0, true, cell, cell, amplitude,
                             1.0f);
        abort.CheckAbort();
        const IntRect g = outputs.empty() ? IntRect() : outputs[0]->bounds.Intersection(depth.bounds);
        const size_t k = std::min(outputs.size(), size_t(std::max(0, int(request.colorChannels))));
        const float inverseGamma = 1.0f / gamma;
        for (int y = g.top; y < g.bottom; ++y) {
            abort.CheckAbort();
            rangeC.SetProgress(g.Height() > 1 ? double(y - g.top) / double(g.bottom - 1 - g.top) : 1.0);
            for (int px = g.left; px < g.right; ++px) {
                const float b = (1.0f - *depth.SamplePtr(px, y)) * r;
                const float t = b < 0.0f ? 0.0f : (b >= cell * 0.5f ? 1.0f : b / (cell * 0.5f));
                const float v = t * field.valueAtPixel(px, y);
                for (size_t c = 0; c < k; ++c) {
                    float& o = *outputs[c]->SamplePtr(px, y);
                    o = std::pow(std::max(0.0f, std::pow(std::max(0.0f, o), inverseGamma) + v), gamma);
                }
            }
        }
        abort.CheckAbort();
    }
    writeBokehTile(outputs, s->sourceHasAlpha && tile->organization.hasOpacity, *tile);
}
