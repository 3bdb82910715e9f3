#include "GenFilter/filters/AhdDemosaic.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "GenFilter/filters/AhdStrip.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"
#include "GenFilter/filters/WorkspaceWriteBack.h"

using namespace rawkernel;

namespace {

struct AhdMethod
{
    int tileSize;
    int firstMargin;
    int tileStep;
    int minimumSize;
    int greenBound;
    int chromaBound;
    int round1;
    int round2;
    int homogeneityBound;
    int combineBound;
    bool fallback;
};

constexpr AhdMethod kClassic{512, 2, 506, 8, 2, 3, 0, 1, 4, 5, false};
constexpr AhdMethod kFallback{256, 3, 249, 10, 3, 4, 1, 2, 5, 6, true};

size_t bufferBytes(const AhdMethod& m)
{
    return size_t(26) * size_t(m.tileSize) * size_t(m.tileSize);
}

int fallbackGreen(int gl, int gr, int c0, int cm2, int cp2, int gm3, int gp3)
{
    const int s = 2 * (gl + c0 + gr) - cm2 - cp2 + 2;
    if (s >= 0 && s < 262144)
        return s >> 2;
    const int t = 63 * (gl + gr) + gm3 + gp3 + 18 * (2 * c0 - cm2 - cp2) + 64;
    if (t >= 0 && t < 8388608)
        return t >> 7;
    const int u = 4 * (gl + gr) + 2 * c0 - cm2 - cp2 + 4;
    if (u >= 0 && u < 524288)
        return u >> 3;
    return (gl + gr + 1) >> 1;
}

bool runAhd(DemosaicWorkspace& ws, const AhdMethod& m)
{
    if (!ws.pixels3 || ws.pattern.empty())
        return false;
    const int ts = m.tileSize;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bufferBytes(m)]());
    if (!buffer)
        return false;
    const size_t tt = size_t(ts) * size_t(ts);
    uint16_t* rgbTile[2]
        = {reinterpret_cast<uint16_t*>(buffer.get()), reinterpret_cast<uint16_t*>(buffer.get()) + tt * 3};
    int16_t* labTile[2] = {reinterpret_cast<int16_t*>(buffer.get() + 12 * tt),
                           reinterpret_cast<int16_t*>(buffer.get() + 12 * tt) + tt * 3};
    uint8_t* homo[2] = {buffer.get() + 24 * tt, buffer.get() + 25 * tt};

    const int W = ws.width, H = ws.height, n = ws.n;
    const ptrdiff_t rs = ptrdiff_t(W) * 3; // workspace row in samples
    uint16_t* const image = ws.pixels3.get();
    const auto colour = [&](int row, int col) { return ws.pattern[size_t(row % n)][size_t(col % n)]; };
    const auto pix = [&](int row, int col) { return image + ptrdiff_t(row) * rs + ptrdiff_t(col) * 3; };
    const ptrdiff_t trs = ptrdiff_t(ts) * 3; // tile row in samples
    if (H < m.minimumSize || W < m.minimumSize)
        return true;

    for (int top = m.firstMargin; top < H - (m.firstMargin + 3); top += m.tileStep)
        for (int left = m.firstMargin; left < W - (m.firstMargin + 3); left += m.tileStep) {
            const auto rix = [&](int d, int row, int col) {
                return rgbTile[d] + ptrdiff_t(row - top) * trs + ptrdiff_t(col - left) * 3;
            };
            // 1. Row-wise and column-wise greens at the red and blue sites.
            const int gRows = std::min(top + ts, H - m.greenBound);
            const int gCols = std::min(left + ts, W - m.greenBound);
            for (int row = top; row < gRows; ++row)
                for (int col = left + (colour(row, left) == 1); col < gCols; col += 2) {
                    const uint16_t* p = pix(row, col);
                    const int c = colour(row, col);
                    for (int d = 0; d < 2; ++d) {
                        const ptrdiff_t s1 = d == 0 ? 3 : rs; // one pixel along the direction
                        const int g1 = p[1 - s1], g2 = p[1 + s1];
                        int value;
                        if (!m.fallback) {
                            value = ((g1 + p[c] + g2) * 2 - p[c - 2 * s1] - p[c + 2 * s1]) >> 2;
                            value = clampRange(value, g1, g2);
                        } else {
                            value = fallbackGreen(g1, g2, p[c], p[c - 2 * s1], p[c + 2 * s1], p[1 - 3 * s1],
                                                  p[1 + 3 * s1]);
                        }
                        rix(d, row, col)[1] = uint16_t(value);
                    }
                }
            // 2. Red and blue from colour differences, then Lab, in both directions.
            const int cRows = std::min(top + ts - 1, H - m.chromaBound);
            const int cCols = std::min(left + ts - 1, W - m.chromaBound);
            for (int d = 0; d < 2; ++d)
                for (int row = top + 1; row < cRows; ++row)
                    for (int col = left + 1; col < cCols; ++col) {
                        const uint16_t* p = pix(row, col);
                        uint16_t* r = rix(d, row, col);
                        const int c = colour(row, col);
                        if (c == 1) {
                            const int cv = colour(row + 1, col);
                            const int ch = 2 - cv;
                            const int sh = p[ch - 3] + p[ch + 3];
                            const int sv = p[cv - rs] + p[cv + rs];
                            int vh = p[1] + ((sh - r[1 - 3] - r[1 + 3] + m.round1) >> 1);
                            int vv = p[1] + ((sv - r[1 - trs] - r[1 + trs] + m.round1) >> 1);
                            if (!m.fallback) {
                                vh = clamp16(vh);
                                vv = clamp16(vv);
                            } else {
                                vh = (vh < 0 || vh > 65535) ? (sh + 1) >> 1 : vh;
                                vv = (vv < 0 || vv > 65535) ? (sv + 1) >> 1 : vv;
                            }
                            r[ch] = uint16_t(vh);
                            r[cv] = uint16_t(vv);
                        } else {
                            const int o = 2 - c;
                            const int sd = p[o - rs - 3] + p[o - rs + 3] + p[o + rs - 3] + p[o + rs + 3];
                            const int gd = r[1 - trs - 3] + r[1 - trs + 3] + r[1 + trs - 3] + r[1 + trs + 3];
                            int v = r[1] + ((sd - gd + m.round2) >> 2);
                            if (!m.fallback)
                                v = clamp16(v);
                            else if (v < 0 || v > 65535)
                                v = (sd + 2) >> 2;
                            r[o] = uint16_t(v);
                        }
                        r[c] = p[c];
                        MosaicContext::toLab(ws, r,
                                             labTile[d] + ptrdiff_t(row - top) * trs + ptrdiff_t(col - left) * 3);
                    }
            // 3. Homogeneity maps.
            std::fill(homo[0], homo[0] + tt, uint8_t(0));
            std::fill(homo[1], homo[1] + tt, uint8_t(0));
            const int hRows = std::min(top + ts - 2, H - m.homogeneityBound);
            const int hCols = std::min(left + ts - 2, W - m.homogeneityBound);
            const ptrdiff_t around[4] = {-3, 3, -trs, trs}; // left, right, up, down
            for (int row = top + 2; row < hRows; ++row)
                for (int col = left + 2; col < hCols; ++col) {
                    const ptrdiff_t at = ptrdiff_t(row - top) * trs + ptrdiff_t(col - left) * 3;
                    int dl[2][4];
                    int64_t dab[2][4]; // squared ab differences pass 2^31
                    for (int d = 0; d < 2; ++d) {
                        const int16_t* l = labTile[d] + at;
                        for (int i = 0; i < 4; ++i) {
                            const int16_t* q = l + around[i];
                            dl[d][i] = std::abs(int(l[0]) - int(q[0]));
                            const int64_t da = int64_t(l[1]) - q[1], db = int64_t(l[2]) - q[2];
                            dab[d][i] = da * da + db * db;
                        }
                    }
                    const int epsL = std::min(std::max(dl[0][0], dl[0][1]), std::max(dl[1][2], dl[1][3]));
                    const int64_t epsAb = std::min(std::max(dab[0][0], dab[0][1]), std::max(dab[1][2], dab[1][3]));
                    const size_t hi = size_t(row - top) * size_t(ts) + size_t(col - left);
                    for (int d = 0; d < 2; ++d)
                        for (int i = 0; i < 4; ++i)
                            if (dl[d][i] <= epsL && dab[d][i] <= epsAb)
                                ++homo[d][hi];
                }
            // 4. Each pixel takes the more homogeneous direction.
            const int kRows = std::min(top + ts - 3, H - m.combineBound);
            const int kCols = std::min(left + ts - 3, W - m.combineBound);
            for (int row = top + 3; row < kRows; ++row)
                for (int col = left + 3; col < kCols; ++col) {
                    int sum[2] = {0, 0};
                    for (int d = 0; d < 2; ++d)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                sum[d] += homo[d][size_t(row - top + dy) * size_t(ts) + size_t(col - left + dx)];
                    uint16_t* out = pix(row, col);
                    const uint16_t* a = rix(0, row, col);
                    const uint16_t* b = rix(1, row, col);
                    if (sum[0] == sum[1]) {
                        const int round = m.fallback ? 1 : 0;
                        for (int k = 0; k < 3; ++k)
                            out[k] = uint16_t((a[k] + b[k] + round) >> 1);
                    } else {
                        const uint16_t* t = sum[0] > sum[1] ? a : b;
                        for (int k = 0; k < 3; ++k)
                            out[k] = t[k];
                    }
                }
        }
    return true;
}

} // namespace

bool AhdClassicKernel(DemosaicWorkspace& workspace)
{
    return runAhd(workspace, kClassic);
}

bool AhdFallbackKernel(DemosaicWorkspace& workspace)
{
    return runAhd(workspace, kFallback);
}

size_t AhdTileBufferBytes(int method)
{
    return method == 1 ? bufferBytes(kClassic) : (method == 2 ? bufferBytes(kFallback) : 0);
}

bool AhdDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern, int boxSums,
                       int method, float brightLevel)
{
    if (!isRgb16(image) || !isSquare(pattern) || method > 2)
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern) || !coloursAreRgb(pattern))
        return false;
    if (method <= 0) {
        if (context.labTable.size() < 65536)
            return false;
        for (const IntRect& block : image.bounds.DivideIntoBlocks(512)) {
            IntRect grown = block.Expanded(6);
            grown.Intersect(image.bounds);
            KSImageBuffer first(image.organization, grown, 2, false);
            KSImageBuffer second(image.organization, grown, 2, false);
            CopyTile16(image, first, IntRect());
            CopyTile16(image, second, IntRect());
            AhdStripKernel(context, first, second, pattern, uint8_t(boxSums & 0xff), brightLevel);
            CopyTile16(second, image, block);
        }
        return true;
    }
    DemosaicWorkspace workspace;
    buildDemosaicWorkspace(workspace, image, pattern);
    if (workspace.failed)
        return false;
    const bool done = method == 1 ? AhdClassicKernel(workspace) : AhdFallbackKernel(workspace);
    if (done)
        WorkspaceWriteBackKernel(workspace, image);
    return done;
}

bool BayerWorkspaceDemosaic(KSImageBuffer& image, const CfaPattern& pattern, int level)
{
    if (level != 8 && level != 9)
        return false;
    const RawKernelContext unused;
    return AhdDemosaicKernel(unused, image, pattern, 1, level == 8 ? 1 : 2, 0.8f);
}
