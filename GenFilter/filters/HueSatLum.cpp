#include "GenFilter/filters/HueSatLum.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/FinishingParams.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

using tonekernels::clamp01;
using tonekernels::toIntClamped;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kLightnessEntries = 1024;
constexpr int kHueEntries = 8192;

float scaled(float a, float t)
{
    return a * t;
}
Float3 scaled(const Float3& a, float t)
{
    return {a[0] * t, a[1] * t, a[2] * t};
}
float added(float a, float b)
{
    return a + b;
}
Float3 added(const Float3& a, const Float3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

float degrees(float d)
{
    return d * 0.017453292f;
}

// One family's slider range: +100 and -100 shift the hue by these many degrees.
struct Family
{
    char hue[5];
    char saturation[5];
    char luminance[5];
    float up, down;
};

const Family kFamilies[8]
    = {{"CHSr", "CSbr", "CLur", 35, 55}, {"CHSo", "CSbo", "CLuo", 20, 35}, {"CHSy", "CSby", "CLuy", 25, 25},
       {"CHSg", "CSbg", "CLug", 60, 35}, {"CHSc", "CSbc", "CLuc", 35, 35}, {"CHSb", "CSbb", "CLub", 55, 55},
       {"CHSp", "CSbp", "CLup", 45, 45}, {"CHSm", "CSbm", "CLum", 30, 30}};

int readPercent(const MediaParams& params, const char (&code)[5])
{
    const ParamRange range{paramKey(code), 0.0, -100.0, 100.0};
    return EditParams::readInt(params, range);
}

Float3 familyValues(const MediaParams& params, const Family& f)
{
    const float h = float(readPercent(params, f.hue)) / 100.0f;
    const float s = float(readPercent(params, f.saturation)) / 100.0f;
    const float l = float(readPercent(params, f.luminance)) / 100.0f;
    return {h * degrees(h >= 0.0f ? f.up : f.down), 1.0f + s, 1.0f + l * (l >= 0.0f ? 0.6f : 0.8f)};
}

bool isFloatImage(const KSImageBuffer& image)
{
    return image.data && image.sampleBytes == 4 && !image.organization.IsPlanar()
        && image.organization.colorChannels == 3 && image.organization.FirstColorIndex() == 0
        && image.pixelStride == image.organization.channelCount;
}

} // namespace

template <typename V> void CubicInterpolator<V>::addPoint(float x, const V& value)
{
    points.push_back(Point{x, value, scaled(value, 0.0f)});
    tangentsStale = true;
}

template <typename V> V CubicInterpolator<V>::valueAt(float x) const
{
    if (points.empty())
        return V{};
    if (!(x >= points.front().x))
        return points.front().value;
    if (x > points.back().x)
        return points.back().value;
    size_t i = 0;
    while (i + 1 < points.size() && !(x <= points[i + 1].x))
        ++i;
    if (i + 1 >= points.size())
        return points.back().value;
    const Point& a = points[i];
    const Point& b = points[i + 1];
    const float d = b.x - a.x;
    const float t = d > 0.0f ? (x - a.x) / d : 0.0f;
    const float t2 = t * t, t3 = t2 * t;
    V v = scaled(a.value, 2 * t3 - 3 * t2 + 1);
    v = added(v, scaled(a.tangent, (t3 - 2 * t2 + t) * d));
    v = added(v, scaled(b.value, -2 * t3 + 3 * t2));
    return added(v, scaled(b.tangent, (t3 - t2) * d));
}

template class CubicInterpolator<float>;
template class CubicInterpolator<Float3>;

void applyHueSatLum(const KSImageBuffer& source, KSImageBuffer& destination, const MediaParams& params,
                    ProgressUpdateSink& progress, AbortTester& abort)
{
    progress.SetProgress(0.0);
    if (EditParams::readCode(params, FinishingParams::FiMO, FinishingParams::kColorFilmMode)
            != FinishingParams::kColorFilmMode
        || !isFloatImage(source) || !isFloatImage(destination)
        || source.organization.channelCount != destination.organization.channelCount) {
        progress.SetProgress(1.0);
        return;
    }

    const float b = 1.0f + float(readPercent(params, "CFsb")) / 100.0f;
    CubicInterpolator<float> zones;
    zones.addPoint(0.1f, b + float(readPercent(params, "CSsh")) / 100.0f);
    zones.addPoint(0.4f, b + float(readPercent(params, "CSmi")) / 100.0f);
    zones.addPoint(0.95f, b + float(readPercent(params, "CShi")) / 100.0f);
    zones.tangentsStale = false;
    std::vector<float> byLightness(kLightnessEntries + 1);
    for (int i = 0; i <= kLightnessEntries; ++i)
        byLightness[size_t(i)] = zones.valueAt(float(i) / float(kLightnessEntries));

    Float3 values[8];
    for (int f = 0; f < 8; ++f)
        values[f] = familyValues(params, kFamilies[f]);
    CubicInterpolator<Float3> hues;
    const float anchors[10] = {5, 35, 55, 100, 130, 180, 240, 290, 320, 355};
    const int family[10] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 0};
    for (int a = 0; a < 10; ++a)
        hues.addPoint(degrees(anchors[a]), values[family[a]]);
    hues.tangentsStale = false;
    std::vector<Float3> byHue(kHueEntries + 1);
    for (int j = 0; j <= kHueEntries; ++j)
        byHue[size_t(j)] = hues.valueAt(0.0f + (kTwoPi - 0.0f) * (float(j) / float(kHueEntries)));

    const IntRect r = source.bounds.Intersection(destination.bounds);
    const int channels = source.organization.channelCount;
    const bool alpha = source.organization.hasOpacity && channels > 3;
    for (int y = r.top; y < r.bottom; ++y) {
        abort.CheckAbort();
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int i = 0; i < r.Width(); ++i) {
            const float R = s[i * channels], G = s[i * channels + 1], B = s[i * channels + 2];
            const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
            float C = mx - mn;
            const float L = (mx + mn) * 0.5f;
            float H = 0.0f;
            if (C > 1e-6f) {
                float h;
                if (mx == R) {
                    h = (G - B) / C;
                    if (h < 0.0f)
                        h += 6.0f;
                } else if (mx == G) {
                    h = (B - R) / C + 2.0f;
                } else {
                    h = (R - G) / C + 4.0f;
                }
                H = h * 1.0471976f;
            } else {
                C = 0.0f;
            }
            // Indexes are limited in float first: NaN reads entry 0, never outside the tables.
            const float p = L * float(kLightnessEntries);
            const int k = toIntClamped(std::floor(p), 0, kLightnessEntries - 1);
            const float f = p - float(k);
            const float sL = byLightness[size_t(k)] * (1.0f - f) + byLightness[size_t(k) + 1] * f;
            const float q = H * 0.15915494f * float(kHueEntries);
            const int j = toIntClamped(std::floor(q), 0, kHueEntries - 1);
            const float g = q - float(j);
            const Float3& e0 = byHue[size_t(j)];
            const Float3& e1 = byHue[size_t(j) + 1];
            const float shift = e0[0] + (e1[0] - e0[0]) * g;
            const float sH = e0[1] + (e1[1] - e0[1]) * g;
            const float lH = e0[2] + (e1[2] - e0[2]) * g;

            float c2 = sH * sL * C;
            float out[3];
            if (!(c2 > 0.0f)) {
                c2 = 0.0f;
                out[0] = out[1] = out[2] = L;
            } else {
                if (c2 > 1.0f)
                    c2 = 1.0f;
                float h2 = H + shift;
                if (h2 >= kTwoPi)
                    h2 -= kTwoPi;
                if (h2 < 0.0f)
                    h2 += kTwoPi;
                float s6 = h2 * 0.95492965f;
                if (s6 >= 6.0f)
                    s6 -= 6.0f;
                else if (s6 < 0.0f)
                    s6 += 6.0f;
                float m2 = s6;
                while (m2 >= 2.0f)
                    m2 -= 2.0f;
                const float X = (1.0f - std::fabs(m2 - 1.0f)) * c2;
                const int n = std::clamp(int(s6), 0, 5);
                float rgb[3] = {0, 0, 0};
                switch (n) {
                case 0: rgb[0] = c2, rgb[1] = X; break;
                case 1: rgb[0] = X, rgb[1] = c2; break;
                case 2: rgb[1] = c2, rgb[2] = X; break;
                case 3: rgb[1] = X, rgb[2] = c2; break;
                case 4: rgb[0] = X, rgb[2] = c2; break;
                default: rgb[0] = c2, rgb[2] = X; break;
                }
                const float m = L - c2 / 2.0f;
                for (int c = 0; c < 3; ++c)
                    out[c] = clamp01(rgb[c] + m);
            }
            const float M = std::max({out[0], out[1], out[2]});
            if (M > 1e-6f) {
                const float w = clamp01(1.0f - 4.0f * (c2 - 0.5f) * (c2 - 0.5f));
                const float M2 = clamp01(((lH - 1.0f) * w + 1.0f) * M);
                for (int c = 0; c < 3; ++c)
                    out[c] = out[c] / M * M2;
            }
            for (int c = 0; c < 3; ++c)
                d[i * channels + c] = out[c];
        }
        if (alpha && r.Width() > 0)
            for (int i = 0; i < r.Width(); ++i)
                d[i * channels + 3] = s[i * channels + 3];
    }
    progress.SetProgress(1.0);
}
