#include "GenFilter/filters/AhdStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

namespace {

constexpr int kStripRows = 200;
constexpr int kStripStep = 188;
constexpr int kCarryRows = 12;

} // namespace

void AhdDirectionalGreenKernel(const KSImageBuffer& source, KSImageBuffer& horizontal, KSImageBuffer& vertical,
                               const CfaPattern& pattern)
{
    const IntRect& b = source.bounds;
    horizontal.CopyFrom(b, source);
    vertical.CopyFrom(b, source);
    const View16 s(source), h(horizontal), v(vertical);
    const ptrdiff_t ps = s.pixelStride, rs = s.rowStride;
    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
        const int start = b.left + (colourAt(pattern, b.left, y) == 1 ? 3 : 2);
        for (int x = start; x < b.right - 2; x += 2) {
            const int c = colourAt(pattern, x, y);
            const uint16_t* p = s.at(x, y);
            const int s0 = p[c];
            const int gl = p[1 - ps], gr = p[1 + ps];
            const int hv = ((gl + gr + s0) >> 1) - ((p[c - 2 * ps] + p[c + 2 * ps]) >> 2);
            const int gu = p[1 - rs], gd = p[1 + rs];
            const int vv = ((gu + gd + s0) >> 1) - ((p[c - 2 * rs] + p[c + 2 * rs]) >> 2);
            h.at(x, y)[1] = uint16_t(clampRange(hv, gl, gr));
            v.at(x, y)[1] = uint16_t(clampRange(vv, gu, gd));
        }
    }
}

void AhdDirectionalChromaKernel(const KSImageBuffer& source, KSImageBuffer& horizontal, KSImageBuffer& vertical,
                                const CfaPattern& pattern)
{
    const IntRect& b = source.bounds;
    const View16 s(source);
    const ptrdiff_t sp = s.pixelStride, sr = s.rowStride;
    for (KSImageBuffer* image : {&horizontal, &vertical}) {
        const View16 d(*image);
        const ptrdiff_t dp = d.pixelStride, dr = d.rowStride;
        for (int y = b.top + 1; y < b.bottom - 1; ++y)
            for (int x = b.left + 1; x < b.right - 1; ++x) {
                const uint16_t* p = s.at(x, y);
                uint16_t* q = d.at(x, y);
                const int own = colourAt(pattern, x, y);
                if (own == 1) {
                    const int g = p[1];
                    const int c = colourAt(pattern, x + 1, y);
                    const int e = 2 - c;
                    const int hc = g + ((p[c - sp] + p[c + sp]) >> 1) - ((q[1 - dp] + q[1 + dp]) >> 1);
                    const int vc = g + ((p[e - sr] + p[e + sr]) >> 1) - ((q[1 - dr] + q[1 + dr]) >> 1);
                    q[c] = uint16_t(clampRange(hc, p[c - sp], p[c + sp]));
                    q[e] = uint16_t(clampRange(vc, p[e - sr], p[e + sr]));
                } else {
                    const int o = 2 - own;
                    const int d0 = p[o - sr - sp], d1 = p[o - sr + sp], d2 = p[o + sr - sp], d3 = p[o + sr + sp];
                    const int greens = q[1 - dr - dp] + q[1 - dr + dp] + q[1 + dr - dp] + q[1 + dr + dp];
                    const int value = q[1] + ((d0 + d1 + d2 + d3) >> 2) - (greens >> 2);
                    const int lo = std::min(std::min(d0, d1), std::min(d2, d3));
                    const int hi = std::max(std::max(d0, d1), std::max(d2, d3));
                    q[o] = uint16_t(std::clamp(value, lo, hi));
                }
            }
    }
}

void AhdLabRowsKernel(const RawKernelContext& context, const KSImageBuffer& image, std::vector<int32_t>& lab, int first,
                      int last, const std::vector<int32_t>& carry, int carried)
{
    const int w = image.bounds.Width();
    const int rows = std::max(0, last - first + 1);
    const size_t rowValues = size_t(w) * 3;
    lab.assign(size_t(rows) * rowValues, 0);
    // Only rows that exist in both the strip and the carry are taken over.
    carried = std::clamp(carried, 0, std::min(rows, int(carry.size() / std::max<size_t>(rowValues, 1))));
    std::copy(carry.begin(), carry.begin() + ptrdiff_t(size_t(carried) * rowValues), lab.begin());
    const View16 v(image);
    for (int r = carried; r < rows; ++r) {
        const int y = first + r;
        int32_t* out = lab.data() + size_t(r) * rowValues;
        for (int i = 0; i < w; ++i) {
            const uint16_t* p = v.at(image.bounds.left + i, y);
            LabFromRgb16(context.labTable.data(), p[0], p[1], p[2], out + size_t(i) * 3);
        }
    }
}

void AhdHomogeneityCountKernel(const int32_t* labH, const int32_t* labV, int32_t* counts, int width, int rows)
{
    const ptrdiff_t w3 = ptrdiff_t(width) * 3;
    const ptrdiff_t offsets[4] = {-3, 3, -w3, w3}; // left, right, up, down
    for (int r = 1; r < rows - 1; ++r)
        for (int c = 1; c < width - 1; ++c) {
            const ptrdiff_t i = r * w3 + ptrdiff_t(c) * 3;
            int32_t dl[2][4];
            int64_t dab[2][4]; // squared ab differences pass 2^31
            for (int d = 0; d < 2; ++d) {
                const int32_t* l = (d == 0 ? labH : labV) + i;
                for (int n = 0; n < 4; ++n) {
                    const int32_t* o = l + offsets[n];
                    dl[d][n] = std::abs(l[0] - o[0]);
                    const int64_t da = int64_t(l[1]) - o[1], db = int64_t(l[2]) - o[2];
                    dab[d][n] = da * da + db * db;
                }
            }
            const int32_t epsL = std::min(std::max(dl[0][0], dl[0][1]), std::max(dl[1][2], dl[1][3]));
            const int64_t epsAb = std::min(std::max(dab[0][0], dab[0][1]), std::max(dab[1][2], dab[1][3]));
            for (int d = 0; d < 2; ++d) {
                int n = 0;
                for (int k = 0; k < 4; ++k)
                    n += dl[d][k] <= epsL && dab[d][k] <= epsAb;
                counts[(ptrdiff_t(r) * width + c) * 2 + d] = n;
            }
        }
}

void AhdHomogeneityBoxKernel(const int32_t* counts, uint8_t* map, int width, int rows, uint8_t boxSums)
{
    const size_t total = size_t(std::max(width, 0)) * size_t(std::max(rows, 0)) * 2;
    if (boxSums == 0) {
        for (size_t i = 0; i < total; ++i)
            map[i] = uint8_t(counts[i]);
        return;
    }
    for (int r = 1; r < rows - 1; ++r)
        for (int c = 1; c < width - 1; ++c)
            for (int d = 0; d < 2; ++d) {
                const auto at = [&](int rr, int cc) { return counts[(ptrdiff_t(rr) * width + cc) * 2 + d]; };
                map[(ptrdiff_t(r) * width + c) * 2 + d]
                    = uint8_t(at(r, c) + at(r, c + 1) + at(r + 1, c) + at(r + 1, c + 1));
            }
}

void AhdCombineKernel(const KSImageBuffer& horizontal, KSImageBuffer& output, const uint8_t* map, int mapTop,
                      int firstRow, int lastRow, int level)
{
    const IntRect& b = horizontal.bounds;
    const int w = b.Width();
    const View16 h(horizontal), o(output);
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const uint16_t* ph = h.at(x, y);
            uint16_t* pv = o.at(x, y);
            const uint8_t* m = map + (ptrdiff_t(y - mapTop) * w + (x - b.left)) * 2;
            if ((3 * ph[0] + 6 * ph[1] + ph[2]) / 10 >= level || m[0] == m[1]) {
                for (int k = 0; k < 3; ++k)
                    pv[k] = uint16_t((ph[k] + pv[k]) >> 1);
            } else if (m[0] > m[1]) {
                for (int k = 0; k < 3; ++k)
                    pv[k] = ph[k];
            }
        }
}

bool AhdStripKernel(const RawKernelContext& context, const KSImageBuffer& source, KSImageBuffer& output,
                    CfaPattern pattern, uint8_t boxSums, float brightLevel)
{
    if (!isRgb16(source) || !isRgb16(output) || !isBayer(pattern) || !coloursAreRgb(pattern)
        || !source.bounds.EnclosedBy(output.bounds) || context.labTable.size() < 65536)
        return false;
    const IntRect& b = source.bounds;
    const int w = b.Width(), h = b.Height();
    if (b.IsEmpty())
        return true;
    KSImageBuffer horizontal(source.organization, b, 2, false);
    AhdDirectionalGreenKernel(source, horizontal, output, pattern);
    AhdDirectionalChromaKernel(source, horizontal, output, pattern);
    const int level = int(std::floor(double(brightLevel) * 65535.0));

    const std::vector<int32_t> none;
    std::vector<int32_t> carryH, carryV, labH, labV;
    const int firstCarry = std::min(kCarryRows, h);
    AhdLabRowsKernel(context, horizontal, carryH, b.top, b.top + firstCarry - 1, none, 0);
    AhdLabRowsKernel(context, output, carryV, b.top, b.top + firstCarry - 1, none, 0);
    std::vector<int32_t> counts(size_t(w) * kStripRows * 2);
    std::vector<uint8_t> map(size_t(w) * kStripRows * 2);
    const int strips = (h + kStripStep - 1) / kStripStep;
    for (int s = 0; s < strips; ++s) {
        const int a = b.top + kStripStep * s;
        const int e = std::min(b.bottom - 1, a + kStripRows - 1);
        const int rows = e - a + 1;
        AhdLabRowsKernel(context, horizontal, labH, a, e, carryH, kCarryRows);
        AhdLabRowsKernel(context, output, labV, a, e, carryV, kCarryRows);
        std::fill(counts.begin(), counts.end(), 0);
        std::fill(map.begin(), map.end(), 0);
        AhdHomogeneityCountKernel(labH.data(), labV.data(), counts.data(), w, rows);
        AhdHomogeneityBoxKernel(counts.data(), map.data(), w, rows, boxSums);
        AhdCombineKernel(horizontal, output, map.data(), a, a + 6, e - 6, level);
        if (s + 1 < strips && rows >= kCarryRows) {
            const size_t rowValues = size_t(w) * 3;
            const ptrdiff_t from = ptrdiff_t(size_t(rows - kCarryRows) * rowValues);
            carryH.assign(labH.begin() + from, labH.end());
            carryV.assign(labV.begin() + from, labV.end());
        }
    }
    return true;
}
