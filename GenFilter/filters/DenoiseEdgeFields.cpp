#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"

namespace {

// A Gaussian of sigma 2 sampled at -2..2, normalised to sum 1.
constexpr float kTapB = 0.15246914f;
constexpr float kTapC = 0.2218413f;
constexpr float kTapD = 0.25137913f;

// Filters n entries of C floats, `stride` floats apart, through the scratch line.
template <int C> void smoothLine(float* line, ptrdiff_t stride, int n, float* scratch)
{
    auto x = [&](int k, int c) { return line[k * stride + c]; };
    for (int c = 0; c < C; ++c) {
        scratch[0 * C + c] = 2 * kTapB * x(2, c) + 2 * kTapC * x(1, c) + kTapD * x(0, c);
        scratch[1 * C + c] = 2 * kTapB * x(3, c) + kTapC * (x(0, c) + x(2, c)) + kTapD * x(1, c);
        for (int k = 2; k <= n - 3; ++k)
            scratch[k * C + c]
                = kTapB * (x(k - 2, c) + x(k + 2, c)) + kTapC * (x(k - 1, c) + x(k + 1, c)) + kTapD * x(k, c);
        scratch[(n - 2) * C + c] = 2 * kTapB * x(n - 4, c) + kTapC * (x(n - 3, c) + x(n - 1, c)) + kTapD * x(n - 2, c);
        scratch[(n - 1) * C + c] = 2 * kTapB * x(n - 3, c) + 2 * kTapC * x(n - 2, c) + kTapD * x(n - 1, c);
    }
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < C; ++c)
            line[k * stride + c] = scratch[k * C + c];
}

template <int C> void smoothField(float* field, int w, int h)
{
    if (w < 4 || h < 4)
        return;
    std::vector<float> scratch(size_t(std::max(w, h)) * C);
    for (int x = 0; x < w; ++x)
        smoothLine<C>(field + ptrdiff_t(x) * C, ptrdiff_t(w) * C, h, scratch.data());
    for (int y = 0; y < h; ++y)
        smoothLine<C>(field + ptrdiff_t(y) * w * C, C, w, scratch.data());
}

// Smooths both fields, then weights them by the pixel's own luminance: edges in bright
// areas count up to twice as much as in black ones.
void smoothAndWeight(EdgeValue* axis, EdgeValue* diagonal, int w, int h, const float* luminance, int lumStride)
{
    smoothEdgeField(axis, w, h);
    smoothEdgeField(diagonal, w, h);
    const size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i) {
        const float g = 0.5f * luminance[i * lumStride] + 0.5f;
        axis[i].first *= g;
        axis[i].second *= g;
        diagonal[i].first *= g;
        diagonal[i].second *= g;
    }
}

float reencode(float a)
{
    if (a < 0.0f)
        return a;
    if (a > 1.0f)
        return std::pow(1.0f + 0.2062f * (a - 1.0f), 0.5556f);
    if (a < 0.196078f)
        return std::pow(a + 14.841116f * a * a - 46.038178f * a * a * a, 0.5556f);
    return std::pow(-0.0430912f + 2.87626f * a - 2.829453f * a * a + 0.996283f * a * a * a, 0.5556f);
}

} // namespace

void smoothEdgeField(EdgeValue* field, int w, int h)
{
    smoothField<2>(&field->first, w, h);
}

void smoothTripletField(float* field, int w, int h)
{
    smoothField<3>(field, w, h);
}

void computeLumEdgeFields(const float* plane, EdgeValue* axis, EdgeValue* diagonal, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    if (h >= 2 && w >= 3) {
        for (int y = 0; y <= h - 2; ++y) {
            const float* row = plane + ptrdiff_t(y) * w;
            const float* below = row + w;
            for (int x = 1; x <= w - 2; ++x) {
                const size_t i = size_t(y) * w + x;
                axis[i].first = std::fabs(row[x + 1] - row[x]);
                axis[i].second = std::fabs(below[x] - row[x]);
                diagonal[i].first = std::fabs(below[x + 1] - row[x]);
                diagonal[i].second = std::fabs(below[x - 1] - row[x]);
            }
        }
    }
    smoothAndWeight(axis, diagonal, w, h, plane, 1);
}

void computeColorEdgeFields(const float* yuv, EdgeValue* axis, EdgeValue* diagonal, int w, int h, float weightY,
                            float weightU, float weightV)
{
    if (w <= 0 || h <= 0)
        return;
    auto diff = [&](const float* p, const float* q) {
        return weightY * std::fabs(q[0] - p[0]) + weightU * std::fabs(q[1] - p[1]) + weightV * std::fabs(q[2] - p[2]);
    };
    if (h >= 2 && w >= 3) {
        const ptrdiff_t rowStride = ptrdiff_t(w) * 3;
        for (int y = 0; y <= h - 2; ++y) {
            const float* row = yuv + y * rowStride;
            const float* below = row + rowStride;
            for (int x = 1; x <= w - 2; ++x) {
                const size_t i = size_t(y) * w + x;
                const float* p = row + 3 * x;
                axis[i].first = diff(p, p + 3);
                axis[i].second = diff(p, below + 3 * x);
                diagonal[i].first = diff(p, below + 3 * (x + 1));
                diagonal[i].second = diff(p, below + 3 * (x - 1));
            }
        }
    }
    smoothAndWeight(axis, diagonal, w, h, yuv, 3);
}

void toPerceptualYuv(const float* source, float* destination, int count)
{
    for (int i = 0; i < count; ++i) {
        const float y = source[3 * i];
        const float u = source[3 * i + 1];
        const float v = source[3 * i + 2];
        const float r = reencode(y + 1.139828f * v - 3.945707e-5f * u);
        const float g = reencode(y - 0.39461017f * u - 0.5805003f * v);
        const float b = reencode(y + 2.0319996f * u - 0.00048137625f * v);
        destination[3 * i] = 0.299f * r + 0.587f * g + 0.114f * b;
        destination[3 * i + 1] = -0.147f * r - 0.289f * g + 0.436f * b;
        destination[3 * i + 2] = 0.615f * r - 0.515f * g - 0.1f * b;
    }
}
