#include "GenFilter/filters/BasicDetailCurves.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/dng/Dng1dFunction.h"
#include "platform/dng/DngCurves.h"

namespace BasicDetailCurves {

const float kLevelFractions[kLevelCount]
    = {0.005f, 0.05f, 0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.9f, 0.95f, 0.995f};

namespace {

constexpr int kSamples = 4097;

// A table needs a domain of some width; a flat image is given one of 1 from its level.
bool flatDomain(float lo, float hi)
{
    return !(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi);
}

float between(float mid, float small, float large, float newSmall, float newLarge)
{
    return ((mid - small) * (newLarge - newSmall)) / (large - small) + newSmall;
}

} // namespace

void BuildToneCurveLuts(bool useIdentity, const std::vector<platform::dng::DngCurvePoint>& profileCurve, Lut1D& forward,
                        Lut1D& inverse)
{
    platform::dng::DngCameraProfile profile;
    profile.setToneCurve(profileCurve);
    std::unique_ptr<platform::dng::DngSplineSolver> spline;
    const platform::dng::Dng1dFunction& f = platform::dng::chooseToneCurve(&profile, useIdentity, spline);
    forward.init([&](float x) { return float(f.evaluate(double(x))); }, 0.0f, 1.0f, kSamples);
    inverse.init([&](float x) { return float(f.evaluateInverse(double(x))); }, 0.0f, 1.0f, kSamples);
}

void ApplyRgbTone(const Lut1D& t, float r, float g, float b, float& rOut, float& gOut, float& bOut)
{
    // A negative or NaN component has no place between the others: it enters as 0.
    r = r > 0.0f ? r : 0.0f;
    g = g > 0.0f ? g : 0.0f;
    b = b > 0.0f ? b : 0.0f;
    if (r >= g) {
        if (g > b) {
            rOut = t.Lookup(r);
            bOut = t.Lookup(b);
            gOut = between(g, b, r, bOut, rOut);
        } else if (b > r) {
            bOut = t.Lookup(b);
            gOut = t.Lookup(g);
            rOut = between(r, g, b, gOut, bOut);
        } else if (b > g) {
            rOut = t.Lookup(r);
            gOut = t.Lookup(g);
            bOut = between(b, g, r, gOut, rOut);
        } else {
            rOut = t.Lookup(r);
            gOut = t.Lookup(g);
            bOut = gOut;
        }
    } else if (r >= b) {
        gOut = t.Lookup(g);
        bOut = t.Lookup(b);
        rOut = between(r, b, g, bOut, gOut);
    } else if (b > g) {
        bOut = t.Lookup(b);
        rOut = t.Lookup(r);
        gOut = between(g, r, b, rOut, bOut);
    } else {
        gOut = t.Lookup(g);
        rOut = t.Lookup(r);
        bOut = between(b, r, g, rOut, gOut);
    }
}

void reconstructClippedChannels(float v[3], const float w[3])
{
    const float d[3] = {v[0] - w[0], v[1] - w[1], v[2] - w[2]};
    const float e = std::max(d[2], std::max(d[1], std::max(d[0], -1.0f)));
    if (!(e > 0.0f))
        return;
    const int ref = d[2] > std::max(d[1], std::max(d[0], -1.0f)) ? 2 : (d[1] > std::max(d[0], -1.0f) ? 1 : 0);
    const float refValue = v[ref];
    const float scale = 1.0f / std::min(refValue, w[ref]);
    for (int k = 0; k < 3; ++k)
        if (k != ref)
            v[k] = (std::min(v[k], w[k]) * refValue) * scale;
}

bool brightnessLevels(const uint64_t histogram[256], float lo, float hi, float levels[kLevelCount])
{
    uint64_t n = 0;
    for (int k = 0; k < 256; ++k)
        n += histogram[k];
    if (n == 0)
        return false;
    if (flatDomain(lo, hi)) {
        for (int j = 0; j < kLevelCount; ++j)
            levels[j] = lo;
        return true;
    }
    float c[256];
    const float inverseN = 1.0f / float(n);
    uint64_t running = 0;
    for (int k = 0; k < 256; ++k) {
        running += histogram[k];
        c[k] = float(running) * inverseN;
    }
    c[255] = 1.0f; // every value counted lies below the top
    int j = 0;
    if (c[0] >= kLevelFractions[0])
        for (; j < kLevelCount && c[0] >= kLevelFractions[j]; ++j)
            levels[j] = lo + (hi - lo) * 0.005f;
    for (int k = 1; k < 256 && j < kLevelCount; ++k) {
        while (j < kLevelCount && c[k - 1] <= kLevelFractions[j] && kLevelFractions[j] <= c[k]) {
            const float a = (float(k - 1) / 255.0f) * (hi - lo) + lo;
            const float b = (float(k) / 255.0f) * (hi - lo) + lo;
            const float d = c[k] - c[k - 1];
            // A fraction on a flat stretch of the cumulative counts sits at its start.
            levels[j] = d > 0.0f ? a + ((kLevelFractions[j] - c[k - 1]) / d) * (b - a) : a;
            ++j;
        }
    }
    for (; j < kLevelCount; ++j)
        levels[j] = hi;
    return true;
}

float LuminanceCurve::evaluate(float v) const
{
    const LuminanceCurveSegment* s = segments;
    for (int i = 0; i < 3; ++i) {
        if (!(s[i].x <= v && v <= s[i + 1].x))
            continue;
        const LuminanceCurveSegment& seg = s[i];
        if (seg.kind == 1)
            return (v - seg.x) * seg.slope + seg.y;
        if (seg.kind == 2) {
            const float u = (v - seg.x) * seg.inverseWidth;
            if (seg.isStraight)
                return u * seg.slope + seg.y;
            float w = seg.bendA / ((1.0f - u) - seg.bendB) + seg.bendB;
            w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
            return w * seg.slope + seg.y;
        }
        return v;
    }
    return v;
}

LuminanceCurve buildLuminanceCurve(float lo, float hi, float mean, float median, float p995, int highlights,
                                   int shadows)
{
    LuminanceCurve c;
    LuminanceCurveSegment* s = c.segments;
    const float H = float(highlights) * 0.01f, S = float(shadows) * 0.01f, k = S + H;

    s[0].kind = 1;
    s[0].x = s[0].y = lo;

    s[1].kind = 2;
    s[1].x = median > 0.5f ? hi - mean : mean;
    s[1].y = ((9385.0f * k) / 32768.0f + 1.0f) * s[1].x;

    s[2].kind = 1;
    s[2].x = H <= 0.0f ? p995 : hi;
    if (H > 0.0f) {
        s[2].y = hi;
    } else {
        const float t = (56370.0f * s[2].x) / 65535.0f;
        s[2].y = hi > t ? t : hi;
    }

    s[3].kind = 0;
    s[3].x = s[2].x > hi ? s[2].x : hi;
    const float g = (0.1f * k + 1.0f) * hi;
    s[3].y = s[2].y > g ? s[2].y : g;

    const float m = (k * std::min(0.6f, s[2].x - s[1].x)) * 0.5f;
    const float q = m + 0.5f, r = 0.5f - m, d = q - r;
    if (std::fabs(d) < 0.00001f) {
        s[1].isStraight = true;
        s[1].bendA = s[1].bendB = 1.0f;
    } else {
        const float N = (q * (1.0f - r)) / d;
        s[1].isStraight = false;
        s[1].bendB = N;
        s[1].bendA = (N - 1.0f) * N;
    }

    s[0].slope = s[1].x - s[0].x > 0.000001f ? (s[1].y - s[0].y) / (s[1].x - s[0].x) : 1.0f;
    s[2].slope = s[3].x - s[2].x > 0.000001f ? (s[3].y - s[2].y) / (s[3].x - s[2].x) : 1.0f;
    s[1].slope = s[2].y - s[1].y;
    // A bend of no width holds its start value at its one point.
    s[1].inverseWidth = s[2].x - s[1].x > 0.0f ? 1.0f / (s[2].x - s[1].x) : 0.0f;
    return c;
}

void buildLuminanceTable(const LuminanceCurve& curve, const Lut1D& toneCurve, const Lut1D& inverseToneCurve, float lo,
                         float hi, Lut1D& table)
{
    if (flatDomain(lo, hi)) {
        const float base = std::isfinite(lo) ? lo : 0.0f;
        table.init([](float x) { return x; }, base, base + 1.0f, kSamples);
        return;
    }
    table.init(
        [&](float x) {
            const float t = toneCurve.Lookup(x);
            const float v = powf(t, 0.5555556f);
            const float e = curve.evaluate(v);
            const float z = powf(e, 1.8f);
            return inverseToneCurve.Lookup(z);
        },
        lo, hi, kSamples);
}

void buildSoftClipTable(float lo, float hi, float p995, Lut1D& table)
{
    const float L = p995 > 1.0f ? p995 : 1.0f;
    const float c = L - 0.8f > 0.000001f ? 0.19999999f / (L - 0.8f) : 1.0f;
    float xMin = lo, xMax = hi;
    if (flatDomain(lo, hi)) {
        xMin = std::isfinite(lo) ? lo : 0.0f;
        xMax = xMin + 1.0f;
    }
    if (L > 1.0f) {
        table.init(
            [&](float x) {
                const float w = (x - 0.8f) * c + 0.8f;
                const float e = (0.1f - std::fabs(x - w)) * 0.5f;
                return std::min(w, x) - (e > 0.0f ? e * e / 0.1f : 0.0f);
            },
            xMin, xMax, kSamples);
    } else {
        table.init([](float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }, xMin, xMax, 3);
    }
}

} // namespace BasicDetailCurves
