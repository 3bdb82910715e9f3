#include "GenFilter/filters/BayerRefineKernels.h"

#include <cstdlib>
#include <new>

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

bool chromaDirectionWeights(const int32_t* P0, const int32_t* Dh, const int32_t* Dv, int W, int H, int32_t* weights)
{
    const size_t n = size_t(W) * size_t(H);
    std::vector<int64_t> eh, ev, gh, gv;
    try {
        eh.assign(n, 0);
        ev.assign(n, 0);
        gh.assign(n, 0);
        gv.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto at = [W](int x, int y) { return size_t(y) * size_t(W) + size_t(x); };
    for (size_t i = 0; i < n; ++i)
        weights[i] = 5000;
    if (H < 7 || W < 7)
        return true;
    const auto p = [&](int x, int y) { return int64_t(P0[at(x, y)]); };
    for (int y = 2; y <= H - 3; ++y)
        for (int x = 2; x <= W - 3; ++x) {
            const int64_t h = p(x - 1, y) + (p(x, y) - p(x - 2, y)) / 2 - p(x + 1, y) - (p(x, y) - p(x + 2, y)) / 2;
            const int64_t v = p(x, y - 1) + (p(x, y) - p(x, y - 2)) / 2 - p(x, y + 1) - (p(x, y) - p(x, y + 2)) / 2;
            eh[at(x, y)] = h * h;
            ev[at(x, y)] = v * v;
            gh[at(x, y)] = 1 + std::llabs(p(x + 2, y) - p(x, y)) + std::llabs(p(x + 1, y) - p(x - 1, y))
                + std::llabs(p(x, y) - p(x - 2, y));
            gv[at(x, y)] = 1 + std::llabs(p(x, y + 2) - p(x, y)) + std::llabs(p(x, y + 1) - p(x, y - 1))
                + std::llabs(p(x, y) - p(x, y - 2));
        }
    const auto variance = [](const int32_t* d, ptrdiff_t step) {
        int64_t s = 0, q = 0;
        for (int k = 0; k < 4; ++k) {
            s += d[k * step];
            q += int64_t(d[k * step]) * d[k * step];
        }
        return 4 * q - s * s;
    };
    for (int y = 3; y < H - 3; ++y)
        for (int x = 3; x < W - 3; ++x) {
            const int64_t R = gh[at(x - 1, y)] * 10000 / (gh[at(x - 1, y)] + gh[at(x + 1, y)]);
            const int64_t S = gv[at(x, y - 1)] * 10000 / (gv[at(x, y - 1)] + gv[at(x, y + 1)]);
            const int64_t vhl = variance(&Dh[at(x - 3, y)], 1), vhr = variance(&Dh[at(x, y)], 1);
            const int64_t vvu = variance(&Dv[at(x, y - 3)], W), vvd = variance(&Dv[at(x, y)], W);
            const int64_t vh = R * vhr + (10000 - R) * vhl;
            const int64_t vv = S * vvd + (10000 - S) * vvu;
            int64_t U = (vh + 1) * 10000 / (vh + vv + 2);
            const int64_t hn = R * (eh[at(x, y)] + eh[at(x + 1, y)] + eh[at(x + 2, y)])
                + (10000 - R) * (eh[at(x - 2, y)] + eh[at(x - 1, y)] + eh[at(x, y)]) + 1;
            const int64_t vn = S * (ev[at(x, y)] + ev[at(x, y + 1)] + ev[at(x, y + 2)])
                + (10000 - S) * (ev[at(x, y - 2)] + ev[at(x, y - 1)] + ev[at(x, y)]);
            const int64_t Rp = hn * 10000 / (vn + hn + 1);
            if ((5000 - Rp) * (5000 - U) <= 0 || std::llabs(5000 - Rp) >= std::llabs(5000 - U))
                U = Rp;
            weights[at(x, y)] = int32_t(10000 - U);
        }
    return true;
}

bool AdaptiveChromaDemosaicKernel(const KSImageBuffer& source, KSImageBuffer& destination, const CfaPattern& pattern)
{
    if (source.sampleBytes != 2 || !isRgb16(destination) || !isSquare(pattern))
        return false;
    const IntRect area = source.bounds.Intersection(destination.bounds);
    const int W = area.Width(), H = area.Height();
    if (W < 11 || H < 11)
        return false;
    const size_t n = size_t(W) * size_t(H);
    std::vector<int32_t> P0, P1, P2, P3, P4;
    try {
        P0.assign(n, 0);
        P1.assign(n, 0);
        P2.assign(n, 0);
        P3.assign(n, 0);
        P4.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto at = [W](int x, int y) { return size_t(y) * size_t(W) + size_t(x); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            P0[at(x, y)] = *reinterpret_cast<const uint16_t*>(source.PixelAddress(area.left + x, area.top + y));
    for (int y = 0; y < H; ++y)
        for (int x = 1; x <= W - 2; ++x)
            P4[at(x, y)] = P0[at(x, y)] / 2 - (P0[at(x - 1, y)] + P0[at(x + 1, y)]) / 4;
    for (int y = 1; y <= H - 2; ++y)
        for (int x = 0; x < W; ++x)
            P1[at(x, y)] = P4[at(x, y)] / 2 - (P4[at(x, y - 1)] + P4[at(x, y + 1)]) / 4;
    for (int y = 2; y <= H - 3; ++y)
        for (int x = 0; x < W; ++x)
            P4[at(x, y)]
                = (P0[at(x, y)] - P0[at(x, y - 1)] - P0[at(x, y + 1)]) / 4 + (P0[at(x, y - 2)] + P0[at(x, y + 2)]) / 8;
    for (int y = 0; y < H; ++y)
        for (int x = 1; x <= W - 2; ++x)
            P3[at(x, y)] = P4[at(x, y)] / 2 + (P4[at(x - 1, y)] + P4[at(x + 1, y)]) / 4;
    for (int y = 0; y < H; ++y)
        for (int x = 2; x <= W - 3; ++x)
            P4[at(x, y)]
                = (P0[at(x, y)] - P0[at(x - 1, y)] - P0[at(x + 1, y)]) / 4 + (P0[at(x - 2, y)] + P0[at(x + 2, y)]) / 8;
    for (int y = 1; y <= H - 2; ++y)
        for (int x = 0; x < W; ++x)
            P2[at(x, y)] = P4[at(x, y)] / 2 + (P4[at(x, y - 1)] + P4[at(x, y + 1)]) / 4;
    if (!chromaDirectionWeights(P0.data(), P2.data(), P3.data(), W, H, P4.data()))
        return false;
    for (int y = 2; y < H - 2; ++y) {
        const int ay = area.top + y;
        const bool redRow = colourAt(pattern, area.left, ay) == 0 || colourAt(pattern, area.left + 1, ay) == 0;
        for (int x = 2; x < W - 2; ++x) {
            const size_t i = at(x, y);
            const int64_t s = P0[i], h = P1[i], w = P4[i], dh = P2[i], dv = P3[i];
            const int c = colourAt(pattern, area.left + x, ay);
            int64_t D = 0, e = 0, k = 0;
            if (c == 0) {
                D = (-((10000 - w) * dv + w * dh)) / 10000;
                e = s - h + 2 * D;
                k = -h;
            } else if (c == 2) {
                D = ((10000 - w) * dv + w * dh) / 10000;
                e = s - h - 2 * D;
                k = -h;
            } else if (c == 1) {
                D = (redRow ? w * dh - (10000 - w) * dv : (10000 - w) * dv - w * dh) / 10000;
                e = s - h;
                k = h;
            }
            if (e >= 65536) {
                const int64_t q = e / 10;
                k = k * 6553 / q;
                D = D * 6553 / q;
                e = 65535;
            }
            uint16_t* px = pixel16(destination, area.left + x, ay);
            px[0] = uint16_t(clamp16(e - k - 2 * D));
            px[1] = uint16_t(clamp16(e + k));
            px[2] = uint16_t(clamp16(e - k + 2 * D));
        }
    }
    return true;
}
