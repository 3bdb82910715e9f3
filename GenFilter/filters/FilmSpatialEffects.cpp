#include "GenFilter/filters/FilmSpatialEffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "GenFilter/filters/FinishingParams.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/MultiScaleGaussianBlur.h"

using tonekernels::clamp01;

namespace {

// Radii scale buffers and loops: the ranges bound them.
constexpr ParamRange CFbr{paramKey("CFbr"), 5.0, 0.0, 100.0};
constexpr ParamRange CFsr{paramKey("CFsr"), 25.0, 0.0, 100.0};
constexpr ParamRange CFst{paramKey("CFst"), 0.0, 0.0, 100.0};
constexpr ParamRange CFlb{paramKey("CFlb"), 0.0, -100.0, 100.0};
constexpr ParamRange IRhg{paramKey("IRhg"), 20.0, 0.0, 100.0};

constexpr float kMinFocusSigma = 0.35f;
constexpr float kMinSharpenSigma = 0.4f;

bool focusOn(const MediaParams& p)
{
    return EditParams::readBool(p, FinishingParams::FOen, true);
}

bool halationOn(const MediaParams& p)
{
    return EditParams::readInt(p, FinishingParams::IRho) > 0 && EditParams::readBool(p, paramKey("IRen"), true);
}

bool sharpenOn(const MediaParams& p)
{
    return focusOn(p) && EditParams::readDouble(p, FinishingParams::CFsa) > 0.001;
}

bool isFloatImage(const KSImageBuffer& image)
{
    return image.data && image.sampleBytes == 4 && !image.organization.IsPlanar()
        && image.pixelStride == image.organization.channelCount;
}

std::shared_ptr<KSImageBuffer> floatCopy(const KSImageBuffer& image)
{
    auto copy = std::make_shared<KSImageBuffer>(image.organization, image.bounds, 4, false);
    copy->CopyFrom(image.bounds, image);
    return copy;
}

int colorCount(const PixelOrganization& o)
{
    return o.colorModel == ColorModelRGB ? 3 : 1;
}

// Runs f(sample) on every colour sample of every pixel (alpha excluded).
template <typename F> void forColorSamples(KSImageBuffer& image, F f)
{
    const int first = image.organization.FirstColorIndex(), n = colorCount(image.organization);
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y) {
        float* p = reinterpret_cast<float*>(image.PixelAddress(r.left, y)) + first;
        for (int x = r.left; x < r.right; ++x, p += image.pixelStride)
            for (int c = 0; c < n; ++c)
                f(p[c]);
    }
}

} // namespace

// ---- radii -------------------------------------------------------------------------------

float focusBlurRadius(const MediaParams& params, const IntRect& fullImage)
{
    if (!focusOn(params) || !(focusBlurAmount(params) > 0.0f))
        return 0.0f;
    const float d = std::clamp(
        float((4.0 / 9.0) / (1.0 - EditParams::readDouble(params, CFbr) / 100.0 + 1.0 / 3.0) - 1.0 / 3.0), 0.0f, 1.0f);
    const float base = float(fullImage.Width() + fullImage.Height()) / 2.0f * d * 0.05f;
    float fraction = 1.0f;
    const float g = 0.4f * grainSize(params, fraction, fullImage, 1.0);
    return g + (base - g) * float(EditParams::readInt(params, FinishingParams::CFbo)) / 100.0f;
}

float sharpenRadius(const MediaParams& params, const IntRect& fullImage)
{
    if (!(EditParams::readDouble(params, FinishingParams::CFsa) > 0.0))
        return 0.0f;
    return float(double(fullImage.Width() + fullImage.Height()) * 0.5
                 * (EditParams::readDouble(params, CFsr) * 0.01 * 0.0025));
}

float halationRadius(const MediaParams& params, const IntRect& fullImage)
{
    if (EditParams::readInt(params, FinishingParams::IRho) < 1)
        return 0.0f;
    return std::max(1.0f,
                    float(double(fullImage.Width() + fullImage.Height()) * 0.5
                          * (EditParams::readDouble(params, IRhg) * 0.01 * 0.02)));
}

int halationMargin(const RenderParameters& params)
{
    return int(halationRadius(params.parameters, params.outputBounds) * 3.0f + 0.5f);
}

float focusBlurSigma(const MediaParams& params, const IntRect& fullImage)
{
    if (!focusOn(params) || !(focusBlurAmount(params) > 0.0f))
        return 0.0f;
    return std::max(focusBlurRadius(params, fullImage), kMinFocusSigma);
}

float sharpenSigma(const MediaParams& params, const IntRect& fullImage)
{
    return sharpenOn(params) ? std::max(sharpenRadius(params, fullImage), kMinSharpenSigma) : 0.0f;
}

float halationSigma(const MediaParams& params, const IntRect& fullImage)
{
    return halationOn(params) ? halationRadius(params, fullImage) : 0.0f;
}

int spatialEffectsMargin(const MediaParams& params, const IntRect& fullImage)
{
    // One pixel more per blur than its reach, as the other tile blurs keep.
    int m = 0;
    for (float sigma :
         {halationSigma(params, fullImage), focusBlurSigma(params, fullImage), sharpenSigma(params, fullImage)})
        if (sigma >= 0.01f)
            m += MultiScaleGaussianBlur::requiredMargin(sigma) + 1;
    return m;
}

// ---- alpha -------------------------------------------------------------------------------

namespace {

template <typename F> void forAlphaPixels(KSImageBuffer& image, F f)
{
    const PixelOrganization& o = image.organization;
    if (!o.hasOpacity || !isFloatImage(image))
        return;
    const int first = o.FirstColorIndex(), n = colorCount(o), a = o.OpacityIndex();
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y) {
        float* p = reinterpret_cast<float*>(image.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, p += image.pixelStride)
            f(p + first, n, p[a]);
    }
}

} // namespace

void premultiplyAlpha(KSImageBuffer& image)
{
    forAlphaPixels(image, [](float* c, int n, float a) {
        for (int i = 0; i < n; ++i)
            c[i] *= a;
    });
}

void unpremultiplyAlpha(KSImageBuffer& image)
{
    forAlphaPixels(image, [](float* c, int n, float a) {
        if (a > 0.0f)
            for (int i = 0; i < n; ++i)
                c[i] /= a;
    });
}

// ---- blur and halation -------------------------------------------------------------------

void blurImageChannels(KSImageBuffer& image, const IntRect& rect, int mode, AbortTester& abort,
                       ProgressUpdateSink& progress, float sigmaX, float sigmaY, double from, double to)
{
    if (!(sigmaX >= 0.01f) && !(sigmaY >= 0.01f))
        return;
    if (!isFloatImage(image) || image.bounds.IsEmpty())
        return;
    MultiScaleGaussianBlur blur;
    blur.configure(rect.Intersection(image.bounds), mode, sigmaX, sigmaY);
    const IntRect& r = image.bounds;
    const int channels = image.organization.channelCount;
    SingleChannelImage<float> plane(r);
    for (int c = 0; c < channels; ++c) {
        for (int y = r.top; y < r.bottom; ++y) {
            const float* s = reinterpret_cast<const float*>(image.PixelAddress(r.left, y)) + c;
            float* d = plane.SamplePtr(r.left, y);
            for (int x = 0; x < r.Width(); ++x)
                d[x] = s[ptrdiff_t(x) * channels];
        }
        blur.apply(plane, abort, progress, from, to);
        for (int y = r.top; y < r.bottom; ++y) {
            float* s = reinterpret_cast<float*>(image.PixelAddress(r.left, y)) + c;
            const float* d = plane.SamplePtr(r.left, y);
            for (int x = 0; x < r.Width(); ++x)
                s[ptrdiff_t(x) * channels] = d[x];
        }
    }
    blur.reset();
}

void applyHalation(const RenderParameters& render, ProgressUpdateSink& progress, KSImageBuffer& image)
{
    const MediaParams& params = render.parameters;
    if (!halationOn(params) || !isFloatImage(image)) {
        progress.SetProgress(1.0);
        return;
    }
    auto glow = floatCopy(image);
    const float c = float(0.7 - EditParams::readDouble(params, IRhg) * 0.01 * 0.49999999999999994);
    forColorSamples(*glow, [c](float& s) { s = smoothRamp(s, c, 1.0f); });
    DummyAbortTester never;
    AbortTester& abort = render.abortTester ? *render.abortTester : static_cast<AbortTester&>(never);
    abort.CheckAbort();
    const float sigma = halationRadius(params, render.outputBounds);
    blurImageChannels(*glow, glow->bounds, 1, abort, progress, sigma, sigma, 0.0, 1.0);
    const float opacity = float(EditParams::readInt(params, FinishingParams::IRho)) * 0.01f;
    const int first = image.organization.FirstColorIndex(), n = colorCount(image.organization);
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y) {
        float* p = reinterpret_cast<float*>(image.PixelAddress(r.left, y)) + first;
        const float* g = reinterpret_cast<const float*>(glow->PixelAddress(r.left, y)) + first;
        for (int x = r.left; x < r.right; ++x, p += image.pixelStride, g += glow->pixelStride)
            for (int k = 0; k < n; ++k) {
                const float w = clamp01(g[k] * opacity);
                p[k] = p[k] + (1.0f - p[k]) * w;
            }
    }
    abort.CheckAbort();
    progress.SetProgress(1.0);
}

// ---- the spatial routine -----------------------------------------------------------------

void applySpatialFilmEffects(const RenderParameters& render, ProgressUpdateSink& progress, const KSImageBuffer& source,
                             KSImageBuffer& destination, int colorFlag)
{
    const MediaParams& params = render.parameters;
    const IntRect& full = render.outputBounds;
    DummyAbortTester never;
    AbortTester& abort = render.abortTester ? *render.abortTester : static_cast<AbortTester&>(never);
    ProgressRange rangeA = ProgressRange::Slice(progress, 0.0, 0.5);
    ProgressRange rangeB = ProgressRange::Slice(progress, 0.5, 1.0);
    if (!isFloatImage(source) || !isFloatImage(destination)
        || source.organization.channelCount != destination.organization.channelCount)
        return;

    const int m = spatialEffectsMargin(params, full);
    const IntRect workRect = destination.bounds.Expanded(m).Intersection(source.bounds);
    if (workRect.IsEmpty())
        return;
    KSImageBuffer work(destination.organization, workRect, 4, false);
    work.CopyFrom(workRect, source);
    premultiplyAlpha(work);
    applyHalation(render, rangeA, work);

    const int first = work.organization.FirstColorIndex(), n = colorCount(work.organization);
    const int channels = work.organization.channelCount;
    const float amount = focusBlurAmount(params);
    if (focusOn(params) && amount > 0.0f) {
        auto blurred = floatCopy(work);
        const float sigma = focusBlurSigma(params, full);
        blurImageChannels(*blurred, workRect, 1, abort, rangeA, sigma, sigma, 0.0, 1.0);
        const float w = float(EditParams::readInt(params, CFlb)) * 0.01f;
        const float cx = float(full.left + full.right) * 0.5f, cy = float(full.top + full.bottom) * 0.5f;
        const float d = float(full.Width() + full.Height()) * 0.25f;
        const float o = w * 0.5f - 0.1f;
        const float k = 0.55f * w + 0.05f;
        const bool identity = std::fabs(0.5f - k) < 0.00001f;
        const float H = identity ? 0.0f : (1.0f - k) * 0.5f / (0.5f - k);
        const float I = (H - 1.0f) * H;
        for (int y = workRect.top; y < workRect.bottom; ++y) {
            float* p = reinterpret_cast<float*>(work.PixelAddress(workRect.left, y));
            const float* b = reinterpret_cast<const float*>(blurred->PixelAddress(workRect.left, y));
            for (int x = workRect.left; x < workRect.right; ++x, p += channels, b += channels) {
                float weight = amount;
                if (w != 0.0f && d > 0.0f) {
                    const float dx = (float(x) - cx) / d, dy = (float(y) - cy) / d;
                    const float r = clamp01(std::sqrt(dx * dx + dy * dy) * 1.4142135f - o);
                    weight = identity ? r * amount : clamp01(I / (1.0f - r - H) + H) * amount;
                }
                for (int c = 0; c < channels; ++c)
                    p[c] = p[c] + (b[c] - p[c]) * weight;
            }
        }
        abort.CheckAbort();
    }

    if (sharpenOn(params)) {
        auto original = floatCopy(work);
        const float sigma = sharpenSigma(params, full);
        blurImageChannels(work, workRect, 1, abort, rangeB, sigma, sigma, 0.0, 0.5);
        const float k = float(EditParams::readDouble(params, FinishingParams::CFsa)) * 0.01f * 5.0f;
        const float t = float(EditParams::readDouble(params, CFst)) * 0.01f;
        constexpr float e0 = 0.19607843137254902f, span = 0.39215686274509803f;
        auto soft = [&](float e) { return e < -e0 ? 0.0f : (e > e0 ? 1.0f : smoothStep((e + e0) / span)); };
        const bool luminance = colorFlag == 1 && EditParams::readBool(params, paramKey("CFsl"), true);
        const IntRect r = destination.bounds.Intersection(workRect);
        for (int y = r.top; y < r.bottom; ++y) {
            rangeB.SetProgress(0.5 + 0.5 * double(y - r.top) / double(std::max(1, r.Height())));
            const float* ov = reinterpret_cast<const float*>(original->PixelAddress(r.left, y));
            float* bv = reinterpret_cast<float*>(work.PixelAddress(r.left, y));
            for (int x = r.left; x < r.right; ++x, ov += channels, bv += channels) {
                if (luminance) {
                    const float L = pixelLuminance(work.organization, ov);
                    const float Lb = pixelLuminance(work.organization, bv);
                    const float dl = L - Lb;
                    const float L2 = L + soft(std::fabs(dl) - t) * ((dl * k + L) - L);
                    scalePixelBrightness(work.organization, ov, bv, L > 0.0f ? L2 / L : 1.0f);
                    for (int c = 0; c < channels; ++c)
                        if (c < first || c >= first + n)
                            bv[c] = ov[c];
                } else {
                    for (int c = 0; c < channels; ++c) {
                        if (c < first || c >= first + n) {
                            bv[c] = ov[c];
                            continue;
                        }
                        const float dd = ov[c] - bv[c];
                        bv[c] = ov[c] + soft(std::fabs(dd) - t) * ((k * dd + ov[c]) - ov[c]);
                    }
                }
            }
        }
    }
    destination.CopyFrom(destination.bounds, work);
    unpremultiplyAlpha(destination);
    abort.CheckAbort();
    progress.SetProgress(1.0);
}

// ---- pixel helpers -----------------------------------------------------------------------

float decomposeHue(const float rgb[3], float& value, float& red, float& yellow, float& green, float& cyan, float& blue,
                   float& magenta)
{
    const float R = rgb[0], G = rgb[1], B = rgb[2];
    value = std::max({R, G, B});
    const float C = value - std::min({R, G, B});
    float h = 0.0f;
    if (C > 1e-7f) {
        if (R == value)
            h = (G - B) / C;
        else if (G == value)
            h = (B - R) / C + 2.0f;
        else
            h = (R - G) / C + 4.0f;
        h /= 6.0f;
        if (h < 0.0f)
            h += 1.0f;
    }
    red = yellow = green = cyan = blue = magenta = 0.0f;
    if (!(C > 1e-7f))
        return 0.0f;
    if (h < 1.0f / 6.0f) {
        red = R - G;
        yellow = G - B;
        return yellow;
    }
    if (h < 1.0f / 3.0f) {
        green = G - R;
        yellow = R - B;
        return yellow;
    }
    if (h < 0.5f) {
        green = G - B;
        cyan = B - R;
        return cyan;
    }
    if (h < 2.0f / 3.0f) {
        blue = B - G;
        cyan = G - R;
        return cyan;
    }
    if (h < 5.0f / 6.0f) {
        blue = B - R;
        magenta = R - G;
        return magenta;
    }
    red = R - B;
    magenta = B - G;
    return magenta;
}

float pixelLuminance(const PixelOrganization& o, const float* pixel)
{
    const float* c = pixel + o.FirstColorIndex();
    switch (o.colorModel) {
    case ColorModelRGB: return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    case ColorModelHSB: return c[2];
    case ColorModelCMYK: return (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) * c[3];
    case ColorModelLab: return c[0];
    case ColorModelGray:
    case ColorModelDuotone: return c[0];
    default: return 0.0f;
    }
}

void scalePixelBrightness(const PixelOrganization& o, const float* source, float* destination, float f)
{
    const int first = o.FirstColorIndex();
    const float* s = source + first;
    float* d = destination + first;
    switch (o.colorModel) {
    case ColorModelRGB:
        for (int i = 0; i < 3; ++i)
            d[i] = s[i] * f;
        break;
    case ColorModelHSB: d[2] = s[2] * f; break;
    case ColorModelCMYK:
        for (int i = 0; i < 4; ++i)
            d[i] = s[i] * f;
        break;
    case ColorModelLab: d[0] = s[0] * f; break;
    default: break;
    }
}
