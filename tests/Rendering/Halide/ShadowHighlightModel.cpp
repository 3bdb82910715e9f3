#include "ShadowHighlightModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace shadowhighlight::model {

namespace {

constexpr float kBlack = 16.0f / 255.0f;

int floorDiv2(int v)
{
    return v >> 1;
}

float logistic(float z)
{
    return 1.0f / (1.0f + std::exp(-z));
}

float doubleLogistic(float z)
{
    return 1.0f / (1.0f + std::exp(std::exp(z)));
}

float shoulderSteepness(float t, float width)
{
    return 1.0f / ((1.0f + 5.0f * std::pow(std::max(1.0f - t, 0.0f), 0.5f)) * width);
}

template <typename At> float decimate(At at, int x, int y)
{
    auto row = [&](int r) { return at(2 * x - 1, r) + 3.0f * (at(2 * x, r) + at(2 * x + 1, r)) + at(2 * x + 2, r); };
    return (row(2 * y - 1) * 0.125f + (row(2 * y) + row(2 * y + 1)) * 0.375f + row(2 * y + 2) * 0.125f) * 0.125f;
}

struct Taps
{
    int xa, xb, ya, yb;
    Taps(int x, int y)
        : xa(floorDiv2(x)), xb(floorDiv2(x) - 1 + 2 * (x & 1)), ya(floorDiv2(y)), yb(floorDiv2(y) - 1 + 2 * (y & 1))
    {}
    template <typename At> float row(At at, int r) const { return 0.75f * at(xa, r) + 0.25f * at(xb, r); }
    template <typename At> float value(At at) const { return row(at, ya) * 0.75f + row(at, yb) * 0.25f; }
};

template <typename Fn> void forEach(const Plane& p, Fn fn)
{
    for (int k = 0; k < p.planes; ++k)
        for (int y = p.y0; y < p.y0 + p.height; ++y)
            for (int x = p.x0; x < p.x0 + p.width; ++x)
                fn(x, y, k);
}

} // namespace

float Image::clamped(int x, int y, int c) const
{
    return raw(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), std::clamp(c, 0, channels - 1));
}

Plane::Plane(Interval xs, Interval ys, int planeCount)
    : x0(xs.lo), y0(ys.lo), width(xs.hi - xs.lo + 1), height(ys.hi - ys.lo + 1), planes(planeCount),
      values(size_t(width) * size_t(height) * size_t(planes), 0.0f)
{}

float& Plane::at(int x, int y, int k)
{
    if (x < x0 || x >= x0 + width || y < y0 || y >= y0 + height || k < 0 || k >= planes)
        throw std::out_of_range("model plane read outside its region");
    return values[(size_t(k) * size_t(height) + size_t(y - y0)) * size_t(width) + size_t(x - x0)];
}

float Plane::operator()(int x, int y, int k) const
{
    return const_cast<Plane*>(this)->at(x, y, k);
}

float doubleLog(float v)
{
    return std::log(std::log(v + 1.0f) + 1.0f);
}

float doubleLogInverse(float u)
{
    return std::exp(std::exp(u) - 1.0f) - 1.0f;
}

int clampedIndex(float v, int lo, int hi)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::max(std::min(v, float(hi)), float(lo)));
}

float finiteIntensity(float v)
{
    return std::isfinite(v) ? v : kBlack;
}

float detailGain(float p9)
{
    return (2.0f - p9) * 1.2f;
}

float highlightBandMask(float v, float lowEdge, float highEdge, float width)
{
    const float half = 0.5f * width;
    const float t = (v - highEdge) / half;
    const float g = shoulderSteepness(t, half);
    const float up
        = (logistic(15.0f * g * (0.5f - t)) - logistic(-7.5f * g)) / (logistic(7.5f * g) - logistic(-7.5f * g));
    const float tl = (v - lowEdge) / width;
    const float gl = shoulderSteepness(tl, width);
    const float lo = (doubleLogistic(15.0f * gl * (0.5f + tl)) - doubleLogistic(-7.5f * gl))
        / (doubleLogistic(7.5f * gl) - doubleLogistic(-7.5f * gl));
    const float highSide = highEdge <= v && v <= highEdge + half ? up : 0.0f;
    const float lowSide = lowEdge - width <= v && v <= lowEdge ? lo : 0.0f;
    const float flat = lowEdge < v && v < highEdge ? 1.0f : 0.0f;
    return std::max(std::min(highSide + lowSide + flat, 1.0f), 0.0f);
}

float shadowBandMask(float v, float p6, float p7, float p8)
{
    const float g = v > 0.0f ? std::exp(0.45f * std::log(v)) : 0.0f;
    const float rampEnd = p7 + p8;
    const float ramp = p7 < g && g < rampEnd ? 1.0f - std::min(std::max((g - p7) / p8, 0.0f), 1.0f) : 0.0f;
    const float low = g < p6 && p6 < g + p8 ? 1.0f : 0.0f;
    const float band = !(g < p6) && !(p7 < g) ? 1.0f : 0.0f;
    const float m = (ramp + low) + band;
    const float decoded = m > 0.0f ? std::exp(2.2222223f * std::log(m)) : 0.0f;
    return std::max(std::min(decoded, 1.0f), 0.0f);
}

float remapEntry(int x, float p2)
{
    const float f = float(x);
    const float s = 1.0f / (std::exp((f * 0.00390625f - 0.5f) * -p2) + 1.0f);
    const float lo = 1.0f / (std::exp(0.35f * p2) + 1.0f);
    const float hi = 1.0f / (std::exp(-0.35000002f * p2) + 1.0f);
    if (f > 38.4f && f < 217.6f)
        return ((s - lo) / (hi - lo)) * 0.70000005f + 0.15f;
    if (f > 38.4f)
        return f * 0.001953125f + 0.425f;
    return 0.15f - (1.0f - f * 0.026041666f) * 0.075f;
}

Result run(const Image& image, const Params& p)
{
    Result r;
    // Regions: the direct interval of level j is what the collapse reads there; each coarser
    // level's decimation reads 2a - 1 .. 2b + 2 of the level below.
    const int reach[6] = {0, 2, 6, 14, 30, 62};
    auto direct = [&](int a, int b, int j) { return Interval{(a - reach[j]) >> j, (b + reach[j]) >> j}; };
    for (int j = 0; j <= 5; ++j) {
        r.directX[size_t(j)] = direct(0, image.width - 1, j);
        r.directY[size_t(j)] = direct(0, image.height - 1, j);
    }
    r.levelX[5] = r.directX[5];
    r.levelY[5] = r.directY[5];
    for (int j = 4; j >= 0; --j) {
        r.levelX[size_t(j)] = {2 * r.levelX[size_t(j) + 1].lo - 1, 2 * r.levelX[size_t(j) + 1].hi + 2};
        r.levelY[size_t(j)] = {2 * r.levelY[size_t(j) + 1].lo - 1, 2 * r.levelY[size_t(j) + 1].hi + 2};
    }
    const Interval outX = r.directX[0], outY = r.directY[0];
    const int channels = image.channels;

    // ---- Highlight side ----
    r.intensity = Plane(r.levelX[0], r.levelY[0], 1);
    forEach(r.intensity, [&](int x, int y, int) {
        r.intensity.at(x, y) = finiteIntensity(
            ((0.098f * doubleLog(image.clamped(x, y, 2)) + 0.504f * doubleLog(image.clamped(x, y, 1))) + kBlack)
            + 0.257f * doubleLog(image.clamped(x, y, 0)));
    });
    for (size_t j = 1; j <= 5; ++j) {
        const Plane& guideBelow = j == 1 ? r.intensity : r.highlightGuide[j - 1];
        r.highlightGuide[j] = Plane(r.levelX[j], r.levelY[j], 1);
        forEach(r.highlightGuide[j], [&](int x, int y, int) {
            r.highlightGuide[j].at(x, y) = decimate([&](int u, int v) { return guideBelow(u, v); }, x, y);
        });
        r.highlightPyramid[j] = Plane(r.levelX[j], r.levelY[j], 3);
        forEach(r.highlightPyramid[j], [&](int x, int y, int k) {
            r.highlightPyramid[j].at(x, y, k) = j == 1
                ? decimate([&](int u, int v) { return r.intensity(u, v); }, x, y)
                : decimate([&](int u, int v) { return r.highlightPyramid[j - 1](u, v, k); }, x, y);
        });
    }
    r.highlightOut[5] = Plane(r.levelX[5], r.levelY[5], 1);
    forEach(r.highlightOut[5], [&](int x, int y, int) {
        const float s = r.highlightGuide[5](x, y) + r.highlightGuide[5](x, y);
        const int i = clampedIndex(s, 0, 1);
        const float w = s - float(i);
        r.highlightOut[5].at(x, y)
            = w * r.highlightPyramid[5](x, y, i + 1) + (1.0f - w) * r.highlightPyramid[5](x, y, i);
    });
    r.shadowMask = Plane(outX, outY, 1);
    forEach(r.shadowMask, [&](int x, int y, int) {
        r.shadowMask.at(x, y) = highlightBandMask(r.intensity(x, y), p.p10, p.p11, p.p12);
    });
    const float gain = detailGain(p.p9);
    for (int j = 4; j >= 0; --j) {
        const size_t lj = size_t(j);
        const Plane& guide = j == 0 ? r.intensity : r.highlightGuide[lj];
        const Plane& coarser = r.highlightPyramid[lj + 1];
        const Plane& coarserOut = r.highlightOut[lj + 1];
        r.highlightOut[lj] = Plane(r.directX[lj], r.directY[lj], 1);
        forEach(r.highlightOut[lj], [&](int x, int y, int) {
            const Taps up(x, y);
            const float s = guide(x, y) + guide(x, y);
            const int i = clampedIndex(s, 0, 1);
            const float f = s - float(i);
            auto detail = [&](int plane) {
                const float source = j == 0 ? r.intensity(x, y) : r.highlightPyramid[lj](x, y, plane);
                return source - up.value([&](int u, int v) { return coarser(u, v, plane); });
            };
            auto coarse = [&](int u, int v) { return coarserOut(u, v); };
            r.highlightOut[lj].at(x, y) = ((detail(i + 1) * gain) * f + (detail(i) * gain) * (1.0f - f))
                + 0.75f * up.row(coarse, up.ya) + 0.25f * up.row(coarse, up.yb);
        });
    }
    r.color = Plane(outX, outY, channels);
    r.color2 = Plane(outX, outY, channels);
    forEach(r.color, [&](int x, int y, int c) {
        const float highlights = (r.shadowMask(x, y) * p.p9)
            * (((doubleLog(image.clamped(x, y, c)) + 0.01f) / (r.intensity(x, y) + 0.01f)) * r.highlightOut[0](x, y));
        r.color.at(x, y, c) = doubleLogInverse(highlights);
        r.color2.at(x, y, c) = p.p9 >= 1.0f ? r.shadowMask(x, y) * image.raw(x, y, c) : r.color(x, y, c);
    });

    // ---- Shadow side ----
    const int levels = p.p1;
    const int planes = std::max(levels, 2);
    const float levelScale = float(levels - 1);
    const float levelSpacing = 1.0f / levelScale;
    const int topIndex = 256 * (levels - 1);

    r.shadowIntensity = Plane(r.levelX[0], r.levelY[0], 1);
    forEach(r.shadowIntensity, [&](int x, int y, int) {
        r.shadowIntensity.at(x, y)
            = finiteIntensity(((0.098f * image.clamped(x, y, 2) + 0.504f * image.clamped(x, y, 1)) + kBlack)
                              + 0.257f * image.clamped(x, y, 0));
    });
    r.shadowMask1 = Plane(outX, outY, 1);
    forEach(r.shadowMask1, [&](int x, int y, int) {
        r.shadowMask1.at(x, y) = shadowBandMask(r.shadowIntensity(x, y), p.p6, p.p7, p.p8);
    });
    r.remapLo = -256 * (std::max(levels - 2, 0) + 1);
    const int remapHi = levels > 1 ? topIndex : 0;
    for (int i = r.remapLo; i <= remapHi; ++i)
        r.remap.push_back(remapEntry(i, p.p2));
    auto remap = [&](int i) { return r.remap.at(size_t(i - r.remapLo)); };
    auto remappedBase = [&](int x, int y, int k) {
        const float i0 = r.shadowIntensity(x, y);
        const float soft = (1.0f / (std::exp((0.0f - i0) * 20.0f) + 1.0f) * 0.2f - 0.1f) * p.p5;
        const float level = float(k) * levelSpacing;
        const float base = (soft - level) * p.p3 + level;
        const int q = clampedIndex((i0 * levelScale) * 256.0f, 0, topIndex);
        return base + remap(q - 256 * k);
    };
    for (size_t j = 1; j <= 5; ++j) {
        r.shadowPyramid[j] = Plane(r.levelX[j], r.levelY[j], planes);
        forEach(r.shadowPyramid[j], [&](int x, int y, int k) {
            r.shadowPyramid[j].at(x, y, k) = j == 1
                ? decimate([&](int u, int v) { return remappedBase(u, v, k); }, x, y)
                : decimate([&](int u, int v) { return r.shadowPyramid[j - 1](u, v, k); }, x, y);
        });
        const Plane& guideBelow = j == 1 ? r.shadowIntensity : r.shadowGuide[j - 1];
        r.shadowGuide[j] = Plane(r.levelX[j], r.levelY[j], 1);
        forEach(r.shadowGuide[j], [&](int x, int y, int) {
            r.shadowGuide[j].at(x, y) = decimate([&](int u, int v) { return guideBelow(u, v); }, x, y);
        });
    }
    r.shadowOut[5] = Plane(r.levelX[5], r.levelY[5], 1);
    forEach(r.shadowOut[5], [&](int x, int y, int) {
        const float v = r.shadowGuide[5](x, y) * levelScale;
        const int i = clampedIndex(v, 0, levels - 2);
        const float t = v - float(i);
        r.shadowOut[5].at(x, y) = t * r.shadowPyramid[5](x, y, i + 1) + (1.0f - t) * r.shadowPyramid[5](x, y, i);
    });
    for (int j = 4; j >= 0; --j) {
        const size_t lj = size_t(j);
        const Plane& guide = j == 0 ? r.shadowIntensity : r.shadowGuide[lj];
        const Plane& coarser = r.shadowPyramid[lj + 1];
        const Plane& coarserOut = r.shadowOut[lj + 1];
        r.shadowOut[lj] = Plane(r.directX[lj], r.directY[lj], 1);
        forEach(r.shadowOut[lj], [&](int x, int y, int) {
            const Taps up(x, y);
            const float v = guide(x, y) * levelScale;
            const int i = clampedIndex(v, 0, levels - 2);
            const float t = v - float(i);
            auto laplacian = [&](int plane) {
                const float level = j == 0 ? remappedBase(x, y, plane) : r.shadowPyramid[lj](x, y, plane);
                return level - up.value([&](int u, int w) { return coarser(u, w, plane); });
            };
            auto coarse = [&](int u, int w) { return coarserOut(u, w); };
            r.shadowOut[lj].at(x, y)
                = ((t * laplacian(i + 1) + (1.0f - t) * laplacian(i)) + 0.75f * up.row(coarse, up.ya))
                + 0.25f * up.row(coarse, up.yb);
        });
    }
    r.shadowColor = Plane(outX, outY, channels);
    r.output = Plane(outX, outY, channels);
    forEach(r.shadowColor, [&](int x, int y, int c) {
        r.shadowColor.at(x, y, c) = std::max(
            ((image.clamped(x, y, c) * r.shadowOut[0](x, y)) / r.shadowIntensity(x, y)) * r.shadowMask1(x, y), 0.0f);
        r.output.at(x, y, c)
            = (r.color2(x, y, c) + ((1.0f - r.shadowMask(x, y)) - r.shadowMask1(x, y)) * image.raw(x, y, c))
            + r.shadowColor(x, y, c);
    });
    return r;
}

} // namespace shadowhighlight::model
