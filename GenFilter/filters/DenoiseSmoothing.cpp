#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// Every weight of every member comes from this one expression, so that the in-place
// colour form and the reference form agree to the last bit.
inline float stepWeight(float k, float f)
{
    return std::exp(-k * f);
}

template <int C> inline void blend(float* p, const float* source, float e)
{
    for (int c = 0; c < C; ++c)
        p[c] = (source[c] * e + p[c]) / (1.0f + e);
}

// One pass and its opposite pass (pairs 1-2, 3-4, 5-6, 7-8 share their edge values).
// `weight(pass, x, y)` gives exp(-k f) for the pair (pixel, its source in that pass).
template <int C, typename Weight> void passPair(float* img, int w, int h, int pair, Weight weight)
{
    const ptrdiff_t row = ptrdiff_t(w) * C;
    auto at = [&](int x, int y) { return img + y * row + ptrdiff_t(x) * C; };
    switch (pair) {
    case 1:
        for (int y = 0; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x)
                blend<C>(at(x, y), at(x - 1, y), weight(1, x, y));
        for (int y = 0; y <= h - 2; ++y)
            for (int x = w - 2; x >= 0; --x)
                blend<C>(at(x, y), at(x + 1, y), weight(2, x, y));
        break;
    case 3:
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x)
                blend<C>(at(x, y), at(x, y - 1), weight(3, x, y));
        for (int y = h - 2; y >= 0; --y)
            for (int x = 1; x <= w - 2; ++x)
                blend<C>(at(x, y), at(x, y + 1), weight(4, x, y));
        break;
    case 5:
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x)
                blend<C>(at(x, y), at(x - 1, y - 1), weight(5, x, y));
        for (int y = h - 2; y >= 0; --y)
            for (int x = w - 2; x >= 0; --x)
                blend<C>(at(x, y), at(x + 1, y + 1), weight(6, x, y));
        break;
    default:
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x)
                blend<C>(at(x, y), at(x + 1, y - 1), weight(7, x, y));
        for (int y = h - 2; y >= 0; --y)
            for (int x = 1; x <= w - 2; ++x)
                blend<C>(at(x, y), at(x - 1, y + 1), weight(8, x, y));
        break;
    }
}

// Where a pass finds its edge value, as an (x, y) offset from the pixel: the forward
// passes read it at the source, the backward passes at the pixel itself.
inline void edgeOffset(int pass, int& dx, int& dy)
{
    static const int offsets[9][2] = {{0, 0}, {-1, 0}, {0, 0}, {0, -1}, {0, 0}, {-1, -1}, {0, 0}, {1, -1}, {0, 0}};
    dx = offsets[pass][0];
    dy = offsets[pass][1];
}

// The edge value that belongs to the pixel (x, y) and its source in a pass.
inline float edgeValue(const EdgeValue* axis, const EdgeValue* diagonal, int w, int pass, int x, int y)
{
    int dx, dy;
    edgeOffset(pass, dx, dy);
    const EdgeValue& e = (pass <= 4 ? axis : diagonal)[size_t(y + dy) * w + (x + dx)];
    const bool second = pass == 3 || pass == 4 || pass == 7 || pass == 8;
    return second ? e.second : e.first;
}

// The level loop shared by the members that keep the fine, middle and final levels.
template <int C>
void smoothLevels(float* input, const EdgeValue* axis, const EdgeValue* diagonal, float* finalOut, float* middle, int w,
                  int h, int levels, float base, AbortTester* abort)
{
    if (w <= 0 || h <= 0)
        return;
    const size_t count = size_t(w) * size_t(h) * C;
    if (finalOut != input)
        std::memcpy(finalOut, input, count * sizeof(float));
    for (int i = 0; i < levels; ++i) {
        if (abort)
            abort->CheckAbort();
        const float k = std::pow(float(i + 1), 0.3f) * base;
        auto weight = [&](int pass, int x, int y) { return stepWeight(k, edgeValue(axis, diagonal, w, pass, x, y)); };
        passPair<C>(finalOut, w, h, 1, weight);
        passPair<C>(finalOut, w, h, 3, weight);
        if (abort)
            abort->CheckAbort();
        passPair<C>(finalOut, w, h, 5, weight);
        passPair<C>(finalOut, w, h, 7, weight);
        if (i == 0 && finalOut != input)
            std::memcpy(input, finalOut, count * sizeof(float));
        if (i == levels / 2)
            std::memcpy(middle, finalOut, count * sizeof(float));
    }
}

float colorBase(float amount)
{
    return std::max(0.1f, 500.0f / (5.0f * amount + 1.0f));
}

// Fills the weight image of a pass pair: exp(-k f) for every entry of rows 0..h-2, which
// covers the pixels both passes of the pair read (the backward pass reaches one column or
// row further than the forward one).
void fillWeights(std::vector<float>& weights, const EdgeValue* field, bool second, int w, int h, float k)
{
    for (int y = 0; y <= h - 2; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            weights[i] = stepWeight(k, second ? field[i].second : field[i].first);
        }
}

} // namespace

void smoothLumLevels(float* plane, const EdgeValue* axis, const EdgeValue* diagonal, float* finalOut, float* middle,
                     int w, float detail, int h, int levels, AbortTester* abort)
{
    const float base = std::max(1.0f, 1001.0f - 10.0f * detail);
    smoothLevels<1>(plane, axis, diagonal, finalOut, middle, w, h, levels, base, abort);
}

void smoothColorLevels(float* yuv, const EdgeValue* axis, const EdgeValue* diagonal, float* finalOut, float* middle,
                       int w, float amount, int h, int levels)
{
    smoothLevels<3>(yuv, axis, diagonal, finalOut, middle, w, h, levels, colorBase(amount), nullptr);
}

void smoothColorInPlace(const EdgeValue* axis, const EdgeValue* diagonal, float* yuv, int w, float amount, int h,
                        int levels, AbortTester* abort)
{
    if (w <= 0 || h <= 1)
        return;
    const float base = colorBase(amount);
    std::vector<float> weights(size_t(w) * size_t(h));
    auto weight = [&](int pass, int x, int y) {
        int dx, dy;
        edgeOffset(pass, dx, dy);
        return weights[size_t(y + dy) * w + (x + dx)];
    };
    for (int level = 0; level < levels; ++level) {
        if (abort)
            abort->CheckAbort();
        const float k = std::pow(float(level + 1), 0.3f) * base;
        fillWeights(weights, axis, false, w, h, k);
        passPair<3>(yuv, w, h, 1, weight);
        fillWeights(weights, axis, true, w, h, k);
        passPair<3>(yuv, w, h, 3, weight);
        if (abort)
            abort->CheckAbort();
        fillWeights(weights, diagonal, false, w, h, k);
        passPair<3>(yuv, w, h, 5, weight);
        fillWeights(weights, diagonal, true, w, h, k);
        passPair<3>(yuv, w, h, 7, weight);
    }
}
