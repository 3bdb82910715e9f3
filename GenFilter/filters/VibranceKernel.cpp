#include "GenFilter/filters/VibranceKernel.h"

#include <cmath>
#include <limits>

#include "GenFilter/filters/ToneKernelHelpers.h"

using tonekernels::clamp01;
using tonekernels::clampRange;

namespace {

constexpr int kTableSize = 65536;
constexpr float kInf = std::numeric_limits<float>::infinity();

float tableFunction(float v, const float* table, int n)
{
    const float last = float(n - 1);
    const float t = clampRange(v * last, 0.0f, last);
    const float f0 = std::floor(t), f1 = std::ceil(t);
    const int i0 = int(f0), i1 = int(f1);
    const float f = i0 == i1 ? table[i0] : (f1 - t) * table[i0] + (t - f0) * table[i1];
    return v <= 0.008856f ? (903.3f * v + 16.0f) / 116.0f : f;
}

struct SkinRule
{
    float cLo, cHi, hLo, hHi;
    float lLo; // lower lightness bound, inclusive or strict as marked
    bool lLoInclusive;
    float lHi; // strict upper bound
    int factor; // index into the factor table
};

// Tried in order; every bound strict except an inclusive lower lightness bound.
const SkinRule kSkinRules[] = {
    {7, 18, -0.1f, 1.65f, 92, true, kInf, 2}, {7, 43, 0, 1.65f, 85, true, 92, 2},
    {7, 63, -0.18f, 1.65f, 20, false, 85, 2}, {7, 50, -0.18f, 1.6f, -kInf, false, 20, 2},
    {7, 15, 0.8f, 1.65f, 92, true, kInf, 1},  {7, 34, 0.7f, 1.4f, 85, true, 92, 1},
    {7, 56, -0.18f, 1.5f, 20, false, 85, 1},  {7, 40, -0.18f, 1, -kInf, false, 20, 1},
    {8, 22, 0.73f, 1.23f, 85, true, kInf, 0}, {8, 50, 0.4f, 1.29f, 70, true, 85, 0},
    {11, 47, 0.3f, 1.37f, 52, true, 70, 0},   {13, 44, 0.3f, 1.27f, 35, true, 52, 0},
    {7, 40, 0.3f, 1.22f, 20, true, 35, 0},    {8, 28, -0.2f, 1.05f, 10, false, 20, 0},
    {8, 28, -0.18f, 1, -kInf, false, 10, 0},
};

// Chroma curve of a negative amount, its exponent p formed once per call.
inline float lowerChroma(float c, float p)
{
    if (c >= 10.0f && c <= 140.0f)
        return std::pow((c - 10.0f) / 130.0f, p) * 130.0f + 10.0f;
    return c;
}

inline float raiseChroma(float c, float amount, float activity, float skinFactor)
{
    if (c <= 6.0f || c >= 110.0f)
        return c;
    const float e = 1.0f - 0.5f * activity * skinFactor * amount;
    auto curve = [e](float v) { return std::pow((v - 10.0f) / 90.0f, e) * 90.0f + 10.0f; };
    if (c >= 20.0f && c <= 90.0f)
        return curve(c);
    if (c < 20.0f)
        return ((20.0f - c) * 6.0f + (c - 6.0f) * curve(20.0f)) / 14.0f;
    return ((c - 90.0f) * 110.0f + (110.0f - c) * curve(90.0f)) / 20.0f;
}

inline float labInverse(float f)
{
    const float cube = f * f * f;
    return cube > 0.008856f ? cube : (116.0f * f - 16.0f) / 903.3f;
}

} // namespace

std::vector<float> makeLabFunctionTable()
{
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        const float t = float(i) / 65535.0f;
        table[size_t(i)] = t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
    }
    return table;
}

void linearProPhotoToLch(float r, float g, float b, const float* table, int n, float& l, float& c, float& h)
{
    const float xr = (0.7976749f * r + 0.1351917f * g + 0.0313534f * b) / 0.96422f;
    const float yr = 0.2880402f * r + 0.7118741f * g + 0.0000857f * b;
    const float zr = (0.82521f * b) / 0.82521f;
    const float fx = tableFunction(xr, table, n);
    const float fy = tableFunction(yr, table, n);
    const float fz = tableFunction(zr, table, n);
    l = clampRange(116.0f * fy - 16.0f, 0.0f, 100.0f);
    const float a = 500.0f * (fx - fy);
    const float bb = 200.0f * (fy - fz);
    c = std::hypot(a, bb);
    h = std::atan2(bb, a);
}

bool skinToneProtection(const float factors[3], float l, float h, float c, float& factor)
{
    for (const SkinRule& rule : kSkinRules) {
        const bool lightness = (rule.lLoInclusive ? l >= rule.lLo : l > rule.lLo) && l < rule.lHi;
        if (c > rule.cLo && c < rule.cHi && h > rule.hLo && h < rule.hHi && lightness) {
            factor = factors[rule.factor];
            return true;
        }
    }
    return false;
}

float vibranceChroma(float c, float amount, float activity, float skinFactor)
{
    if (amount < 0.0f)
        return lowerChroma(c, 1.0f - 1.5f * amount);
    return raiseChroma(c, amount, activity, skinFactor);
}

void applyVibrance(float* r, float* g, float* b, size_t n, const std::vector<float>& table, float amount,
                   const float m[9])
{
    static const float kSkinFactors[3] = {0.3f, 0.4f, 0.6f};
    if (table.size() < size_t(kTableSize))
        return;
    const float* lab = table.data();
    const float p = 1.0f - 1.5f * amount;
    for (size_t i = 0; i < n; ++i) {
        const float rr = r[i], gg = g[i], bb = b[i];
        const float mx = std::fmax(rr, std::fmax(gg, bb));
        const float mn = std::fmin(rr, std::fmin(gg, bb));
        const bool hasNaN = std::isnan(rr) || std::isnan(gg) || std::isnan(bb);
        if (mx == mn && !hasNaN)
            continue; // grey stays exactly as it was
        float l, c, h;
        linearProPhotoToLch(rr, gg, bb, lab, kTableSize, l, c, h);
        const float weight = c > 9.0f ? 1.0f : std::sqrt(std::fmax(0.0f, (c - 2.5f) / 6.5f));
        float chroma;
        if (amount < 0.0f)
            chroma = lowerChroma(c, p);
        else {
            // A maximum at or below 0 has no meaningful saturation.
            const float s = mx > 0.0f ? (mx - mn) / mx : 0.0f;
            const float activity = clamp01(5.0f * s * (1.0f - s));
            float skin = 1.0f;
            skinToneProtection(kSkinFactors, l, h, c, skin);
            chroma = raiseChroma(c, amount, activity, skin);
        }
        const float a = chroma * std::cos(h), bLab = chroma * std::sin(h);
        const float fy = (l + 16.0f) / 116.0f;
        const float fx = a / 500.0f + fy;
        const float fz = fy - bLab / 200.0f;
        const float y = l > 7.99962473f ? fy * fy * fy : l / 903.3f;
        const float x = 0.96422f * labInverse(fx);
        const float z = 0.82521f * labInverse(fz);
        const float v0 = 1.3459433f * x - 0.2556075f * y - 0.0511118f * z;
        const float v1 = -0.5445989f * x + 1.5081673f * y + 0.0205351f * z;
        const float v2 = 1.2118129f * z;
        const float m0 = m[0] * v0 + m[1] * v1 + m[2] * v2;
        const float m1 = m[3] * v0 + m[4] * v1 + m[5] * v2;
        const float m2 = m[6] * v0 + m[7] * v1 + m[8] * v2;
        r[i] = clamp01((1.0f - weight) * v0 + weight * m0);
        g[i] = clamp01((1.0f - weight) * v1 + weight * m1);
        b[i] = clamp01((1.0f - weight) * v2 + weight * m2);
    }
}
