#include "GenFilter/filters/BayerAdaptiveDemosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GenFilter/filters/EdgeSmoothing.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"

using namespace rawkernel;

namespace {

// Averages the estimates whose gradient is within max(1.5 x the smallest, threshold - 1)
// of zero; estimates carry twice the value, so the mean is halved with rounding.
int combine(const int gradient[4], const int estimate[4], int directionThreshold)
{
    const int gmin = std::min(std::min(gradient[0], gradient[1]), std::min(gradient[2], gradient[3]));
    const int t = std::max(3 * gmin / 2, directionThreshold - 1);
    int64_t sum = 0;
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (gradient[i] <= t) {
            sum += estimate[i];
            ++n;
        }
    return int((sum + n) / (2 * n));
}

int lowest(int a, int b, int c, int d)
{
    return std::min(std::min(a, b), std::min(c, d));
}

int highest(int a, int b, int c, int d)
{
    return std::max(std::max(a, b), std::max(c, d));
}

// Samples around one site: at(dy, dx, k).
struct Around
{
    const uint16_t* p;
    ptrdiff_t rs;
    ptrdiff_t ps;
    int operator()(int dy, int dx, int k) const { return p[dy * rs + dx * ps + k]; }
};

void integerGreen(const Around& a, uint16_t* out, int c, int threshold)
{
    const auto G = [&](int dy, int dx) { return a(dy, dx, 1); };
    const auto C = [&](int dy, int dx) { return a(dy, dx, c); };
    const int gradient[4] = {
        std::abs(G(0, 1) - G(0, -1)) + std::abs(G(-1, 2) - G(-1, -2)) + std::abs(G(1, 2) - G(1, -2)),
        std::abs(G(1, 0) - G(-1, 0)) + std::abs(G(2, -1) - G(-2, -1)) + std::abs(G(2, 1) - G(-2, 1)),
        std::abs(C(2, 2) - C(-2, -2)) + std::abs(G(1, 2) - G(-2, -1)) + std::abs(G(2, 1) - G(-1, -2)),
        std::abs(C(2, -2) - C(-2, 2)) + std::abs(G(1, -2) - G(-2, 1)) + std::abs(G(2, -1) - G(-1, 2)),
    };
    const int cross = G(-1, 0) + G(0, -1) + G(0, 1) + G(1, 0);
    const int estimate[4] = {
        (G(-1, 2) + G(-1, -2) + G(1, 2) + G(1, -2) + 4 * G(0, -1) + 4 * G(0, 1)) / 6 + C(0, 0)
            - ((C(0, -2) + C(0, 2)) >> 1),
        (G(-2, -1) + G(-2, 1) + G(2, -1) + G(2, 1) + 4 * G(-1, 0) + 4 * G(1, 0)) / 6 + C(0, 0)
            - ((C(-2, 0) + C(2, 0)) >> 1),
        C(0, 0) + ((cross + G(-1, -2) + G(1, 2) + G(-2, -1) + G(2, 1)) >> 2) - ((C(-2, -2) + C(2, 2)) >> 1),
        C(0, 0) + ((cross + G(-1, 2) + G(1, -2) + G(-2, 1) + G(2, -1)) >> 2) - ((C(-2, 2) + C(2, -2)) >> 1),
    };
    const int v = combine(gradient, estimate, threshold);
    out[1] = uint16_t(
        std::clamp(v, lowest(G(0, -1), G(0, 1), G(-1, 0), G(1, 0)), highest(G(0, -1), G(0, 1), G(-1, 0), G(1, 0))));
}

void floatGreen(const Around& a, uint16_t* out, int c)
{
    const int y = 2 - c;
    const float wa = c == 2 ? 0.15f : 0.05f;
    const float wb = c == 2 ? 0.05f : 0.15f;
    const auto G = [&](int dy, int dx) { return a(dy, dx, 1); };
    const auto C = [&](int dy, int dx) { return a(dy, dx, c); };
    const auto Y = [&](int dy, int dx) { return a(dy, dx, y); };
    const float right = 0.6f * float(G(0, 1)) + wa * float(Y(-1, 1) + Y(1, 1)) + wb * float(C(0, 0) + C(0, 2));
    const float up = 0.6f * float(G(-1, 0)) + wa * float(Y(-1, -1) + Y(-1, 1)) + wb * float(C(0, 0) + C(-2, 0));
    const float left = 0.6f * float(G(0, -1)) + wa * float(Y(-1, -1) + Y(1, -1)) + wb * float(C(0, 0) + C(0, -2));
    const float down = 0.6f * float(G(1, 0)) + wa * float(Y(1, -1) + Y(1, 1)) + wb * float(C(0, 0) + C(2, 0));
    const float lap = float(C(0, 0)) - float(4 * C(0, 0) + C(0, -2) + C(0, 2) + C(-2, 0) + C(2, 0)) * 0.125f;
    const int ym = ((Y(-1, -1) + Y(-1, 1) + Y(1, -1) + Y(1, 1)) >> 2) + 1;
    const float chroma = c == 2 ? 0.1f * float(C(0, 0)) + 0.3f * float(ym) : 0.1f * float(ym) + 0.3f * float(C(0, 0));
    const float w = ((right + up + left + down) * 0.25f + lap / 3.0f - chroma) / 0.6f;
    const int lo = lowest(G(0, -1), G(0, 1), G(-1, 0), G(1, 0));
    const int hi = highest(G(0, -1), G(0, 1), G(-1, 0), G(1, 0));
    int v;
    if (w <= float(lo))
        v = lo;
    else if (w >= float(hi))
        v = hi;
    else
        v = int(std::floor(w + 0.5f));
    out[1] = uint16_t(v);
}

// The three chroma targets of the square whose native x site is at a; t = 1 swaps the
// offsets of the first target to give the second.
void integerChroma(const Around& a, uint16_t* base, int x, int threshold)
{
    const auto G = [&](int dy, int dx) { return a(dy, dx, 1); };
    const auto X = [&](int dy, int dx) { return a(dy, dx, x); };
    const int lo = lowest(X(0, 0), X(0, 2), X(2, 0), X(2, 2));
    const int hi = highest(X(0, 0), X(0, 2), X(2, 0), X(2, 2));
    for (int t = 0; t < 2; ++t) {
        const auto g = [&](int dy, int dx) { return t ? G(dx, dy) : G(dy, dx); };
        const auto xs = [&](int dy, int dx) { return t ? X(dx, dy) : X(dy, dx); };
        const int r = g(0, 1) - ((g(-1, 0) + g(-1, 2) + g(1, 0) + g(1, 2)) >> 2);
        const int gradient[4] = {
            std::abs(xs(0, 2) - xs(0, 0)) + ((std::abs(xs(-2, 0) - xs(-2, 2)) + std::abs(xs(2, 0) - xs(2, 2))) >> 1)
                + ((std::abs(g(-1, 0) - g(-1, 2)) + std::abs(g(1, 0) - g(1, 2))) >> 1),
            std::abs(xs(-2, 0) - xs(2, 0)) + std::abs(xs(-2, 2) - xs(2, 2)) + std::abs(g(-2, 1) - g(2, 1)),
            std::abs(xs(-2, 0) - xs(0, 2)) + std::abs(xs(0, 0) - xs(2, 2)) + std::abs(g(-1, 0) - g(1, 2)),
            std::abs(xs(-2, 2) - xs(0, 0)) + std::abs(xs(0, 2) - xs(2, 0)) + std::abs(g(-1, 2) - g(1, 0)),
        };
        const int estimate[4] = {
            xs(0, 0) + xs(0, 2) + r,
            ((xs(-2, 0) + xs(-2, 2) + xs(2, 0) + xs(2, 2)) >> 1) + r,
            g(0, 1) + ((xs(-2, 0) + xs(2, 2) + xs(0, 0) + xs(0, 2)) >> 1) - ((g(-1, 0) + g(1, 2)) >> 1),
            g(0, 1) + ((xs(-2, 2) + xs(2, 0) + xs(0, 0) + xs(0, 2)) >> 1) - ((g(-1, 2) + g(1, 0)) >> 1),
        };
        const int v = std::clamp(combine(gradient, estimate, threshold), lo, hi);
        (t ? base + a.rs : base + a.ps)[x] = uint16_t(v);
    }
    const int g1 = G(1, 1);
    const int gradient[4] = {
        std::abs(X(0, 0) - X(0, 2)) + std::abs(X(2, 0) - X(2, 2)) + std::abs(G(1, 0) - G(1, 2)),
        std::abs(X(0, 0) - X(2, 0)) + std::abs(X(0, 2) - X(2, 2)) + std::abs(G(0, 1) - G(2, 1)),
        std::abs(X(0, 0) - X(2, 2)) + ((std::abs(X(4, 2) - X(0, -2)) + std::abs(X(2, 4) - X(-2, 0))) >> 1)
            + ((std::abs(G(1, 2) - G(0, 1)) + std::abs(G(2, 1) - G(1, 0))) >> 1),
        std::abs(X(0, 2) - X(2, 0)) + ((std::abs(X(2, -2) - X(-2, 2)) + std::abs(X(4, 0) - X(0, 4))) >> 1)
            + ((std::abs(G(1, 0) - G(0, 1)) + std::abs(G(2, 1) - G(1, 2))) >> 1),
    };
    const int estimate[4] = {
        g1 + ((X(0, -2) + X(0, 0) + X(0, 2) + X(0, 4) + X(2, -2) + X(2, 0) + X(2, 2) + X(2, 4)) >> 2)
            - ((G(1, 0) + G(1, 2)) >> 1),
        g1 + ((X(-2, 0) + X(0, 0) + X(2, 0) + X(4, 0) + X(-2, 2) + X(0, 2) + X(2, 2) + X(4, 2)) >> 2)
            - ((G(0, 1) + G(2, 1)) >> 1),
        X(0, 0) + X(2, 2) + g1 - ((G(0, 0) + G(2, 2)) >> 1),
        X(0, 2) + X(2, 0) + g1 - ((G(2, 0) + G(0, 2)) >> 1),
    };
    base[a.rs + a.ps + x] = uint16_t(std::clamp(combine(gradient, estimate, threshold), lo, hi));
}

void floatChroma(const Around& a, uint16_t* base, int x)
{
    const auto G = [&](int dy, int dx) { return a(dy, dx, 1); };
    const auto X = [&](int dy, int dx) { return a(dy, dx, x); };
    const float k = x == 0 ? 0.39f : 0.65f;
    const int lo = lowest(X(0, 0), X(0, 2), X(2, 0), X(2, 2));
    const int hi = highest(X(0, 0), X(0, 2), X(2, 0), X(2, 2));
    const auto put = [&](uint16_t* out, int residual, int average) {
        const int v = int(k * float(residual) + float(average) + 0.5f);
        out[x] = uint16_t(std::clamp(v, lo, hi));
    };
    put(base + a.ps, G(0, 1) - (G(-1, 0) + G(-1, 2) + G(1, 0) + G(1, 2)) / 4, (X(0, 0) + X(0, 2)) / 2);
    put(base + a.rs, G(1, 0) - (G(0, -1) + G(0, 1) + G(2, -1) + G(2, 1)) / 4, (X(0, 0) + X(2, 0)) / 2);
    put(base + a.rs + a.ps, G(1, 1) - (G(0, 0) + G(0, 2) + G(2, 0) + G(2, 2)) / 4,
        (X(0, 0) + X(0, 2) + X(2, 0) + X(2, 2)) / 4);
}

} // namespace

bool BayerAdaptivePassKernel(const RawKernelContext& context, KSImageBuffer& image, int mode, CfaPattern pattern,
                             int margin)
{
    if (margin < 2 || !isRgb16(image) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern) || !coloursAreRgb(pattern))
        return false;
    const IntRect& b = image.bounds;
    const View16 v(image);
    const int m = margin;
    if (mode == 1) {
        for (int y = b.top + m; y < b.bottom - m; ++y)
            for (int x = b.left + m + (colourAt(pattern, b.left + m, y) == 1); x < b.right - m; x += 2) {
                uint16_t* p = v.at(x, y);
                const Around a{p, v.rowStride, v.pixelStride};
                const int c = colourAt(pattern, x, y);
                if (context.integerVariants)
                    integerGreen(a, p, c, context.directionThreshold);
                else
                    floatGreen(a, p, c);
            }
        return true;
    }
    const int x = mode == 2 ? 2 : 0;
    int y0 = b.top + m, x0 = b.left + m;
    const int tries[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& t : tries)
        if (colourAt(pattern, b.left + m + t[1], b.top + m + t[0]) == x) {
            y0 = b.top + m + t[0];
            x0 = b.left + m + t[1];
            break;
        }
    const int edge = std::max(m, 4);
    for (int y = y0; y < b.bottom - edge; y += 2)
        for (int xx = x0; xx < b.right - edge; xx += 2) {
            uint16_t* p = v.at(xx, y);
            const Around a{p, v.rowStride, v.pixelStride};
            if (context.integerVariants)
                integerChroma(a, p, x, context.directionThreshold);
            else
                floatChroma(a, p, x);
        }
    return true;
}

bool BayerAdaptiveDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern)
{
    if (!isRgb16(image) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern) || !coloursAreRgb(pattern))
        return false;
    for (const IntRect& block : image.bounds.DivideIntoBlocks(512)) {
        IntRect grown = block.Expanded(6);
        grown.Intersect(image.bounds);
        KSImageBuffer first(image.organization, grown, 2, false);
        KSImageBuffer second(image.organization, grown, 2, false);
        CopyTile16(image, first, IntRect());
        CopyTile16(image, second, IntRect());
        for (int mode : {1, 0, 2})
            BayerAdaptivePassKernel(context, first, mode, pattern, 2);
        if (context.integerVariants) {
            CopyTile16(first, image, block);
        } else {
            EdgeSmoothingKernel(first, second, 255, 2);
            CopyTile16(second, image, block);
        }
    }
    return true;
}
