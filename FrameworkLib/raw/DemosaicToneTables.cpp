#include "FrameworkLib/raw/DemosaicToneTables.h"

#include "kslib/KSImageBuffer.h"

#include <cmath>

namespace {

float srgbEncode(float x)
{
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

float srgbDecode(float x)
{
    return x <= 0.040449936f ? x * 0.07739938f : std::pow((x + 0.055f) * 0.94786733f, 2.4f);
}

int floorInt(float v)
{
    return int(std::floor(v));
}

// Index into a table of n entries: values from the curves stay inside [0, 1], but a
// stray rounding must never read outside.
int clampIndex(int i, int n)
{
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// The secant search of the curve table for the position whose value is t / n1.
int invertCurve(const std::vector<int32_t>& a, int t, float n1)
{
    const int n = int(a.size());
    const float y = float(t) / n1;
    float x0 = 0.0f, y0 = float(a[0]) / n1;
    float x1 = 1.0f, y1 = float(a[size_t(n - 1)]) / n1;
    int f = 0;
    for (int step = 0; step < 30; ++step) {
        if (std::fabs(y1 - y0) < 1e-10f)
            return clampIndex(floorInt(x1 * n1), n);
        float x2 = ((x1 - x0) * (y - y1)) / (y1 - y0) + x1;
        x2 = x2 < 0.0f ? 0.0f : (x2 > 1.0f ? 1.0f : x2);
        const float q = x2 * n1;
        f = clampIndex(floorInt(q), n);
        const int c = clampIndex(int(std::ceil(q)), n);
        const float v = f == c ? float(a[size_t(f)])
                               : float(a[size_t(f)]) * (float(c) - q) + float(a[size_t(c)]) * (q - float(f));
        x0 = x1;
        y0 = y1;
        x1 = x2;
        y1 = v / n1;
    }
    return f;
}

} // namespace

float DemosaicToneTables::toneCurve(float x)
{
    if (x < 0.196078f)
        return x + 14.841116f * x * x - 46.038177f * x * x * x;
    return 0.996283f * x * x * x - 2.829453f * x * x + 2.87626f * x - 0.0430912f;
}

std::vector<int32_t> DemosaicToneTables::curveTable(int size)
{
    const float n1 = float(size - 1);
    std::vector<int32_t> a(size_t(size > 0 ? size : 0));
    for (int i = 0; i < size; ++i) {
        float t = toneCurve(float(i) / n1);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        a[size_t(i)] = floorInt(n1 * t);
    }
    return a;
}

DemosaicToneTables::DemosaicToneTables(int n) : size(n < 2 ? 2 : n)
{
    const float n1 = float(size - 1);
    const std::vector<int32_t> a = curveTable(size);
    std::vector<int32_t> e(static_cast<size_t>(size)), d(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
        const float x = float(i) / n1;
        e[size_t(i)] = clampIndex(floorInt(n1 * srgbEncode(x)), size);
        d[size_t(i)] = clampIndex(floorInt(n1 * srgbDecode(x)), size);
    }
    forward.resize(size_t(size));
    for (int i = 0; i < size; ++i)
        forward[size_t(i)] = float(e[size_t(clampIndex(a[size_t(i)], size))]);
    std::vector<int32_t> b(static_cast<size_t>(size));
    for (int t = 0; t < size; ++t)
        b[size_t(t)] = invertCurve(a, t, n1);
    inverse.resize(size_t(size));
    for (int i = 0; i < size; ++i)
        inverse[size_t(i)] = uint16_t(b[size_t(d[size_t(i)])]);
}

const DemosaicToneTables& DemosaicToneTables::shared()
{
    // A function-local static gives exactly the first-use rule: one builder, the others
    // wait, and a throwing build leaves it unbuilt for the next caller.
    static const DemosaicToneTables tables(65536);
    return tables;
}

void DemosaicToneTables::mapToRaw(KSImageBuffer& image) const
{
    const IntRect& bounds = image.bounds;
    const int channels = image.organization.channelCount;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            for (int c = 0; c < channels; ++c) {
                auto* s = reinterpret_cast<uint16_t*>(image.SampleAddress(x, y, c));
                *s = inverse[*s];
            }
}
