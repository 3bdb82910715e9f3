#include "GenFilter/filters/FilmColorFinish.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "GenFilter/filters/FilmMonoSteps.h"
#include "GenFilter/filters/FilmSpatialEffects.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSColorConversions.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/MultiScaleGaussianBlur.h"

using tonekernels::clamp01;

namespace {

constexpr ParamRange CGsh{paramKey("CGsh"), 25.0, -100.0, 100.0};
constexpr ParamRange CGmi{paramKey("CGmi"), 35.0, -100.0, 100.0};
constexpr ParamRange CGhi{paramKey("CGhi"), 10.0, -100.0, 100.0};
constexpr ParamRange CGgc{paramKey("CGgc"), 20.0, 0.0, 100.0};
constexpr ParamRange GrMi{paramKey("GrMi"), 0.5, 0.0, 2.0};
constexpr ParamRange GrHi{paramKey("GrHi"), 1.0, 0.0, 2.0};
constexpr ParamRange IRco{paramKey("IRco"), 0.0, -100.0, 100.0};

constexpr float kOffsetX[5] = {0.0f, 23.1f, 57.5f, 117.4f, 202.2f};
constexpr float kOffsetY[5] = {0.0f, 32.3f, 69.2f, 138.6f, 277.7f};

bool isPackedFloat(const KSImageBuffer& image)
{
    return image.data && image.sampleBytes == 4 && !image.organization.IsPlanar()
        && image.pixelStride == image.organization.channelCount;
}

void runTransform(const FilmTransform& transform, const float* in, float* out, int n, int channels)
{
    if (transform && transform->inputFormat() != 0)
        ColorManager::doTransform(*transform, in, out, n);
    else if (in != out)
        std::copy(in, in + ptrdiff_t(n) * channels, out);
}

// The curve through (0, 0), (0.5, b) and (1, 1), limited to [0, 1]; identity near b = 0.5.
struct ContrastCurve
{
    bool identity;
    float k = 0.0f;
    explicit ContrastCurve(float b) : identity(std::fabs(b - 0.5f) < 1e-5f)
    {
        if (!identity)
            k = 0.5f * b / (b - 0.5f);
    }
    float operator()(float v) const { return identity ? v : clamp01(k * (k - 1.0f) / (1.0f - v - k) + k); }
};

// A uniform value in [0, 1) from the seed and the position alone.
float hashedUnit(uint32_t seed, int x, int y)
{
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return float(h >> 8) * (1.0f / 16777216.0f);
}

} // namespace

void applyColorInfrared(const RenderParameters& params, ProgressUpdateSink& progress, const FilmTransform& toSrgb,
                        const FilmTransform& toWorking, const KSImageBuffer& infraredCopy, const KSImageBuffer& source,
                        KSImageBuffer& destination)
{
    const MediaParams& p = params.parameters;
    ProgressRange a = ProgressRange::Slice(progress, 0.0, 0.4), b = ProgressRange::Slice(progress, 0.4, 0.7),
                  c = ProgressRange::Slice(progress, 0.7, 1.0);
    const PixelOrganization& o = destination.organization;
    if (!isPackedFloat(source) || !isPackedFloat(destination) || !isPackedFloat(infraredCopy) || o.colorChannels != 3
        || o.FirstColorIndex() != 0 || source.organization.channelCount != o.channelCount
        || !(source.bounds.Intersection(destination.bounds) == destination.bounds))
        return;
    // The grey is read within the halation blur's reach of the destination.
    const float sigma = halationRadius(p, params.outputBounds);
    const int reach = sigma >= 0.01f ? MultiScaleGaussianBlur::requiredMargin(sigma) + 1 : 0;
    const IntRect greyRect = destination.bounds.Expanded(reach).Intersection(infraredCopy.bounds);
    if (!(greyRect.Intersection(destination.bounds) == destination.bounds))
        return;
    KSImageBuffer grey(PixelOrganization(ColorModelGray, 1, o.hasOpacity, kColorSpaceNone), greyRect, 4, false);
    const float strength = float(EditParams::readInt(p, IRco)) / 100.0f;
    convertToInfraredGray(params, a, toSrgb, infraredCopy, grey, 0.8f, 0.1f, 0.1f, 25.0f + 75.0f * strength);
    premultiplyAlpha(grey);
    DummyAbortTester never;
    AbortTester& abort = params.abortTester ? *params.abortTester : static_cast<AbortTester&>(never);
    blurImageChannels(grey, greyRect, 1, abort, b, sigma, sigma, 0.0, 1.0);
    unpremultiplyAlpha(grey);
    const ContrastCurve curve(0.5f + 0.2f * strength);

    static const char kFilters[2][6][5]
        = {{"CFr2", "CFy2", "CFg2", "CFc2", "CFb2", "CFm2"}, {"CFr3", "CFy3", "CFg3", "CFc3", "CFb3", "CFm3"}};
    static const double kDefaults[2][6] = {{0, 100, 100, 100, 0, 0}, {0, 0, 0, 100, 100, 100}};
    float block[2][6];
    for (int s = 0; s < 2; ++s)
        for (int h = 0; h < 6; ++h) {
            const ParamRange range{paramKey(kFilters[s][h]), kDefaults[s][h], 0.0, 100.0};
            block[s][h] = 1.0f - float(EditParams::readInt(p, range)) / 100.0f;
        }
    const IntRect& r = destination.bounds;
    const int channels = o.channelCount;
    for (int y = r.top; y < r.bottom; ++y) {
        abort.CheckAbort();
        c.SetProgress(double(y - r.top) / double(r.Height()));
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        if (o.hasOpacity && s != d)
            std::copy(s, s + ptrdiff_t(r.Width()) * channels, d);
        runTransform(toSrgb, s, d, r.Width(), channels);
        const float* g = reinterpret_cast<const float*>(grey.PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, g += grey.pixelStride) {
            float* px = d + ptrdiff_t(x) * channels;
            float V, hue[6];
            decomposeHue(px, V, hue[0], hue[1], hue[2], hue[3], hue[4], hue[5]);
            float strips[2];
            for (int k = 0; k < 2; ++k) {
                float v = V;
                for (int h = 0; h < 6; ++h)
                    v -= hue[h] * block[k][h];
                strips[k] = clamp01(v);
            }
            px[0] = curve(clamp01(g[0]));
            px[1] = strips[0];
            px[2] = strips[1];
        }
        runTransform(toWorking, d, d, r.Width(), channels);
    }
    progress.SetProgress(1.0);
}

void evaluateGradientNoise3(const GrainNoiseField& field, float px, float py, float out[3])
{
    const float fx0 = std::floor(px), fy0 = std::floor(py);
    const int ix = int(int64_t(fx0) & 0x7fffffff), iy = int(int64_t(fy0) & 0x7fffffff);
    const float fx = px - fx0, fy = py - fy0;
    const float u = smoothStep(fx), w = smoothStep(fy);
    auto corner = [&field](int cx, int cy) { return field.gradient[field.position[cx & 8191] ^ (cy & 8191)]; };
    const int g00 = corner(ix, iy), g10 = corner(ix + 1, iy), g01 = corner(ix, iy + 1), g11 = corner(ix + 1, iy + 1);
    for (int k = 0; k < 3; ++k) {
        auto term = [&field, k](int g, float dx, float dy) {
            return field.slopeX[g + k] * dx + field.slopeY[g + k] * dy + field.base[g + k];
        };
        out[k] = (1 - u) * (1 - w) * term(g00, fx, fy) + u * (1 - w) * term(g10, fx - 1, fy)
            + (1 - u) * w * term(g01, fx, fy - 1) + u * w * term(g11, fx - 1, fy - 1);
    }
}

void sampleGrainNoiseRow(const GrainNoiseField& field, int x0, int y, float* a, float* b, float* c, int n)
{
    for (int i = 0; i < n; ++i) {
        a[i] = b[i] = c[i] = 0.0f;
        const float bx = field.frequencyX * float(x0 + i), by = field.frequencyY * float(y);
        for (int j = 0; j < field.octaveCount; ++j) {
            const float scale = float(1 << j);
            float v[3];
            evaluateGradientNoise3(field, kOffsetX[j] + bx * scale, kOffsetY[j] + by * scale, v);
            a[i] += field.weights[j] * v[0];
            b[i] += field.weights[j] * v[1];
            c[i] += field.weights[j] * v[2];
        }
        const float l = field.amplitude;
        a[i] = std::clamp(a[i], -l, l);
        b[i] = std::clamp(b[i], -l, l);
        c[i] = std::clamp(c[i], -l, l);
    }
}

void applyColorGrain(const RenderParameters& render, int seedOffset, ProgressUpdateSink& progress,
                     const KSImageBuffer& source, KSImageBuffer& destination)
{
    const MediaParams& p = render.parameters;
    const PixelOrganization& o = destination.organization;
    const IntRect& r = destination.bounds;
    if (r.IsEmpty() || !isPackedFloat(source) || !isPackedFloat(destination) || o.colorChannels != 3
        || o.FirstColorIndex() != 0 || source.organization.channelCount != o.channelCount
        || !(source.bounds.Intersection(r) == r))
        return;
    float f = 1.0f;
    const float size = grainSize(p, f, fullResolutionRect(render), renderScaleOf(render));
    const float push = 0.2f * pushProcessingAmount(p);
    auto amplitude = [&](const ParamRange& range) {
        return f * grainStrength(p) * clamp01(float(EditParams::readDouble(p, range)) / 100.0f + push);
    };
    const float ampShadow = amplitude(CGsh), ampMid = amplitude(CGmi), ampHigh = amplitude(CGhi);
    const float cv = float(EditParams::readInt(p, CGgc)) / 100.0f;
    const float hf = 0.4f * cv, sf = 0.8f * cv;
    const float rough = grainRoughness(p);
    const float vf = 0.3f / ((0.3f * rough + 0.35f) * 2.0f);
    const ContrastCurve valueCurve(0.6f * rough + 0.2f);

    const uint32_t S = uint32_t(EditParams::readCode(p, paramKey("RndS"), 1)) + uint32_t(seedOffset);
    const int noiseSeed = int(S + 31u);
    auto field = std::make_unique<GrainNoiseField>();
    field->buildPermutation(noiseSeed);
    field->initialize(noiseSeed, 0, size, size, 1.0f, 0.5f, 1.0f);
    const uint32_t hueSeed = S + 101u;

    const float A = EditParams::readFloat(p, GrMi), B = EditParams::readFloat(p, GrHi);
    const int n = r.Width(), channels = o.channelCount;
    std::vector<float> na(static_cast<size_t>(n)), nb(static_cast<size_t>(n)), nc(static_cast<size_t>(n));
    for (int y = r.top; y < r.bottom; ++y) {
        if (render.abortTester)
            render.abortTester->CheckAbort();
        progress.SetProgress(double(y - r.top) / double(r.Height()));
        sampleGrainNoiseRow(*field, r.left, y, na.data(), nb.data(), nc.data(), n);
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int i = 0; i < n; ++i, s += channels, d += channels) {
            ColorTriplef rgb{clamp01(s[0]), clamp01(s[1]), clamp01(s[2])}, hsv;
            rgbToHsv(rgb, hsv);
            const float V = hsv.c2;
            float shadow, mid, high;
            if (V < A) {
                const float t = smoothStep(V / A);
                shadow = 1.0f - t;
                mid = t;
                high = 0.0f;
            } else {
                // With B at or below A the highlights take over at A.
                high = smoothRamp(V, A, B);
                shadow = 0.0f;
                mid = 1.0f - high;
            }
            const float G = ampShadow * shadow + ampMid * mid + ampHigh * high;
            float hue = hsv.c1 == 0.0f ? hashedUnit(hueSeed, r.left + i, y) : hsv.c0;
            hue += na[size_t(i)] * G * hf;
            hue -= std::floor(hue);
            if (!(hue < 1.0f))
                hue = 0.0f;
            const float sat = clamp01(hsv.c1 + nb[size_t(i)] * G * sf);
            const float c = nc[size_t(i)];
            const float shaped = c < 0.0f ? -valueCurve(-c) : (c > 0.0f ? valueCurve(c) : 0.0f);
            const float value = clamp01(V + G * vf * shaped);
            ColorTriplef grained{hue, sat, value}, out;
            hsvToRgb(grained, out);
            d[0] = out.c0;
            d[1] = out.c1;
            d[2] = out.c2;
            if (o.hasOpacity && channels > 3)
                d[3] = s[3];
        }
    }
    progress.SetProgress(1.0);
}
