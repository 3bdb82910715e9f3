#include "FrameworkLib/raw/BayerDemosaic.h"

#include <cstring>
#include <memory>
#include <new>

#include "FrameworkLib/raw/DemosaicToneTables.h"
#include "FrameworkLib/raw/DemosaicVector.h"
#include "FrameworkLib/raw/RegionTableLookup.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

using namespace demosaicvec;

namespace {

void check(AbortTester* abort)
{
    if (abort)
        abort->CheckAbort();
}

int positiveMod(int v, int n)
{
    const int m = v % n;
    return m < 0 ? m + n : m;
}

// The code at absolute (x, y) with the row count as modulus for both; a second green is green.
int codeAt(const CfaPattern& pattern, int x, int y)
{
    const int n = int(pattern.size());
    const auto& row = pattern[size_t(positiveMod(y, n))];
    const size_t col = size_t(positiveMod(x, n));
    const int c = col < row.size() ? row[col] : -1;
    return c == 3 ? 1 : c;
}

uint16_t toSample(float v)
{
    if (v < 0.0f)
        return 0;
    if (v > 65535.0f)
        return 65535;
    return uint16_t(v);
}

// One separable filter pass over rows [r0, r1] and columns [c0, c1] (inclusive).
template <typename Fn> void pass(int W, int r0, int r1, int c0, int c1, bool vec, Fn&& f)
{
    for (int r = r0; r <= r1; ++r)
        sweep(r * W + c0, r * W + c1 + 1, vec, f);
}

} // namespace

int BayerLayoutCode(const CfaPattern& pattern, int x, int y)
{
    const int n = int(pattern.size());
    if (n == 0)
        return -1;
    auto cell = [&](int u, int v) {
        const auto& row = pattern[size_t(positiveMod(v, n))];
        const size_t col = size_t(positiveMod(u, n));
        return col < row.size() ? row[col] : -1;
    };
    const int a = cell(x, y), b = cell(x + 1, y), c = cell(x, y + 1), d = cell(x + 1, y + 1);
    if (a == 1 && d == 1)
        return b != 0 ? 1201 : 1021;
    if (b == 1 && c == 1)
        return a != 0 ? 2110 : 74;
    return -1;
}

bool BayerDemosaic(const KSImageBuffer& source, KSImageBuffer& output, const CfaPattern& pattern,
                   AbortTester* abortTester, DemosaicPath path)
{
    const int n = int(pattern.size());
    if (n == 0 || pattern.front().empty() || source.sampleBytes != 2 || source.pixelStride != 1
        || source.organization.IsPlanar() || !source.data || output.sampleBytes != 2
        || output.organization.channelCount < 3 || !output.data)
        return false;
    const bool vec = path == DemosaicPath::Vector;

    // 1. Working region: the tile grown by kBayerTileMargin on every side, cut to the mosaic.
    // Every plane value a tile pixel reads lies within 5 pixels of it, so with 6 each tile
    // comes out exactly as in a demosaic of the whole mosaic.
    const IntRect region = output.bounds.Expanded(kBayerTileMargin, kBayerTileMargin).Intersection(source.bounds);
    const int W = region.IsEmpty() ? 0 : region.Width();
    const int H = region.IsEmpty() ? 0 : region.Height();
    if (W <= 10 || H <= 10)
        return false;

    // 2. The five planes in one block; only the frames the passes don't write are cleared.
    const size_t count = size_t(W) * size_t(H);
    std::unique_ptr<float[]> block(new (std::nothrow) float[count * 5]);
    if (!block)
        return false;
    float* M = block.get();
    float* C1 = M + count;
    float* C2H = C1 + count;
    float* C2V = C2H + count;
    float* K = C2V + count;
    auto clearFrame = [&](float* plane, int frame) {
        for (int r = 0; r < H; ++r) {
            float* row = plane + size_t(r) * size_t(W);
            if (r < frame || r >= H - frame)
                std::memset(row, 0, sizeof(float) * size_t(W));
            else
                for (int c = 0; c < frame && c < W; ++c)
                    row[c] = row[W - 1 - c] = 0.0f;
        }
    };
    clearFrame(C1, 1);
    clearFrame(C2H, 4);
    clearFrame(C2V, 4);

    // 3, 4. Into the perceptual domain.
    const DemosaicToneTables& tables = DemosaicToneTables::shared();
    static_assert(sizeof(float) == sizeof(uint32_t), "table entries are copied as 32-bit words");
    lookupRegionInTable(source, region, reinterpret_cast<uint32_t*>(M),
                        reinterpret_cast<const uint32_t*>(tables.forward.data()), int(tables.forward.size()));
    check(abortTester);

    // 6. The six filter passes.
    pass(W, 0, H - 1, 1, W - 2, vec, [&](auto t, int p) {
        using V = decltype(t);
        store(K + p, V(0.5f) * load<V>(M + p) - V(0.25f) * (load<V>(M + p - 1) + load<V>(M + p + 1)));
    });
    check(abortTester);
    pass(W, 1, H - 2, 1, W - 2, vec, [&](auto t, int p) {
        using V = decltype(t);
        store(C1 + p, V(0.5f) * load<V>(K + p) - V(0.25f) * (load<V>(K + p - W) + load<V>(K + p + W)));
    });
    check(abortTester);
    pass(W, 2, H - 3, 0, W - 1, vec, [&](auto t, int p) {
        using V = decltype(t);
        store(K + p,
              V(0.125f) * (load<V>(M + p - 2 * W) + load<V>(M + p + 2 * W))
                  + V(0.25f) * (load<V>(M + p) - load<V>(M + p - W) - load<V>(M + p + W)));
    });
    check(abortTester);
    pass(W, 2, H - 3, 1, W - 2, vec, [&](auto t, int p) {
        using V = decltype(t);
        store(C2V + p, V(0.5f) * load<V>(K + p) + V(0.25f) * (load<V>(K + p - 1) + load<V>(K + p + 1)));
    });
    check(abortTester);
    pass(W, 0, H - 1, 2, W - 3, vec, [&](auto t, int p) {
        using V = decltype(t);
        store(K + p,
              V(0.125f) * (load<V>(M + p - 2) + load<V>(M + p + 2))
                  + V(0.25f) * (load<V>(M + p) - load<V>(M + p - 1) - load<V>(M + p + 1)));
    });
    check(abortTester);
    pass(W, 1, H - 2, 2, W - 3, vec, [&](auto t, int p) {
        using V = decltype(t);
        store(C2H + p, V(0.5f) * load<V>(K + p) + V(0.25f) * (load<V>(K + p - W) + load<V>(K + p + W)));
    });
    check(abortTester);

    // 7, 8. Blend weights of C2H into K.
    ComputeChromaBlendWeights(M, C2H, C2V, W, H, K, abortTester, path);
    check(abortTester);

    // 9. Back to RGB, row by row.
    const IntRect& tile = output.bounds;
    for (int y = tile.top; y < tile.bottom; ++y) {
        check(abortTester);
        const auto& prow = pattern[size_t(positiveMod(y, n))];
        auto rowCode = [&](int x) {
            const size_t col = size_t(positiveMod(x, n));
            return col < prow.size() ? prow[col] : -1;
        };
        const bool redRow = rowCode(region.left) == 0 || rowCode(region.left + 1) == 0;
        for (int x = tile.left; x < tile.right; ++x) {
            const size_t p = size_t(y - region.top) * size_t(W) + size_t(x - region.left);
            const int k = codeAt(pattern, x, y);
            const float w = K[p];
            const float m = M[p], c1v = C1[p], h = C2H[p], v = C2V[p];
            const float blend = v * (1.0f - w) + h * w;
            float L = 0.0f, c1 = 0.0f, c2 = 0.0f;
            if (k == 0 || k == 2) {
                L = (m - c1v) - 2.0f * blend;
                c1 = -c1v;
                c2 = k == 0 ? -blend : blend;
            } else if (k == 1) {
                L = m - c1v;
                c1 = c1v;
                c2 = redRow ? h * w - v * (1.0f - w) : v * (1.0f - w) - h * w;
            }
            if (L > 65535.0f) {
                const float s = 65535.0f / L;
                c1 = c1 * s;
                c2 = c2 * s;
                L = 65535.0f;
            }
            uint16_t* px = reinterpret_cast<uint16_t*>(output.PixelAddress(x, y));
            const ptrdiff_t plane = output.planeBytes / 2;
            px[0] = toSample(((L - c1) - c2) - c2);
            px[plane] = toSample(L + c1);
            px[2 * plane] = toSample(((L - c1) + c2) + c2);
        }
    }

    // 10. Back to the raw scale, every channel.
    check(abortTester);
    tables.mapToRaw(output);
    return true;
}
