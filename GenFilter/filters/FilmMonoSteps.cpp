#include "GenFilter/filters/FilmMonoSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/FilmLookPredicates.h"
#include "GenFilter/filters/FinishingParams.h"
#include "GenFilter/filters/HueSatLum.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/ToneCurve.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSColor.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

using tonekernels::clamp01;
using tonekernels::clampRange;

namespace {

constexpr ParamRange IRco{paramKey("IRco"), 0.0, -100.0, 100.0};

void checkAbort(const RenderParameters& params)
{
    if (params.abortTester)
        params.abortTester->CheckAbort();
}

bool isFloatImage(const KSImageBuffer& image)
{
    return image.data && image.sampleBytes == 4 && !image.organization.IsPlanar()
        && image.pixelStride == image.organization.channelCount;
}

// Runs a transform over n pixels of a packed float row; a missing transform copies (or, in
// place, leaves the row as it is).
void transformRow(const ColorTransform& transform, const float* in, float* out, int n, int channels)
{
    if (transform && transform->inputFormat() != 0) {
        ColorManager::doTransform(*transform, in, out, n);
        return;
    }
    if (in != out)
        std::copy(in, in + ptrdiff_t(n) * channels, out);
}

QString registryText(int key)
{
    return ParameterRegistry::defaultValue(key).toString();
}

// The infrared bias curve through (0, 0), (0.5, b) and (1, 1).
struct BiasCurve
{
    bool identity = true;
    float w = 0.0f, k = 0.0f;
    explicit BiasCurve(float b)
    {
        identity = std::fabs(b - 0.5f) < 1e-5f;
        if (!identity) {
            w = 0.5f * b / (b - 0.5f);
            k = (w - 1.0f) * w;
        }
    }
    float operator()(float x) const { return identity ? x : clamp01(k / (1.0f - x - w) + w); }
};

// Blue darkening and green brightening of the infrared contrast.
void infraredFactors(float h, float s, float ir, const BiasCurve& bias, float& g, float& t)
{
    t = 1.0f;
    g = 1.0f;
    if (h >= 0.4583f && h <= 0.75f) {
        const float x = (h - 0.4583f) / 0.2917f - 0.5f;
        const float u = bias(clamp01(1.0f - 4.0f * x * x));
        t = 1.0f - u * ir * bias(s);
    }
    if (h >= 0.15f && h <= 0.5f) {
        const float x = (h - 0.15f) / 0.35f - 0.5f;
        const float u = bias(clamp01(1.0f - 4.0f * x * x));
        g = 1.0f + u * 2.0f * ir * bias(s);
    }
}

// Hue (0..1), saturation and brightness of the clamped values.
void hsbOf(float r, float g, float b, float& h, float& s, float& br)
{
    r = clamp01(r);
    g = clamp01(g);
    b = clamp01(b);
    const float M = std::max({r, g, b}), m = std::min({r, g, b}), c = M - m;
    br = M;
    s = M > 1e-7f ? c / M : 0.0f;
    h = 0.0f;
    if (c > 1e-7f) {
        if (r == M)
            h = (g - b) / c;
        else if (g == M)
            h = (b - r) / c + 2.0f;
        else
            h = (r - g) / c + 4.0f;
        h /= 6.0f;
        if (h < 0.0f)
            h += 1.0f;
        if (h >= 1.0f)
            h = 0.0f;
    }
}

} // namespace

// ---- shared memory test ------------------------------------------------------------------

bool bufferLiesWithin(const KSImageBuffer& outer, const KSImageBuffer& view)
{
    if (!outer.data || !view.data || outer.bounds.IsEmpty() || view.bounds.IsEmpty())
        return false;
    auto extent = [](const KSImageBuffer& b, uintptr_t& lo, uintptr_t& hi) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(b.data);
        const uintptr_t last = reinterpret_cast<uintptr_t>(b.PixelAddress(b.bounds.right - 1, b.bounds.bottom - 1));
        lo = std::min(first, last);
        hi = std::max(first, last) + uintptr_t(std::max(b.pixelBytes, 0));
    };
    uintptr_t outerLo, outerHi, viewLo, viewHi;
    extent(outer, outerLo, outerHi);
    extent(view, viewLo, viewHi);
    return viewLo >= outerLo && viewHi <= outerHi;
}

// ---- colour filter -----------------------------------------------------------------------

void applyFilterColor(const float A[3], bool preserve, float v[3])
{
    if (!preserve) {
        for (int c = 0; c < 3; ++c)
            v[c] *= A[c];
        return;
    }
    float f[3];
    for (int c = 0; c < 3; ++c)
        f[c] = A[c] * v[c];
    const float m = std::min(std::max({f[0], f[1], f[2]}), 1.0f);
    const float w = m > 0.6666667f ? 1.0f / m : 1.5f;
    const float Yv = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
    const float Yf = 0.299f * f[0] + 0.587f * f[1] + 0.114f * f[2];
    const float F = Yv / std::max(Yf, 0.001f);
    if (F <= w) {
        for (int c = 0; c < 3; ++c)
            v[c] = clamp01(f[c] * F);
    } else if (Yv - Yf > 0.001f) {
        const float fraction = (1.0f - 1.0f / w) * Yv / (Yv - Yf);
        const float g = float(clampRange(float(1.0 - double(fraction)), 0.0f, 1.0f));
        for (int c = 0; c < 3; ++c) {
            const float x = A[c] * v[c] + g * (v[c] - A[c] * v[c]);
            v[c] = clamp01(x * w);
        }
    } else {
        for (int c = 0; c < 3; ++c)
            v[c] *= A[c];
    }
}

void applyFilterColorForBlackAndWhite(float density, const float A[3], bool preserve, float v[3])
{
    if (!preserve) {
        for (int c = 0; c < 3; ++c)
            v[c] *= A[c];
        return;
    }
    float f[3], p[3], q[3];
    for (int c = 0; c < 3; ++c) {
        f[c] = float(double(A[c]) * double(v[c]));
        p[c] = float((1.0 - double(A[c])) * double(v[c]));
    }
    const float mf = std::max({f[0], f[1], f[2]}), mp = std::max({p[0], p[1], p[2]});
    for (int c = 0; c < 3; ++c)
        q[c] = 1.0f - v[c] * mp;
    const double t = double(density) / 100.0;
    for (int c = 0; c < 3; ++c) {
        const float target = mf * clamp01(1.0f - (1.0f - v[c]) * (1.0f - q[c]));
        v[c] = float(double(v[c]) + t * double(target - v[c]));
    }
}

void applyColorProcessing(const RenderParameters& params, const ColorTransform& srgbToWorking,
                          ProgressUpdateSink& progress, const KSImageBuffer& source, KSImageBuffer& destination)
{
    const MediaParams& p = params.parameters;
    const bool colorMode = EditParams::readCode(p, FinishingParams::FiMO, FinishingParams::kColorFilmMode)
        == FinishingParams::kColorFilmMode;
    const int density = EditParams::readInt(p, FinishingParams::CFfd);
    const int warming = EditParams::readInt(p, FinishingParams::CFwa);

    KSColor warm, cool, filter;
    warm.fromString(registryText(paramKey("CFwc")));
    cool.fromString(registryText(paramKey("CFco")));
    filter.fromString(EditParams::readText(p, paramKey("CFfc")));
    float px[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    filter.getRgbF(px[0], px[1], px[2]);
    if (srgbToWorking && srgbToWorking->inputFormat() != 0) {
        float out[4] = {px[0], px[1], px[2], 1.0f};
        ColorManager::doTransform(*srgbToWorking, px, out, 1);
        std::copy(out, out + 3, px);
    }
    // The working-space filter colour is kept at 8 bits per channel.
    filter = KSColor(int(clamp01(px[0]) * 255.0f), int(clamp01(px[1]) * 255.0f), int(clamp01(px[2]) * 255.0f));
    const bool preserve = EditParams::readBool(p, paramKey("CFpb"), true);

    float A[3] = {1.0f, 1.0f, 1.0f}, B[3], C[3];
    (warming > 0 ? warm : cool).getRgbF(B[0], B[1], B[2]);
    filter.getRgbF(C[0], C[1], C[2]);
    double u = 1.0 - double(density) / 100.0;
    if (preserve && !colorMode)
        u = 0.0;
    u = std::clamp(u, 0.0, 1.0);
    for (int c = 0; c < 3; ++c)
        A[c] = float(A[c] * C[c] + (A[c] - A[c] * C[c]) * u);
    const float s = clamp01(1.0f - float(std::abs(warming)) / 100.0f);
    for (int c = 0; c < 3; ++c)
        A[c] = A[c] * B[c] + (A[c] - A[c] * B[c]) * s;

    const IntRect rect = destination.bounds;
    // Nothing to copy when the destination is the source or a view into the same rows.
    const bool shared = bufferLiesWithin(destination, source)
        || (source.bounds.Intersection(rect) == rect && source.rowBytes == destination.rowBytes
            && source.pixelBytes == destination.pixelBytes
            && source.PixelAddress(rect.left, rect.top) == destination.data);
    if (!isFloatImage(destination) || !isFloatImage(source) || destination.organization.colorChannels < 3)
        return;
    DummyAbortTester never;
    AbortTester& abort = params.abortTester ? *params.abortTester : static_cast<AbortTester&>(never);
    if (density == 0 && warming == 0) {
        if (colorMode) {
            applyHueSatLum(source, destination, p, progress, abort);
            return;
        }
        if (!shared)
            destination.CopyFrom(source.bounds, source);
        progress.SetProgress(1.0);
        return;
    }

    ProgressUpdateSink* parent = progress.TargetSink();
    const double lo = progress.MapProgress(0.0), mid = progress.MapProgress(0.5);
    const int first = destination.organization.FirstColorIndex();
    const int step = destination.pixelStride;
    for (int y = rect.top; y < rect.bottom; ++y) {
        checkAbort(params);
        if (parent)
            parent->SetProgress(lo + (mid - lo) * double(float(y - rect.top) / float(rect.Height())));
        if (!shared)
            destination.CopyFrom(IntRect(rect.left, y, rect.right, y + 1), source);
        float* v = reinterpret_cast<float*>(destination.PixelAddress(rect.left, y)) + first;
        for (int x = rect.left; x < rect.right; ++x, v += step) {
            if (colorMode)
                applyFilterColor(A, preserve, v);
            else
                applyFilterColorForBlackAndWhite(float(density), A, preserve, v);
        }
    }
    if (colorMode) {
        ProgressRange rest(parent, mid, progress.MapProgress(1.0));
        applyHueSatLum(destination, destination, p, rest, abort);
    }
}

// ---- grey conversion ---------------------------------------------------------------------

void convertToBlackAndWhite(const RenderParameters& params, ProgressUpdateSink& progress,
                            const ColorTransform& workingToSrgb, const ColorTransform& grayToWorking,
                            const KSImageBuffer& source, KSImageBuffer& destination)
{
    const MediaParams& p = params.parameters;
    ColorConverterValues z{};
    const int bwcc = paramKey("BWcc");
    parseColorConverter(
        EditParams::readBool(p, FinishingParams::CFen, true) ? EditParams::readText(p, bwcc) : registryText(bwcc), z);
    float k[6];
    for (int i = 0; i < 6; ++i)
        k[i] = 0.5f - float(z[size_t(i)]) / 100.0f;
    const float eo = float(z[6]) / 100.0f, ep = float(z[7]) / 100.0f;
    const int irPercent = EditParams::readBool(p, paramKey("IRen"), true)
        ? EditParams::readInt(p, IRco)
        : ParameterRegistry::defaultValue(IRco.key).toInt();
    const float ir = float(irPercent) / 100.0f;
    const BiasCurve bias(0.5f + ir / 10.0f);

    const IntRect r = destination.bounds.Intersection(source.bounds);
    if (r.IsEmpty())
        return;
    if (!isFloatImage(source) || !isFloatImage(destination) || source.organization.colorChannels != 3
        || source.organization.FirstColorIndex() != 0 || destination.organization.channelCount > 2)
        return;
    const int sc = source.organization.channelCount, dc = destination.organization.channelCount;
    const bool alpha = dc > 1;
    const int alphaIndex = source.organization.hasOpacity ? source.organization.OpacityIndex() : -1;
    std::vector<float> scratch(size_t(r.Width()) * size_t(sc), 1.0f);
    for (int y = r.top; y < r.bottom; ++y) {
        checkAbort(params);
        progress.SetProgress(double(y - r.top) / double(r.Height()));
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        if (alpha)
            std::copy(s, s + ptrdiff_t(r.Width()) * sc, scratch.data());
        transformRow(workingToSrgb, s, scratch.data(), r.Width(), sc);
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int i = 0; i < r.Width(); ++i) {
            const float* px = scratch.data() + ptrdiff_t(i) * sc;
            const float R = px[0], G = px[1], B = px[2];
            const float M = std::max({R, G, B}), mn = std::min({R, G, B}), C = M - mn;
            float t[6] = {0, 0, 0, 0, 0, 0};
            double q = 0.0;
            if (double(C) > 1e-7) {
                if (R == M)
                    q = (G - B) / C;
                else if (G == M)
                    q = (B - R) / C + 2.0f;
                else
                    q = (R - G) / C + 4.0f;
                q /= 6.0;
                if (q < 0.0)
                    q += 1.0;
            }
            if (q < 1.0 / 6.0) {
                t[0] = R - G;
                t[1] = G - B;
            } else if (q < 1.0 / 3.0) {
                t[1] = R - B;
                t[2] = G - R;
            } else if (q < 0.5) {
                t[2] = G - B;
                t[3] = B - R;
            } else if (q < 2.0 / 3.0) {
                t[3] = G - R;
                t[4] = B - G;
            } else if (q < 5.0 / 6.0) {
                t[4] = B - R;
                t[5] = R - G;
            } else {
                t[5] = B - G;
                t[0] = R - B;
            }
            float h, sat, br;
            hsbOf(R, G, B, h, sat, br);
            const float twelfth = 1.0f / 12.0f, twentyFourth = 1.0f / 24.0f;
            float o = 0.0f, pu = 0.0f;
            if (h > 0.9583333f || h < 0.125f) {
                const float hh = h > 0.9583333f ? h - 1.0f : h;
                o = (twelfth - std::fabs(hh - twentyFourth)) / twelfth * sat * br * 0.5f;
            }
            if (h > 0.7083334f && h < 0.875f)
                pu = (twelfth - std::fabs(h - 0.7916667f)) / twelfth * sat * br * 0.5f;
            float Y = M;
            for (int j = 0; j < 6; ++j)
                Y -= k[j] * t[j];
            Y += eo * o + ep * pu;
            float g = 1.0f, tf = 1.0f;
            if (ir != 0.0f)
                infraredFactors(h, sat, ir, bias, g, tf);
            d[ptrdiff_t(i) * dc] = clamp01(g * tf * Y);
            if (alpha)
                d[ptrdiff_t(i) * dc + 1] = alphaIndex >= 0 ? px[alphaIndex] : 1.0f;
        }
        transformRow(grayToWorking, d, d, r.Width(), dc);
    }
    progress.SetProgress(1.0);
}

void convertToInfraredGray(const RenderParameters& params, ProgressUpdateSink& progress,
                           const ColorTransform& workingToSrgb, const KSImageBuffer& source, KSImageBuffer& destination,
                           float wr, float wg, float wb, float infraredPercent)
{
    const IntRect r = destination.bounds.Intersection(source.bounds);
    if (r.IsEmpty() || !isFloatImage(source) || !isFloatImage(destination) || source.organization.colorChannels != 3
        || source.organization.FirstColorIndex() != 0 || destination.organization.channelCount > 2)
        return;
    const float ir = infraredPercent / 100.0f;
    const BiasCurve bias(0.5f + ir / 10.0f);
    const int sc = source.organization.channelCount, dc = destination.organization.channelCount;
    const bool alpha = dc > 1 && source.organization.hasOpacity;
    std::vector<float> scratch(size_t(r.Width()) * size_t(sc));
    for (int y = r.top; y < r.bottom; ++y) {
        checkAbort(params);
        progress.SetProgress(double(y - r.top) / double(r.Height()));
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        transformRow(workingToSrgb, s, scratch.data(), r.Width(), sc);
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int i = 0; i < r.Width(); ++i) {
            const float* px = scratch.data() + ptrdiff_t(i) * sc;
            float h, sat, br, g = 1.0f, t = 1.0f;
            hsbOf(px[0], px[1], px[2], h, sat, br);
            if (ir != 0.0f)
                infraredFactors(h, sat, ir, bias, g, t);
            d[ptrdiff_t(i) * dc] = clamp01(g * t * (wr * px[0] + wg * px[1] + wb * px[2]));
            if (alpha)
                d[ptrdiff_t(i) * dc + 1] = s[ptrdiff_t(i) * sc + 3];
        }
    }
}

// ---- tone curve and LUT ------------------------------------------------------------------

float evaluateToneCurve(const ToneCurve& curve, int channel, float x)
{
    if (channel < 0 || channel > 3 || !curve.channelIsActive(channel))
        return x; // a straight channel passes values exactly
    const ToneCurve::Channel& ch = curve.channels[size_t(channel)];
    const std::vector<ToneCurve::Point>& pts = ch.points;
    x = clamp01(x);
    float y = x;
    const size_t n = pts.size();
    if (n >= 2) {
        if (x <= pts.front().x) {
            y = pts.front().y;
        } else if (x >= pts.back().x) {
            y = pts.back().y;
        } else {
            // Monotone cubic Hermite: slopes from the secants, limited so that no overshoot
            // appears between points.
            size_t i = 0;
            while (i + 2 < n && x > pts[i + 1].x)
                ++i;
            auto secant = [&](size_t j) {
                const float dx = pts[j + 1].x - pts[j].x;
                return dx > 0.0f ? (pts[j + 1].y - pts[j].y) / dx : 0.0f;
            };
            auto slope = [&](size_t j) {
                if (j == 0)
                    return secant(0);
                if (j == n - 1)
                    return secant(n - 2);
                const float a = secant(j - 1), b = secant(j);
                return a * b <= 0.0f ? 0.0f : 2.0f / (1.0f / a + 1.0f / b);
            };
            const float h = pts[i + 1].x - pts[i].x;
            const float t = h > 0.0f ? (x - pts[i].x) / h : 0.0f;
            const float t2 = t * t, t3 = t2 * t;
            y = (2 * t3 - 3 * t2 + 1) * pts[i].y + (t3 - 2 * t2 + t) * h * slope(i) + (-2 * t3 + 3 * t2) * pts[i + 1].y
                + (t3 - t2) * h * slope(i + 1);
        }
    }
    y = clamp01(y);
    if (ch.midtones != 0.0f)
        y = std::pow(y, std::exp2(-clampRange(ch.midtones, -4.0f, 4.0f)));
    if (ch.contrast != 0.0f)
        y += clampRange(ch.contrast, -1.0f, 1.0f) * (smoothStep(y) - y);
    if (ch.shadows != 0.0f)
        y += clampRange(ch.shadows, -1.0f, 1.0f) * y * (1.0f - y) * (1.0f - y);
    if (ch.highlights != 0.0f)
        y += clampRange(ch.highlights, -1.0f, 1.0f) * y * y * (1.0f - y);
    return clamp01(y);
}

ToneCurve loadToneCurve(const MediaParams& params)
{
    ToneCurve curve = makeToneCurve(params);
    float& contrast = curve.channels[0].contrast;
    contrast = std::clamp(contrast + pushProcessingAmount(params), -1.0f, 1.0f);
    return curve;
}

bool buildBlackAndWhiteToneLut(const RenderParameters& params, ProgressUpdateSink& progress, KSImageBuffer& lut)
{
    const ToneCurve curve = loadToneCurve(params.parameters);
    if (!curve.isActive())
        return false;
    if (!isFloatImage(lut))
        return false;
    const IntRect& r = lut.bounds;
    for (int y = r.top; y < r.bottom; ++y) {
        checkAbort(params);
        float* v = reinterpret_cast<float*>(lut.PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x)
            v[ptrdiff_t(x) * lut.pixelStride] = evaluateToneCurve(curve, 0, v[ptrdiff_t(x) * lut.pixelStride]);
        progress.SetProgress(double(y - r.top + 1) / double(r.Height()));
    }
    return true;
}

void applyToneCurveLut(const KSImageBuffer& lut, KSImageBuffer& image, ProgressUpdateSink& progress)
{
    const IntRect& r = image.bounds;
    if (r.IsEmpty() || !isFloatImage(lut) || !isFloatImage(image))
        return;
    const int n = lut.bounds.Width();
    if (n < 1)
        return;
    std::vector<float> table(static_cast<size_t>(n));
    const float* l = reinterpret_cast<const float*>(lut.data);
    for (int i = 0; i < n; ++i)
        table[size_t(i)] = l[ptrdiff_t(i) * lut.pixelStride];
    const float last = float(n - 1);
    for (int y = r.top; y < r.bottom; ++y) {
        progress.SetProgress(double(y - r.top) / double(r.Height()));
        float* p = reinterpret_cast<float*>(image.PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x, p += image.pixelStride) {
            // Limited in float before the conversion: NaN goes to the low end, huge values to
            // the last entry, and the results match the unlimited formula elsewhere.
            const float s = clampRange(p[0] * last, -1.0f, last);
            const int g = int(s);
            const float lo = g < 0 ? table[0] : table[size_t(std::min(g, n - 1))];
            const float hi = g + 1 < 0 ? table[0] : table[size_t(std::min(g + 1, n - 1))];
            p[0] = lo + (hi - lo) * (s - float(g));
        }
    }
}

// ---- ink toning --------------------------------------------------------------------------

void inkToneKernel(const KSImageBuffer& gray, KSImageBuffer& color, const QString& ink1Text, const QString& ink2Text,
                   float s1, float s2, float p1, float p2)
{
    const IntRect r = gray.bounds.Intersection(color.bounds);
    if (r.IsEmpty() || !isFloatImage(gray) || !isFloatImage(color))
        return;
    KSColor ink1(252, 202, 0), ink2(0, 0, 60);
    ink1.fromString(ink1Text);
    ink2.fromString(ink2Text);
    float i1[3], i2[3];
    ink1.getRgbF(i1[0], i1[1], i1[2]);
    ink2.getRgbF(i2[0], i2[1], i2[2]);
    const int channels = std::min(color.organization.colorChannels, 3);
    const int first = color.organization.FirstColorIndex();
    const bool alpha = color.organization.hasOpacity && gray.organization.channelCount > 1;
    const int alphaIndex = color.organization.OpacityIndex();
    auto weight = [](float v, float p) {
        const float rise = smoothRamp(v, p - 0.5f, p);
        const float fall = p < 0.5f ? smoothRamp(v, p, 1.0f) : smoothRamp(v, p, p + 0.5f);
        return rise - fall;
    };
    const bool none = s1 == 0.0f && s2 == 0.0f;
    for (int y = r.top; y < r.bottom; ++y) {
        const float* g = reinterpret_cast<const float*>(gray.PixelAddress(r.left, y));
        float* c = reinterpret_cast<float*>(color.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, g += gray.pixelStride, c += color.pixelStride) {
            const float v = g[0];
            float* out = c + first;
            if (none) {
                for (int k = 0; k < channels; ++k)
                    out[k] = v;
                continue;
            }
            const float a1 = weight(v, p1) * s1;
            const float total = weight(v, p2) * s2 + a1;
            const float m = std::min(total, 1.0f);
            if (!(m >= 0.0001f)) {
                for (int k = 0; k < channels; ++k)
                    out[k] = v;
            } else {
                const float q = 0.8f * v, f = a1 / total;
                for (int k = 0; k < channels; ++k) {
                    const float mix1 = (1.0f - i1[k]) * q + i1[k];
                    const float mix2 = (1.0f - i2[k]) * q + i2[k];
                    out[k] = ((mix1 - mix2) * f + mix2 - v) * m + v;
                }
            }
            if (alpha)
                c[alphaIndex] = g[1];
        }
    }
}

void applyInkToning(const RenderParameters& params, KSImageBuffer& grayImage, KSImageBuffer& destination,
                    const ColorTransform& workingToSrgbGray, const ColorTransform& srgbToWorkingRgb, float s1, float s2)
{
    const MediaParams& p = params.parameters;
    const QString ink1 = EditParams::readText(p, paramKey("BW1c"));
    const QString ink2 = EditParams::readText(p, paramKey("BW2c"));
    const float p1 = float(EditParams::readCode(p, paramKey("BW1p"), 100)) / 100.0f;
    const float p2 = float(EditParams::readCode(p, paramKey("BW2p"), 15)) / 100.0f;
    const IntRect r = grayImage.bounds.Intersection(destination.bounds);
    if (!r.IsEmpty() && isFloatImage(grayImage) && isFloatImage(destination)) {
        for (int y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<float*>(grayImage.PixelAddress(r.left, y));
            transformRow(workingToSrgbGray, row, row, r.Width(), grayImage.organization.channelCount);
        }
        inkToneKernel(grayImage, destination, ink1, ink2, s1, s2, p1, p2);
        for (int y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
            transformRow(srgbToWorkingRgb, row, row, r.Width(), destination.organization.channelCount);
        }
    }
    checkAbort(params);
}

void makeBlackAndWhiteToningGradient(int position1, int position2, int strength1, int strength2, const QString& ink1,
                                     const QString& ink2, int n, unsigned char* out)
{
    if (n < 1 || !out)
        return;
    KSImageBuffer gray(PixelOrganization(ColorModelGray, 1, false, 9999), IntRect(0, 0, n, 1), 4, false);
    KSImageBuffer color(PixelOrganization(ColorModelRGB, 3, false, 9999), IntRect(0, 0, n, 1), 4, false);
    auto* g = reinterpret_cast<float*>(gray.data);
    for (int i = 0; i < n; ++i)
        g[i] = n > 1 ? float(i) / float(n - 1) : 0.0f;
    inkToneKernel(gray, color, ink1, ink2, float(strength1) / 100.0f, float(strength2) / 100.0f,
                  float(position1) / 100.0f, float(position2) / 100.0f);
    const auto* c = reinterpret_cast<const float*>(color.data);
    for (int i = 0; i < 3 * n; ++i)
        out[i] = static_cast<unsigned char>(int(clamp01(c[i]) * 255.0f));
}
