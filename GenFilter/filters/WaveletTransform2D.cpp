#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "GenFilter/filters/WaveletTransform2D.h"

namespace {

// The 4-coefficient Daubechies scaling filter in single precision.
constexpr float kC0 = 0.4829629f;
constexpr float kC1 = 0.8365163f;
constexpr float kC2 = 0.22414386f;
constexpr float kC3 = -0.12940952f;

// Level count and padded length of a side: the smallest power of two that holds it.
void levelsAndPadded(int m, int& levels, int& padded)
{
    if (m <= 0) {
        levels = 1;
        padded = 2;
        return;
    }
    levels = 0;
    padded = 1;
    while (padded < m) {
        padded *= 2;
        ++levels;
    }
}

} // namespace

WaveletFilter WaveletFilter::daubechies(int)
{
    WaveletFilter f;
    f.order = 4;
    f.cc = {0.4829629f, 0.8365163f, 0.2241439f, -0.1294095f};
    f.cr.resize(4);
    for (int k = 1; k <= f.order; ++k)
        f.cr[size_t(f.order - k)] = (k % 2 == 1) ? -f.cc[size_t(k - 1)] : f.cc[size_t(k - 1)];
    f.ioff = f.joff = -(f.order / 2);
    return f;
}

void daubechies4Step(float* a, int n, int direction, const WaveletFilter*)
{
    if (n < 4)
        return;
    const int h = n / 2;
    std::vector<float> b(size_t(n) + 1);
    if (direction >= 0) {
        for (int i = 0; i < h; ++i) {
            const int j = 2 * i;
            const float a0 = a[j];
            const float a1 = a[j + 1];
            const float a2 = a[(j + 2) % n];
            const float a3 = a[(j + 3) % n];
            b[size_t(i)] = kC0 * a0 + kC1 * a1 + kC2 * a2 + kC3 * a3;
            b[size_t(i + h)] = kC3 * a0 - kC2 * a1 + kC1 * a2 - kC0 * a3;
        }
    } else {
        // The transpose of the forward step; 1-based a[h], a[n], a[1], a[h + 1] first.
        b[0] = kC2 * a[h - 1] + kC1 * a[n - 1] + kC0 * a[0] + kC3 * a[h];
        b[1] = kC3 * a[h - 1] - kC0 * a[n - 1] + kC1 * a[0] - kC2 * a[h];
        for (int i = 0; i < h - 1; ++i) {
            b[size_t(2 * i + 2)] = kC2 * a[i] + kC1 * a[i + h] + kC0 * a[i + 1] + kC3 * a[i + h + 1];
            b[size_t(2 * i + 3)] = kC3 * a[i] - kC0 * a[i + h] + kC1 * a[i + 1] - kC2 * a[i + h + 1];
        }
    }
    std::copy(b.begin(), b.begin() + n, a);
}

void waveletFilterStep(float* a, int n, int direction, const WaveletFilter* filter)
{
    if (n < 4 || !filter || filter->order <= 0)
        return;
    const int m = filter->order;
    const int h = n / 2;
    const int M = m * n;
    const int mask = n - 1;
    std::vector<float> w(size_t(n), 0.0f);
    for (int ii = 1; ii <= h; ++ii) {
        const int i = 2 * ii - 1;
        for (int k = 1; k <= m; ++k) {
            const int p = (i + M + filter->ioff + k) & mask;
            const int q = (i + M + filter->joff + k) & mask;
            if (direction >= 0) {
                w[size_t(ii - 1)] += filter->cc[size_t(k - 1)] * a[p];
                w[size_t(ii - 1 + h)] += filter->cr[size_t(k - 1)] * a[q];
            } else {
                w[size_t(p)] += filter->cc[size_t(k - 1)] * a[ii - 1];
                w[size_t(q)] += filter->cr[size_t(k - 1)] * a[ii - 1 + h];
            }
        }
    }
    std::copy(w.begin(), w.end(), a);
}

void runWaveletLevels(float* data, int width, int height, int direction, WaveletStep step, int levels,
                      const WaveletFilter* filter)
{
    if (levels <= 0 || width <= 0 || height <= 0 || !step)
        return;
    std::vector<float> column(size_t(height) + 1);
    auto level = [&](int cw, int ch) {
        for (int r = 0; r < ch; ++r)
            step(data + ptrdiff_t(r) * width, cw, direction, filter);
        for (int c = 0; c < cw; ++c) {
            for (int r = 0; r < ch; ++r)
                column[size_t(r)] = data[ptrdiff_t(r) * width + c];
            step(column.data(), ch, direction, filter);
            for (int r = 0; r < ch; ++r)
                data[ptrdiff_t(r) * width + c] = column[size_t(r)];
        }
    };
    if (direction >= 0) {
        int cw = width;
        int ch = height;
        for (int l = 0; l < levels; ++l) {
            level(cw, ch);
            cw >>= 1;
            ch >>= 1;
        }
    } else {
        int cw = width >> levels;
        int ch = height >> levels;
        for (int l = 0; l < levels; ++l) {
            cw *= 2;
            ch *= 2;
            level(cw, ch);
        }
    }
}

WaveletTransform2D::WaveletTransform2D(const float* src, float* dst, int w, int h, int requestedLevels, int kind,
                                       int order, float levelGain)
    : source(src), destination(dst), width(w), height(h)
{
    levelsAndPadded(width, levelsW, paddedW);
    levelsAndPadded(height, levelsH, paddedH);
    N = paddedW < paddedH ? paddedH : paddedW;
    L = std::max(levelsW, levelsH);
    levels = (requestedLevels >= 1 && requestedLevels <= L) ? requestedLevels : 1;
    // A 1 x 1 image has L = 0 yet uses one level: the tables are sized for at least one.
    const int reserved = std::max(L, levels);
    try {
        floatStorage.assign(size_t(N) * size_t(N) + 2 * size_t(reserved) + 4, 0.0f);
        intStorage.assign(3 * size_t(reserved) + 6, 0);
    } catch (const std::bad_alloc&) {
        // No work array: every transform and copy of this context becomes a no-op,
        // which its users check through state.
        floatStorage.clear();
        intStorage.clear();
        state = 0;
        return;
    }
    work = floatStorage.data() + 1;
    weights = floatStorage.data() + size_t(N) * size_t(N) + 2;
    sizesN = intStorage.data();
    sizesW = intStorage.data() + reserved + 2;
    sizesH = intStorage.data() + 2 * reserved + 4;

    const int P = 1 << levels;
    sizesN[0] = 0;
    sizesN[1] = N / P;
    for (int k = 1; k <= levels; ++k)
        sizesN[k + 1] = 2 * sizesN[k];
    sizesW[0] = sizesH[0] = 0;
    for (int k = 1; k <= levels + 1; ++k) {
        sizesW[k] = int((long long)width * (1LL << (k - 1)) / P);
        sizesH[k] = int((long long)height * (1LL << (k - 1)) / P);
    }
    state = 1;
    stepKind = kind;
    filterOrder = 4;
    (void)order;
    filter = WaveletFilter::daubechies(filterOrder);
    gain = levelGain < 1.0f ? 4.0f : levelGain;
    weights[0] = 1.0f / float(P);
    for (int l = 1; l <= 2 * levels; ++l)
        weights[l] = gain * std::ldexp(1.0f, l) / float(P);
}

WaveletTransform2D::WaveletTransform2D(const float* src, float* dst, int w, int h, int requestedLevels, int kind,
                                       float levelGain)
    : WaveletTransform2D(src, dst, w, h, requestedLevels, kind, 0, levelGain)
{}

int WaveletTransform2D::paddedSizes(int& pw, int& ph) const
{
    pw = paddedW;
    ph = paddedH;
    return N;
}

void WaveletTransform2D::copyOut(float* out) const
{
    if (work)
        std::memcpy(out, work, size_t(N) * size_t(N) * sizeof(float));
}

void WaveletTransform2D::copyIn(const float* in)
{
    if (work)
        std::memcpy(work, in, size_t(N) * size_t(N) * sizeof(float));
}

void WaveletTransform2D::load()
{
    if (!work)
        return;
    std::fill(work, work + size_t(N) * size_t(N), 0.0f);
    if (!source || width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y)
        std::memcpy(work + size_t(y) * N, source + size_t(y) * width, size_t(width) * sizeof(float));
}

void WaveletTransform2D::unload()
{
    if (!work || !destination || width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y)
        std::memcpy(destination + size_t(y) * width, work + size_t(y) * N, size_t(width) * sizeof(float));
}

WaveletStep WaveletTransform2D::step() const
{
    return stepKind == 0 ? daubechies4Step : stepKind == 1 ? waveletFilterStep : nullptr;
}

void WaveletTransform2D::forward(int direction)
{
    if (!work)
        return;
    load();
    if (WaveletStep s = step())
        runWaveletLevels(work, N, N, direction, s, levels, &filter);
    state = direction;
}

void WaveletTransform2D::inverse()
{
    if (!work)
        return;
    if (WaveletStep s = step())
        runWaveletLevels(work, N, N, -1, s, levels, &filter);
    state = -1;
    unload();
}

void WaveletTransform2D::shapeBands(float shrink, float lift)
{
    if (!work)
        return;
    const int V = levels;
    auto forBlock = [&](int r0, int r1, int c0, int c1, auto fn) {
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                fn(work[size_t(r) * N + c]);
    };
    // The three blocks of detail band i: right of, below and diagonal to the coarser square.
    auto forBand = [&](int i, auto fn) {
        const int a = sizesN[i];
        const int b = sizesN[i + 1];
        forBlock(0, a, a, b, fn);
        forBlock(a, b, 0, a, fn);
        forBlock(a, b, a, b, fn);
    };
    const float liftFactor = lift / 100.0f;
    if (liftFactor > 0.0f && sizesN[0] < sizesN[1])
        forBlock(0, sizesN[1], 0, sizesN[1], [&](float& c) { c = (c - 0.12f) * (1.0f + liftFactor) + 0.12f; });
    const float t = shrink / 1000.0f;
    if (t > 0.0f)
        forBand(V, [&](float& c) {
            if (std::fabs(c) <= t)
                c = 0.0f;
            else
                c = c > 0.0f ? c - t : c + t;
        });
    const float attenuation = (200.0f - shrink) / 200.0f;
    if (V >= 2 && attenuation < 1.0f)
        forBand(V - 1, [&](float& c) { c *= attenuation; });
}
