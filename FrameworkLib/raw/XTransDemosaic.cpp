#include "FrameworkLib/raw/XTransDemosaic.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FrameworkLib/raw/DemosaicToneTables.h"
#include "FrameworkLib/raw/RegionTableLookup.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr int TS = 512; // tile side of the interpolation
constexpr int kStep = TS - 16;

void check(AbortTester* abort)
{
    if (abort)
        abort->CheckAbort();
}

int clip(int x)
{
    return x < 0 ? 0 : (x > 65535 ? 65535 : x);
}

// The tile buffer: four direction images, the Lab image, four derivative planes and four
// homogeneity planes, 13,107,200 bytes in one block.
struct TileBuffer
{
    std::unique_ptr<char[]> block;
    uint16_t (*rgb)[TS][TS][3] = nullptr; // [direction][row][col][sample]
    int16_t (*lab)[3] = nullptr; // [row * TS + col][L, a, b]
    float (*drv)[TS][TS] = nullptr;
    uint8_t (*homo)[TS][TS] = nullptr;

    bool allocate()
    {
        const size_t rgbBytes = size_t(4) * TS * TS * 3 * sizeof(uint16_t);
        const size_t labBytes = size_t(TS) * TS * 3 * sizeof(int16_t);
        const size_t drvBytes = size_t(4) * TS * TS * sizeof(float);
        const size_t homoBytes = size_t(4) * TS * TS;
        block.reset(new (std::nothrow) char[rgbBytes + labBytes + drvBytes + homoBytes]);
        if (!block)
            return false;
        char* p = block.get();
        rgb = reinterpret_cast<uint16_t(*)[TS][TS][3]>(p);
        lab = reinterpret_cast<int16_t(*)[3]>(p + rgbBytes);
        drv = reinterpret_cast<float(*)[TS][TS]>(p + rgbBytes + labBytes);
        homo = reinterpret_cast<uint8_t(*)[TS][TS]>(p + rgbBytes + labBytes + drvBytes);
        return true;
    }
};

const int kOrth[12] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0, 1};
const int kPatt[2][16]
    = {{0, 1, 0, -1, 2, 0, -1, 0, 1, 1, 1, -1, 0, 0, 0, 0}, {0, 1, 0, -2, 1, 0, -2, 0, 1, 1, -2, -2, 1, -1, -1, 1}};
const int kDir[4] = {1, TS, TS + 1, TS - 1};

} // namespace

void XTransRowToLab(const XTransWorkImage& image, const uint16_t* rgb, int16_t* lab, int count)
{
    if (!rgb || !lab || count <= 0 || image.labTable.size() < 65536)
        return;
    const float* f = image.labTable.data();
    // Structure of arrays per quantity so that the per-pixel steps vectorise.
    const size_t m = (size_t(count) + 15) & ~size_t(15);
    std::vector<float> xs(m), ys(m), zs(m);
    for (int i = 0; i < count; ++i) {
        const float r = float(rgb[3 * i]) / 65535.0f;
        const float g = float(rgb[3 * i + 1]) / 65535.0f;
        const float b = float(rgb[3 * i + 2]) / 65535.0f;
        xs[size_t(i)] = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) * 65535.0f / 0.95047f;
        ys[size_t(i)] = (0.2126729f * r + 0.7151522f * g + 0.072175f * b) * 65535.0f;
        zs[size_t(i)] = (0.0193339f * r + 0.119192f * g + 0.9503041f * b) * 65535.0f / 1.08883f;
    }
    auto index = [](float v) {
        const int i = v > 0.0f ? int(v) : 0;
        return i > 65535 ? 65535 : i;
    };
    for (int i = 0; i < count; ++i) {
        const float fx = f[index(xs[size_t(i)])];
        const float fy = f[index(ys[size_t(i)])];
        const float fz = f[index(zs[size_t(i)])];
        lab[3 * i] = int16_t(int((116.0f * fy - 16.0f) * 64.0f));
        lab[3 * i + 1] = int16_t(int((fx - fy) * 32000.0f));
        lab[3 * i + 2] = int16_t(int((fy - fz) * 12800.0f));
    }
}

bool XTransInterpolate(XTransWorkImage& img, AbortTester* abortTester)
{
    if (!img.pixels4 || img.n != 6 || img.pattern.size() != 6)
        return false;
    const int W = img.width, H = img.height;
    auto colour = [&](int row, int col) { return img.pattern[size_t((row % 6 + 6) % 6)][size_t((col % 6 + 6) % 6)]; };
    uint16_t* base = img.pixels4.get();
    auto P = [&](int row, int col) { return base + (size_t(row) * size_t(W) + size_t(col)) * 4; };

    check(abortTester);
    fillXTransBorder(img, 6);
    check(abortTester);

    TileBuffer tb;
    if (!tb.allocate())
        return false;
    check(abortTester);

    // Hexagon of green neighbours of every position of a 3 x 3 block, and the solitary green.
    int32_t hex[3][3][2][8] = {}; // int32: wide working images overflow 16 bits
    int sgrow = 0, sgcol = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int g = colour(row, col) == 1 ? 1 : 0;
            int ng = 0;
            for (int d = 0; d < 10; d += 2) {
                if (colour(row + kOrth[d], col + kOrth[d + 2]) == 1)
                    ng = 0;
                else
                    ++ng;
                if (ng == 4) {
                    sgrow = row;
                    sgcol = col;
                }
                if (ng == g + 1)
                    for (int c = 0; c < 8; ++c) {
                        const int v = kOrth[d] * kPatt[g][c * 2] + kOrth[d + 1] * kPatt[g][c * 2 + 1];
                        const int h = kOrth[d + 2] * kPatt[g][c * 2] + kOrth[d + 3] * kPatt[g][c * 2 + 1];
                        const int i = c ^ (g * 2 & d);
                        hex[row][col][0][i] = h + v * W;
                        hex[row][col][1][i] = h + v * TS;
                    }
            }
        }

    // Green limits: the smallest and largest green of the hexagon.
    if (H >= 5) {
        for (int row = 2; row < H - 2; ++row) {
            check(abortTester);
            int mn = 65535, mx = 0;
            for (int col = 2; col < W - 2; ++col) {
                if (colour(row, col) == 1) {
                    mn = 65535;
                    mx = 0;
                    continue;
                }
                uint16_t* pix = P(row, col);
                const int32_t* hx = hex[row % 3][col % 3][0];
                if (!mx)
                    for (int c = 0; c < 6; ++c) {
                        const int val = pix[ptrdiff_t(hx[c]) * 4 + 1];
                        mn = std::min(mn, val);
                        mx = std::max(mx, val);
                    }
                pix[1] = uint16_t(mn);
                pix[3] = uint16_t(mx);
                switch ((row - sgrow) % 3) {
                case 1:
                    if (row < H - 3) {
                        ++row;
                        --col;
                    }
                    break;
                case 2:
                    mn = 65535;
                    mx = 0;
                    col += 2;
                    if (col < W - 3 && row > 2)
                        --row;
                    break;
                default: break;
                }
            }
        }
    }
    if (H < 23)
        return true;

    // Every tile reads the working image as the steps above left it and writes into a
    // separate result, so the outcome doesn't depend on the order of overlapping tiles.
    std::unique_ptr<uint16_t[]> result(new (std::nothrow) uint16_t[size_t(W) * size_t(H) * 4]);
    if (!result)
        return false;
    std::memcpy(result.get(), base, size_t(W) * size_t(H) * 4 * sizeof(uint16_t));

    for (int top = 3; top < H - 19; top += kStep) {
        check(abortTester);
        for (int left = 3; left < W - 19; left += kStep) {
            int mrow = std::min(top + TS, H - 3);
            int mcol = std::min(left + TS, W - 3);
            // 1. Copy into direction image 0, then into the others.
            for (int row = top; row < mrow; ++row)
                for (int col = left; col < mcol; ++col) {
                    const uint16_t* pix = P(row, col);
                    uint16_t* o = tb.rgb[0][row - top][col - left];
                    o[0] = pix[0];
                    o[1] = pix[1];
                    o[2] = pix[2];
                }
            for (int d = 1; d < 4; ++d)
                std::memcpy(tb.rgb[d], tb.rgb[0], sizeof(tb.rgb[0]));

            // 2. Directional green of red and blue pixels.
            for (int row = top; row < mrow; ++row)
                for (int col = left; col < mcol; ++col) {
                    const int f = colour(row, col);
                    if (f == 1)
                        continue;
                    const uint16_t* pix = P(row, col);
                    const int32_t* hx = hex[row % 3][col % 3][0];
                    auto G = [&](ptrdiff_t o) { return int(pix[o * 4 + 1]); };
                    auto X = [&](ptrdiff_t o) { return int(pix[o * 4 + f]); };
                    int color[4];
                    color[0] = 174 * (G(hx[1]) + G(hx[0])) - 46 * (G(2 * hx[1]) + G(2 * hx[0]));
                    color[1] = 223 * G(hx[3]) + 33 * G(hx[2]) + 92 * (X(0) - X(-hx[2]));
                    for (int c = 0; c < 2; ++c)
                        color[2 + c] = 164 * G(hx[4 + c]) + 92 * G(-2 * hx[4 + c])
                            + 33 * (2 * X(0) - X(3 * hx[4 + c]) - X(-3 * hx[4 + c]));
                    const int t = (row - sgrow) % 3 == 0 ? 1 : 0;
                    for (int c = 0; c < 4; ++c) {
                        const int v = color[c] >> 8;
                        tb.rgb[c ^ t][row - top][col - left][1]
                            = uint16_t(v < pix[1] ? pix[1] : (v > pix[3] ? pix[3] : v));
                    }
                }

            // 3. Red and blue of the solitary greens.
            for (int row = (top - sgrow + 4) / 3 * 3 + sgrow; row < mrow - 2; row += 3)
                for (int col = (left - sgcol + 4) / 3 * 3 + sgcol; col < mcol - 2; col += 3) {
                    uint16_t(*rix)[3] = &tb.rgb[0][row - top][col - left];
                    int h = colour(row, col + 1);
                    float diff[6] = {0, 0, 0, 0, 0, 0};
                    int color[3][8] = {};
                    int i = 1;
                    for (int d = 0; d < 6; ++d, i ^= TS ^ 1, h ^= 2) {
                        for (int c = 0; c < 2; ++c) {
                            const int hc = c == 0 ? h : (h ^ 2);
                            const ptrdiff_t s = ptrdiff_t(i) << c;
                            const int gg = 2 * rix[0][1] - rix[s][1] - rix[-s][1];
                            color[hc][d] = gg + rix[s][hc] + rix[-s][hc];
                            if (d > 1) {
                                const int64_t e = int64_t(rix[s][1]) - rix[-s][1] - rix[s][hc] + rix[-s][hc];
                                diff[d] += float(e * e + int64_t(gg) * gg);
                            }
                        }
                        if (d > 1 && (d & 1) && diff[d - 1] < diff[d]) {
                            color[0][d] = color[0][d - 1];
                            color[2][d] = color[2][d - 1];
                        }
                        if (d < 2 || (d & 1)) {
                            rix[0][0] = uint16_t(clip(color[0][d] / 2));
                            rix[0][2] = uint16_t(clip(color[2][d] / 2));
                            rix += TS * TS;
                        }
                    }
                }

            // 4. Red of blue pixels and blue of red pixels.
            for (int row = top + 1; row < mrow - 1; ++row)
                for (int col = left + 1; col < mcol - 1; ++col) {
                    const int f = 2 - colour(row, col);
                    if (f == 1)
                        continue;
                    const ptrdiff_t c = (row - sgrow) % 3 == 0 ? 1 : TS;
                    for (int d = 0; d < 4; ++d) {
                        uint16_t(*rix)[3] = &tb.rgb[d][row - top][col - left];
                        rix[0][f]
                            = uint16_t(clip((rix[c][f] + rix[-c][f] + 2 * rix[0][1] - rix[c][1] - rix[-c][1]) / 2));
                    }
                }

            // 5. Red and blue of the 2 x 2 green blocks, in direction images 0 and 1.
            for (int row = top + 2; row < mrow - 2; ++row) {
                if ((row - sgrow) % 3 == 0)
                    continue;
                for (int col = left + 2; col < mcol - 2; ++col) {
                    if ((col - sgcol) % 3 == 0)
                        continue;
                    const int32_t* hx = hex[row % 3][col % 3][1];
                    for (int d = 0; d < 2; ++d) {
                        uint16_t(*rix)[3] = &tb.rgb[d][row - top][col - left];
                        const ptrdiff_t a = hx[2 * d], b = hx[2 * d + 1];
                        if (a + b != 0) {
                            const int gg = 3 * rix[0][1] - 2 * rix[a][1] - rix[b][1];
                            for (int c = 0; c <= 2; c += 2)
                                rix[0][c] = uint16_t(clip((gg + 2 * rix[a][c] + rix[b][c]) / 3));
                        } else {
                            const int gg = 2 * rix[0][1] - rix[a][1] - rix[b][1];
                            for (int c = 0; c <= 2; c += 2)
                                rix[0][c] = uint16_t(clip((gg + rix[a][c] + rix[b][c]) / 2));
                        }
                    }
                }
            }

            // 6, 7. Tile coordinates from here; Lab and directional derivatives.
            mrow -= top;
            mcol -= left;
            for (int d = 0; d < 4; ++d) {
                for (int row = 2; row < mrow - 2; ++row)
                    XTransRowToLab(img, tb.rgb[d][row][2], tb.lab[row * TS + 2], mcol - 4);
                const int o = kDir[d];
                for (int row = 3; row < mrow - 3; ++row)
                    for (int col = 3; col < mcol - 3; ++col) {
                        const int16_t* l = tb.lab[row * TS + col];
                        const int16_t* lp = l + 3 * o;
                        const int16_t* lm = l - 3 * o;
                        const int gl = 2 * l[0] - lp[0] - lm[0];
                        const int ga = 2 * l[1] - lp[1] - lm[1] + (500 * gl) / 232;
                        const int gb = 2 * l[2] - lp[2] - lm[2] - (500 * gl) / 580;
                        tb.drv[d][row][col]
                            = float(int64_t(gl) * gl) + float(int64_t(ga) * ga) + float(int64_t(gb) * gb);
                    }
            }

            // 8. Homogeneity.
            std::memset(tb.homo, 0, size_t(4) * TS * TS);
            float tr[TS];
            for (int row = 4; row < mrow - 4; ++row) {
                std::fill(tr, tr + TS, FLT_MAX);
                for (int d = 0; d < 4; ++d)
                    for (int col = 4; col < mcol - 4; ++col)
                        tr[col] = std::min(tr[col], tb.drv[d][row][col]);
                for (int col = 4; col < mcol - 4; ++col)
                    tr[col] *= 8.0f;
                for (int d = 0; d < 4; ++d)
                    for (int col = 4; col < mcol - 4; ++col) {
                        int n = 0;
                        for (int v = -1; v <= 1; ++v)
                            for (int u = -1; u <= 1; ++u)
                                n += tb.drv[d][row + v][col + u] <= tr[col] ? 1 : 0;
                        tb.homo[d][row][col] = uint8_t(n);
                    }
            }

            // 9. Average of the most homogeneous directions.
            if (H - top < TS + 4)
                mrow = H - top + 2;
            if (W - left < TS + 4)
                mcol = W - left + 2;
            for (int row = std::min(top, 8); row < mrow - 8; ++row)
                for (int col = std::min(left, 8); col < mcol - 8; ++col) {
                    int hm[4];
                    for (int d = 0; d < 4; ++d) {
                        int s = 0;
                        for (int v = -2; v <= 2; ++v)
                            for (int u = -2; u <= 2; ++u)
                                s += tb.homo[d][row + v][col + u];
                        hm[d] = s;
                    }
                    uint16_t mx = uint16_t(std::max({hm[0], hm[1], hm[2], hm[3]}));
                    mx = uint16_t(mx - (mx >> 3));
                    int sum[3] = {0, 0, 0};
                    int n = 0;
                    for (int d = 0; d < 4; ++d)
                        if (hm[d] >= mx) {
                            for (int c = 0; c < 3; ++c)
                                sum[c] += tb.rgb[d][row][col][c];
                            ++n;
                        }
                    uint16_t* out = result.get() + (size_t(row + top) * size_t(W) + size_t(col + left)) * 4;
                    for (int c = 0; c < 3; ++c)
                        out[c] = uint16_t(sum[c] / n);
                }
        }
    }
    std::memcpy(base, result.get(), size_t(W) * size_t(H) * 4 * sizeof(uint16_t));
    return true;
}

bool XTransDemosaic(const KSImageBuffer& raw, KSImageBuffer& output, const CfaPattern& pattern,
                    AbortTester* abortTester, int margin)
{
    if (output.sampleBytes != 2 || output.organization.channelCount < 3 || !output.data || pattern.size() != 6)
        return false;
    for (const auto& row : pattern)
        if (row.size() != 6)
            return false;
    check(abortTester);

    margin = std::max(margin, 6);
    const IntRect work = output.bounds.Expanded(margin, margin).Intersection(raw.bounds);
    const int W = work.IsEmpty() ? 0 : work.Width();
    const int H = work.IsEmpty() ? 0 : work.Height();
    // Nothing of the tile lies on the mosaic: nothing can be copied.
    if (!output.bounds.EnclosedBy(work) || W == 0 || H == 0)
        return false;
    std::unique_ptr<float[]> plane(new (std::nothrow) float[size_t(W) * size_t(H)]());
    if (!plane)
        return false;
    check(abortTester);
    const DemosaicToneTables& tables = DemosaicToneTables::shared();
    check(abortTester);

    if (raw.organization.channelCount == 1 && raw.sampleBytes == 2)
        lookupRegionInTable(raw, work, reinterpret_cast<uint32_t*>(plane.get()),
                            reinterpret_cast<const uint32_t*>(tables.forward.data()), int(tables.forward.size()));
    check(abortTester);

    XTransWorkImage img;
    MosaicContext::fromValues(img, plane.get(), work, pattern);
    plane.reset();
    if (img.failed || !img.pixels4)
        return false;
    if (!XTransInterpolate(img, abortTester))
        return false;

    const IntRect& tile = output.bounds;
    const ptrdiff_t planeStep = output.planeBytes / 2;
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x) {
            const uint16_t* px = img.pixels4.get() + (size_t(y - work.top) * size_t(W) + size_t(x - work.left)) * 4;
            uint16_t* o = reinterpret_cast<uint16_t*>(output.PixelAddress(x, y));
            o[0] = px[0];
            o[planeStep] = px[1];
            o[2 * planeStep] = px[2];
        }
    check(abortTester);
    tables.mapToRaw(output);
    return true;
}
