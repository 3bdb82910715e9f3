#include "GenFilter/filters/ToneGainKernels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImageBuffer.h"

using namespace tonekernels;

float linearToneEncoding(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    if (x < 0.196078f)
        return ((x * 14.841116f) * x + x) + ((x * (-46.038178f)) * x) * x;
    return ((x * 2.87626f - 0.0430912f) + (x * (-2.829453f)) * x) + ((x * 0.996283f) * x) * x;
}

float lookupGain(const float* table, int n, float t)
{
    if (n <= 0)
        return 1.0f;
    const float last = float(n - 1);
    float w = t * last;
    if (!(w > 0.0f)) // NaN reads the first entry
        w = 0.0f;
    if (w > last)
        w = last;
    // w lies in 0..last here, so truncation is floor and the next index is the ceiling:
    // the same indices as floorf/ceilf without a library call per lookup.
    const int i0 = int(w);
    if (float(i0) == w)
        return table[i0];
    const int i1 = i0 + 1;
    return table[i0] * (float(i1) - w) + table[i1] * (w - float(i0));
}

namespace {

// Non-finite values count as 0; then limited to 0..2.
inline float sanitiseInput(float v)
{
    if (!std::isfinite(v))
        return 0.0f;
    return v < 0.0f ? 0.0f : (v > 2.0f ? 2.0f : v);
}

// One 16-bit code table read at an index position already inside 0..n-1.
inline float lookupCode(const int* curve, float w)
{
    const float f0 = floorf(w), f1 = ceilf(w);
    const int i0 = int(f0), i1 = int(f1);
    if (i0 == i1)
        return float(curve[i0]);
    return float(curve[i0]) * (float(i1) - w) + float(curve[i1]) * (w - float(i0));
}

// The amount blend: the gain that mixes the identity and C by g at input x.
inline float blendGain(float x, float c, float g)
{
    return ((1.0f - g) * x + g * c) / x;
}

// Rows of the exposure tables, read at m in 0..5.
inline float interpolateRow(const float* row, float m)
{
    const float f0 = floorf(m), f1 = ceilf(m);
    const int i0 = int(f0), i1 = int(f1);
    if (i0 == i1)
        return row[i0];
    return (f1 - m) * row[i0] + (m - f0) * row[i1];
}

inline float gridValue(int i, int n)
{
    return float(i) / float(n - 1);
}

void multiplyEvNegative(float* lower, float* upper, int n, float ev, float peakLevel, float range, bool linear)
{
    static const float whiteScaleLinear[6] = {1.0f, 1.0f, 0.9f, 0.3f, 0.13f, 0.064f};
    static const float whiteScaleStandard[6] = {1.0f, 1.0f, 0.57f, 0.26f, 0.11f, 0.04f};
    static const float toeSlope[6] = {1.0f, 0.76f, 0.5f, 0.42f, 0.32f, 0.3f};
    static const float toeExponent[6] = {1.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f};
    static const float shoulderExponent[6] = {1.0f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f};

    const float c = exp2f(ev);
    const float t = peakLevel < 0.95f ? 0.95f : std::min(1.05f, peakLevel);
    const float u = range < 1.0f ? 0.95f : (std::min(1.3f, range) - 1.0f) * 0.150000036f / 0.3f + 0.95f;
    const float* scale = linear ? whiteScaleLinear : whiteScaleStandard;
    float white[6];
    for (int k = 0; k < 6; ++k)
        white[k] = clampRange((scale[k] * t) * u, 0.0f, 1.0f);
    const float m = std::min(5.0f, std::fabs(ev));
    const float d = interpolateRow(white, m);

    float cg, p1, p2;
    if (linear) {
        cg = c;
        p1 = ev >= -1.0f ? 5.0f : (ev <= -2.0f ? 6.0f : 4.0f - ev);
        p2 = p1 - 1.0f;
    } else {
        cg = c * interpolateRow(toeSlope, m);
        p1 = interpolateRow(toeExponent, m);
        p2 = interpolateRow(shoulderExponent, m);
    }
    const float k = d - cg;
    const float y6 = powf(0.6f, p1) * k + cg * 0.6f;
    const float s6 = powf(0.6f, p1 - 1.0f) * (p1 * k) + cg;
    const float mm = (d - y6 - 0.4f * s6) / powf(0.4f, p2);
    const float s1 = powf(0.4f, p2 - 1.0f) * (p2 * mm) + s6;

    lower[0] *= 0.0f;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        const float y = x <= 0.6f ? powf(x, p1) * k + cg * x : powf(x - 0.6f, p2) * mm + (s6 * (x - 0.6f) + y6);
        lower[i] *= y / x;
    }
    for (int i = 0; i < n; ++i) {
        const float big = gridValue(i, n) + 1.0f;
        upper[i] *= ((big - 1.0f) * s1 + d) / big;
    }
}

// Positive highlights; the piecewise form takes the exponent's level unlimited.
void multiplyHighlightsPositive(float* lower, int n, float amount, float midLevel, float upperLevel, bool limitLevel)
{
    const float g = amount / 100.0f;
    float q = upperLevel - 0.1f;
    if (limitLevel)
        q = clampRange(q, 0.0f, 1.0f);
    const float p = powf(q / 0.7f, 0.3f);
    const float e = 3.2f - 2.0f * p;
    const float a1 = 1.1f * midLevel;
    const float a2 = (upperLevel - midLevel) * 1.2f + a1;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        float c;
        if (x >= 1.0f)
            c = 1.0f;
        else if (x <= midLevel)
            c = x * 1.1f;
        else if (x <= upperLevel)
            c = (x - midLevel) * 1.2f + a1;
        else {
            const float o = (x - upperLevel) / (1.0f - upperLevel);
            c = (1.0f - powf(1.0f - o, e)) * (1.0f - a2) + a2;
        }
        lower[i] *= blendGain(x, c, g);
    }
}

void multiplyShadowsNegative(float* lower, int n, float amount, float shadowLevel, float midLevel)
{
    const float g = amount / -100.0f;
    const float lm = midLevel * 0.8f + shadowLevel * 0.2f;
    const float ym = 0.8f * lm;
    const float e = ((lm - ym) * 2.5f / lm) / (1.0f - lm) + 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        const float c = x <= lm ? powf(x / lm, e) * (0.4f * lm) + x * 0.4f : (x - lm) * (1.0f - ym) / (1.0f - lm) + ym;
        lower[i] *= blendGain(x, c, g);
    }
}

// One interleaved float image, pixel by pixel: the first three samples as red, green, blue.
template <typename PixelFn> void forEachImagePixel(KSImageBuffer& image, PixelFn fn)
{
    if (image.sampleBytes != 4 || image.bounds.IsEmpty() || !image.data || image.organization.channelCount < 3)
        return;
    const ptrdiff_t plane = image.planeStride;
    const int width = image.bounds.right - image.bounds.left;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y) {
        float* p = reinterpret_cast<float*>(image.PixelAddress(image.bounds.left, y));
        for (int x = 0; x < width; ++x, p += image.pixelStride)
            fn(p[0], p[plane], p[2 * plane]);
    }
}

} // namespace

void ToneGainKernels::applyToneGainTables(const float* inR, const float* inG, const float* inB, float* outR,
                                          float* outG, float* outB, size_t count, const float* lower,
                                          const float* upper, int n)
{
    if (n <= 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        const float r = sanitiseInput(inR[i]), g = sanitiseInput(inG[i]), b = sanitiseInput(inB[i]);
        float o[3] = {r, g, b};
        for (float& v : o)
            v *= v <= 1.0f ? lookupGain(lower, n, v) : lookupGain(upper, n, v - 1.0f);
        applyHueRule(r, g, b, o[0], o[1], o[2]);
        recoverHighlights(o[0], o[1], o[2]);
        outR[i] = clamp01(o[0]);
        outG[i] = clamp01(o[1]);
        outB[i] = clamp01(o[2]);
    }
}

void ToneGainKernels::multiplyEvGainLinear(float* lower, float* upper, int n, float ev, float peakLevel, float range)
{
    if (n < 2 || std::isnan(ev)) // a NaN exposure would turn every gain into NaN
        return;
    if (ev < 0.0f) {
        multiplyEvNegative(lower, upper, n, ev, peakLevel, range, true);
        return;
    }
    const float k = exp2f(ev) * (ev * (-0.015f) + 0.975f);
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        lower[i] *= (1.0f - powf(1.0f - x, k)) / x;
    }
}

void ToneGainKernels::multiplyEvGainStandard(float* lower, float* upper, int n, float ev, float peakLevel, float range)
{
    static const float rateFast[6] = {1.0f, 1.6f, 1.75f, 1.8f, 1.85f, 1.9f};
    static const float rateSlow[6] = {1.0f, 0.9f, 0.875f, 0.85f, 0.825f, 0.8f};
    if (n < 2 || std::isnan(ev))
        return;
    if (ev < 0.0f) {
        multiplyEvNegative(lower, upper, n, ev, peakLevel, range, false);
        return;
    }
    const float c = exp2f(ev);
    const float m = std::min(5.0f, ev);
    const float k0 = c * interpolateRow(rateFast, m);
    const float k1 = interpolateRow(rateSlow, m) * c;
    const float norm = 1.0f - expf(-k1);
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        const float y = ((1.0f - expf(-(k1 * x))) / norm) * x + (1.0f - x) * (1.0f - expf(-(k0 * x)));
        lower[i] *= y / x;
    }
}

void ToneGainKernels::multiplyHighlights(float* lower, float* upper, int n, float amount, float brightLevel,
                                         float midLevel, float upperLevel)
{
    if (n < 2)
        return;
    if (amount > 0.0f) {
        multiplyHighlightsPositive(lower, n, amount, midLevel, upperLevel, true);
        return;
    }
    const float g = amount / -100.0f;
    float kn;
    if (brightLevel <= 0.9f)
        kn = 0.95f * brightLevel;
    else {
        const float v = (0.75f * brightLevel + 0.25f * upperLevel) * 0.93f;
        kn = v < 0.5f ? 0.5f : std::min(0.95f, v);
    }
    float mid, e5, e6;
    if (midLevel < 0.1f) {
        mid = 0.1f;
        e5 = 2.0f;
        e6 = 1.7f;
    } else if (midLevel <= 0.5f) {
        mid = midLevel;
        e5 = 2.0f;
        e6 = 1.7f - (midLevel - 0.1f);
    } else if (midLevel <= 0.7f) {
        mid = midLevel;
        e5 = 2.0f;
        e6 = (midLevel - 0.5f) * 0.7f / 0.2f + 1.3f;
    } else {
        mid = std::min(midLevel, 0.9f);
        e5 = (mid - 0.7f) * (-0.85f) / 0.2f + 2.0f;
        e6 = e5;
    }
    const float ma = (mid + upperLevel) * 0.5f;
    const float mb = (brightLevel + upperLevel) * 0.5f;
    const float z = clampRange(1.0f - ma / e5, 0.0f, 1.0f);
    const float y = 1.0f - powf(z, e6);
    const float s = powf(z, e6 - 1.0f) * (e6 / e5) * 0.7f;
    const float d = mb - ma;
    const float t = clampRange(upperLevel * 0.4f - 0.1f, 0.0f, 0.2f);
    const float yb = t + (d * s + y);
    const float sMid = std::fabs(d) >= 1e-8f ? (yb - y) / d : s;
    const float s2 = 0.8f * sMid;
    const float top = 1.0f - mb;
    const float q = (kn - yb) - top * s2;
    // With the bright and upper levels both at 1 the top piece is empty; keep its linear slope.
    const float s3 = top > 0.0f ? 7.0f * q / top + s2 : s2;
    // When the middle piece ends above the knee (q < 0, as in a mostly bright picture) the top
    // piece has to come back down to it, and its end slope, which the line above 1 continues,
    // can turn negative: a brighter input would come out darker. The mapping is held at the
    // highest value it has reached instead; a curve that keeps rising is left as it is.
    float highest = 0.0f;
    auto nonFallingGain = [g, &highest](float v, float c) {
        float mapped = (1.0f - g) * v + g * c;
        if (mapped < highest)
            mapped = highest;
        else
            highest = mapped;
        return mapped / v;
    };
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        float c;
        if (x <= ma)
            c = 1.0f - powf(clampRange(1.0f - x / e5, 0.0f, 1.0f), e6);
        else if (x <= mb)
            c = (x - ma) * sMid + y;
        else
            c = powf((x - mb) / top, 7.0f) * q + (s2 * (x - mb) + yb);
        lower[i] *= nonFallingGain(x, c);
    }
    for (int i = 0; i < n; ++i) {
        const float big = gridValue(i, n) + 1.0f;
        upper[i] *= nonFallingGain(big, (big - 1.0f) * s3 + kn);
    }
}

void ToneGainKernels::multiplyShadows(float* lower, float*, int n, float amount, float shadowLevel, float midLevel,
                                      float upperLevel)
{
    if (n < 2)
        return;
    if (amount <= 0.0f) {
        multiplyShadowsNegative(lower, n, amount, shadowLevel, midLevel);
        return;
    }
    const float g = amount / 100.0f;
    const float spread = 2.0f * (midLevel - shadowLevel) + (upperLevel - shadowLevel);
    const float factor = spread < 0.4f ? 0.7f : 1.0f + 0.75f * (std::min(0.8f, spread) - 0.8f);
    const float k = factor * (midLevel - shadowLevel) + shadowLevel;
    const float lifted = k < shadowLevel ? shadowLevel : std::min(2.0f * shadowLevel, k);
    // 0.333332986 is the single-precision value just below a third, 0.0464160368 is 0.0001
    // raised to it, so that the toe starts at 0.
    const float r = powf(shadowLevel + 0.0001f, 0.333332986f) - 0.0464160368f;
    const float f = lifted / r;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        const float c = x <= shadowLevel ? (powf(x + 0.0001f, 0.333332986f) - 0.0464160368f) * f
                                         : (x - shadowLevel) * (1.0f - lifted) / (1.0f - shadowLevel) + lifted;
        lower[i] *= blendGain(x, c, g);
    }
}

namespace {

float contrastCurvePositive(float x, float d, float e, float f)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    if (x <= d)
        return powf(x, 1.99999988f) * 0.8f * f + x * 0.2f;
    const float o = (x - d) / e;
    return (1.0f - powf(1.0f - o, 1.79999995f)) * e + d;
}

float contrastCurveNegative(float x, float d, float e, float f)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= d)
        return powf(x, 1.08888888f) * (-5.0f) * f + x * 6.0f;
    const float o = (x - d) / e;
    float t;
    if (o <= 0.0f)
        t = 0.0f;
    else if (o < 1.0f)
        t = (powf(o, 1.39999998f) + 1.0f - powf(1.0f - o, 0.714285731f)) * 0.5f;
    else
        t = (powf(o, 1.39999998f) + 1.0f + powf(o - 1.0f, 0.714285731f)) * 0.5f;
    return t * e + d;
}

} // namespace

void ToneGainKernels::multiplyContrast(float* lower, float* upper, int n, float amount, float pivot)
{
    if (n < 2)
        return;
    const float d = pivot;
    const float e = 1.0f - d;
    const bool positive = amount > 0.0f;
    const float g = positive ? amount / 100.0f : amount / -100.0f;
    // Exponents just short of 2 and -1 (positive side) and -4/45 (negative side), as single-precision constants.
    const float f = positive ? powf(d, -0.999999881f) : powf(d, -0.0888888836f);
    auto curve
        = [&](float x) { return positive ? contrastCurvePositive(x, d, e, f) : contrastCurveNegative(x, d, e, f); };
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        lower[i] *= ((1.0f - g) * x + curve(x) * g) / x;
    }
    for (int i = 0; i < n; ++i) {
        const float big = gridValue(i, n) + 1.0f;
        upper[i] *= ((1.0f - g) * big + curve(big) * g) / big;
    }
}

void ToneGainKernels::remapWhitesBlacks(float* lower, float* upper, int n, float whites, float blacks, float darkLevel,
                                        float brightOutput)
{
    if (n < 2)
        return;
    const float a = whites * 0.01f, b = blacks * 0.01f;
    const float q = std::min(1.0f, brightOutput);
    const float bl = std::max(0.0f, 0.05f * q + darkLevel);
    const float white = std::max(a, 0.0f) * (q * 0.5f - 1.0f) + 1.0f;
    const float black = std::min(white * 0.5f, std::max(-b, 0.0f) * bl);
    const float range = white - black;
    const float inverse = range > 0.000001f ? 1.0f / range : 1.0f;
    const float knee = 0.25f * range + black;
    const float e1 = 2.0f / (std::max(b, 0.0f) * 0.5f * 0.5f + 1.0f) - 1.0f;
    const float e2 = 2.0f / (1.0f - (std::min(a, 0.0f) + (1.0f - white)) * 0.5f) - 1.0f;
    const float p1 = powf(0.25f, e1 - 1.0f);
    const float p2 = powf(0.75f, e2 - 1.0f);
    auto remap = [&](float v) {
        if (v < black)
            return 0.0f;
        const float u = (v - black) * inverse;
        if (v < knee)
            return powf(u, 3.0f) * 16.0f * (1.0f - range) + powf(u, e1) / p1 * range;
        if (v > white)
            return 1.0f;
        return 1.0f - powf(1.0f - u, e2) / p2;
    };
    lower[0] = 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        lower[i] = remap(x * lower[i]) / x;
    }
    for (int i = 0; i < n; ++i) {
        const float big = gridValue(i, n) + 1.0f;
        upper[i] = remap(big * upper[i]) / big;
    }
}

void ToneGainKernels::composeToneCurve16(float* lower, float* upper, int n, const int* curve)
{
    if (n < 2 || !curve)
        return;
    const std::unique_ptr<float[]> scratch(new (std::nothrow) float[size_t(n)]);
    if (!scratch)
        return; // the render goes on with the tables built so far
    const float d = float(n - 1);
    for (int j = 0; j < n; ++j) {
        const float x = float(j) / d;
        const float e = linearToneEncoding(x);
        const float t = lookupGain(lower, n, e);
        const float v = clampRange((e * t) * d, 0.0f, d);
        scratch[size_t(j)] = lookupCode(curve, v) / d;
    }
    const float oldUpperFirst = upper[0];
    lower[0] = 1.0f;
    for (int i = 1; i < n; ++i)
        lower[i] = scratch[size_t(i)] / (float(i) / d);
    // Keep the mapping continuous at 1: the part above keeps its shape, shifted in output.
    const float delta = lower[n - 1] - oldUpperFirst;
    for (int k = 0; k < n; ++k) {
        const float o = float(k) / d + 1.0f;
        upper[k] = (upper[k] * o + delta) / o;
    }
}

void ToneGainKernels::applyToneCurve16(float* r, float* g, float* b, size_t count, const int* curve, int n)
{
    if (n <= 0 || !curve)
        return;
    const float last = float(n - 1);
    for (size_t i = 0; i < count; ++i) {
        const float cr = clamp01(r[i]), cg = clamp01(g[i]), cb = clamp01(b[i]);
        float oR = lookupCode(curve, cr * last) / 65535.0f;
        float oG = lookupCode(curve, cg * last) / 65535.0f;
        float oB = lookupCode(curve, cb * last) / 65535.0f;
        applyHueRule(cr, cg, cb, oR, oG, oB);
        r[i] = clamp01(oR);
        g[i] = clamp01(oG);
        b[i] = clamp01(oB);
    }
}

void ToneGainKernels::applyToneCurveToImage(KSImageBuffer& image, const float* table, int n)
{
    if (n <= 0 || !table)
        return;
    forEachImagePixel(image, [&](float& pr, float& pg, float& pb) {
        const float r = clamp01(pr), g = clamp01(pg), b = clamp01(pb);
        float oR = lookupGain(table, n, r), oG = lookupGain(table, n, g), oB = lookupGain(table, n, b);
        applyHueRule(r, g, b, oR, oG, oB);
        pr = clamp01(oR);
        pg = clamp01(oG);
        pb = clamp01(oB);
    });
}

void ToneGainKernels::applyToneGainToImage(KSImageBuffer& image, const float* table, int n)
{
    if (n <= 0 || !table)
        return;
    forEachImagePixel(image, [&](float& pr, float& pg, float& pb) {
        // The table covers 0..1 only: inputs outside it (and NaN) are limited first.
        const float r = clamp01(pr), g = clamp01(pg), b = clamp01(pb);
        float oR = r * lookupGain(table, n, r), oG = g * lookupGain(table, n, g), oB = b * lookupGain(table, n, b);
        applyHueRule(r, g, b, oR, oG, oB);
        recoverHighlights(oR, oG, oB);
        pr = clamp01(oR);
        pg = clamp01(oG);
        pb = clamp01(oB);
    });
}

void ToneGainKernels::multiplyHighlightsPiecewise(float* lower, float* upper, int n, float amount, float l1, float l2,
                                                  float l3)
{
    if (n < 2)
        return;
    if (amount > 0.0f) {
        multiplyHighlightsPositive(lower, n, amount, l2, l3, false);
        return;
    }
    const float g = amount / -100.0f;
    const float s = clampRange(l3 - 0.2f, -0.1f, 0.2f);
    const float l1c = std::min(l1, 0.95f);
    const float kn = l1c * 0.8f + s;
    const float k = s * 0.5f + 0.4f;
    const float ma = (l2 + l3) * 0.5f;
    const float mb = (l3 + l1c) * 0.5f;
    const float ya = ma * 0.8f;
    const float yb = (mb - ma) * k + ya;
    const float d = l1c - mb;
    const float q = kn - yb;
    const float slope = std::fabs(d) >= 1e-8f ? (kn - yb) / d * 1.5f : 1.5f;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        float c;
        if (x <= ma)
            c = 0.8f * x;
        else if (x <= mb)
            c = (x - ma) * k + ya;
        else if (x <= l1c) {
            const float w = (x - mb) / d;
            c = w * w * q + yb;
        } else
            c = (x - l1c) * slope + kn;
        lower[i] *= blendGain(x, c, g);
    }
    for (int i = 0; i < n; ++i) {
        const float big = gridValue(i, n) + 1.0f;
        upper[i] *= blendGain(big, (big - 1.0f) * slope + kn, g);
    }
}

void ToneGainKernels::multiplyShadowsPowerToe(float* lower, float*, int n, float amount, float, float la, float lb,
                                              float lc)
{
    if (n < 2)
        return;
    if (amount <= 0.0f) {
        multiplyShadowsNegative(lower, n, amount, la, lb);
        return;
    }
    const float g = amount / 100.0f;
    const float t = la < 0.06f ? 0.0f : std::min(0.25f, la) - 0.06f;
    const float k = lc < 0.6f ? 0.6f : std::min(0.9f, lc);
    const float e = t * 10.0f / 0.14f + 2.0f;
    const float f = t * (-0.15f) / 0.14f + 0.95f;
    const float p = (e - f) / (e - 1.1f);
    const float m = (e - 1.1f) / powf(lb, p - 1.0f);
    const float yb = e * lb - powf(lb, p) * m;
    for (int i = 1; i < n; ++i) {
        const float x = gridValue(i, n);
        float c;
        if (x <= lb)
            c = e * x - powf(x, p) * m;
        else if (x <= k)
            c = yb - (x - lb) * (yb - k) / (k - lb);
        else
            c = x;
        lower[i] *= blendGain(x, c, g);
    }
}

void ToneGainKernels::fillKneeGainTables(float* lower, float* upper, int n, float c, float b)
{
    if (n < 2)
        return;
    if (c > 0.0f) {
        for (int i = 0; i < n; ++i) {
            const float x = gridValue(i, n);
            if (x <= c)
                lower[i] = 1.0f;
            else if (x <= 0.6f)
                lower[i] = ((x - c) / (0.6f - c) * (0.6f / b - c) + c) / x;
            else
                lower[i] = 1.0f / b;
            upper[i] = 1.0f / b;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float x = gridValue(i, n);
        lower[i] = x <= 0.0f ? 1.0f : powf(x * 0.5f, 1.91387546f) * (-1.04500008f) / x + 1.0f;
        const float big = x + 1.0f;
        upper[i] = powf(big * 0.5f, 1.91387546f) * (-1.04500008f) / big + 1.0f;
    }
}

void ToneGainKernels::fillToeTables(float* lower, float* upper, int n)
{
    // The toe is judged at entry 1162 whatever n is: a shorter table has no such entry.
    constexpr int probe = 1162;
    if (n <= probe)
        return;
    const float a = lower[probe] + 0.0522763543f;
    if (a >= 0.18f)
        return;
    const float s = (0.18f - a) / 0.0177309997f;
    for (int i = 0; i < n; ++i) {
        const float x = gridValue(i, n);
        const float v = x < 0.0177309997f ? 0.18f - x * s : (1.0f - x) * 0.0532200001f + lower[i];
        lower[i] = v;
        upper[i] = v;
    }
}
