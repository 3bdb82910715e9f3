#include "GenFilter/filters/CfaNoiseFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FrameworkLib/raw/DomainTransform.h"
#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"

using namespace rawkernel;

namespace {

// The C library's generator with private state: the same sequence as srand(seed) then
// rand(), without touching the process-wide state other threads use.
class SeededRandom
{
public:
    explicit SeededRandom(uint32_t seed)
    {
        std::memset(&data_, 0, sizeof data_);
        std::memset(state_, 0, sizeof state_);
        initstate_r(seed, state_, sizeof state_, &data_);
    }
    int next()
    {
        int32_t r = 0;
        random_r(&data_, &r);
        return int(r);
    }

private:
    random_data data_;
    char state_[128];
};

int distinctDisplacements(int lattice, int radius)
{
    if (lattice == 1) {
        const int cells = (radius + 1) * (radius + 1);
        return (cells + 1) / 2 - 1; // even dx + dy, without (0, 0)
    }
    const int h = radius / 2;
    return (h + 1) * (h + 1) - 1;
}

// Summed-area table (double) of one colour's native samples over the image bounds.
struct ColourIntegral
{
    int w = 0, h = 0;
    std::vector<double> sums; // (w + 1) x (h + 1), exclusive
    void build(const KSImageBuffer& image, const CfaPattern& pattern, int colour)
    {
        const IntRect& b = image.bounds;
        w = b.Width();
        h = b.Height();
        sums.assign(size_t(w + 1) * size_t(h + 1), 0.0);
        const View16 v(image);
        for (int y = 0; y < h; ++y) {
            double run = 0;
            for (int x = 0; x < w; ++x) {
                if (colourAt(pattern, b.left + x, b.top + y) == colour)
                    run += v.at(b.left + x, b.top + y)[colour];
                sums[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)]
                    = run + sums[size_t(y) * size_t(w + 1) + size_t(x + 1)];
            }
        }
    }
    // Sum over relative [x0, x1) x [y0, y1).
    double box(int x0, int y0, int x1, int y1) const
    {
        const auto s = [&](int x, int y) { return sums[size_t(y) * size_t(w + 1) + size_t(x)]; };
        return s(x1, y1) - s(x0, y1) - s(x1, y0) + s(x0, y0);
    }
};

} // namespace

int randomCfaOffsets(int lattice, uint32_t seed, int radius, int requested, CfaOffsetList& list, bool includeZero)
{
    if (radius < 1 || (lattice != 1 && radius == 1))
        return 0;
    const int zero = includeZero ? 1 : 0;
    int cap = lattice == 1 ? std::min(requested, (((2 * radius + 1) * (2 * radius + 1)) >> 1) + zero)
                           : std::min(requested, (((radius | 1) * (radius | 1)) - 1) | zero);
    // More cannot be drawn without repeating one.
    cap = std::min(cap, distinctDisplacements(lattice, radius) + zero);
    if (cap <= 0)
        return 0;
    list.assign(size_t(cap), {0, 0});
    SeededRandom random(seed);
    int filled = 0;
    if (includeZero)
        list[size_t(filled++)] = {0, 0};
    const auto present = [&](int dx, int dy) {
        for (int i = 0; i < filled; ++i)
            if (list[size_t(i)].first == dx && list[size_t(i)].second == dy)
                return true;
        return false;
    };
    while (filled < cap) {
        int dx, dy;
        if (lattice == 1) {
            dx = random.next() % (radius + 1) - radius;
            dy = random.next() % (radius + 1) - radius;
            if ((dx == 0 && dy == 0) || ((dx + dy) & 1) || present(dx, dy))
                continue;
        } else {
            const int h = radius / 2;
            dx = 2 * (random.next() % (h + 1) - h);
            dy = 2 * (random.next() % (h + 1) - h);
            if ((dx == 0 && dy == 0) || present(dx, dy))
                continue;
        }
        list[size_t(filled++)] = {dx, dy};
    }
    return filled;
}

bool CfaCellMatchKernel(const KSImageBuffer& source, KSImageBuffer& destination, CfaPattern pattern, int margin,
                        int radius, int /*count*/, int threshold, const CfaOffsetList& offsets)
{
    if (source.sampleBytes != 2 || (pattern.size() != 2 && pattern.size() != 4) || margin < 2 || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    if (!isRgb16(source) || !isRgb16(destination) || source.bounds != destination.bounds
        || source.pixelStride != destination.pixelStride)
        return true;
    const int x0 = source.bounds.left, y0 = source.bounds.top, x1 = source.bounds.right, y1 = source.bounds.bottom;
    const int m = 2 * (margin / 2);
    const int r = (radius + 1) & ~1;
    const int yFirst
        = (colourAt(pattern, x0 + m, y0 + m) == 0 || colourAt(pattern, x0 + m + 1, y0 + m) == 0) ? y0 + m : y0 + m + 1;
    int yLast = y1 - m - radius - 2;
    if (positiveMod(yLast - yFirst, 2))
        --yLast;
    if (yFirst + r > yLast || yFirst >= y1 - m)
        return true;
    const View16 s(source), d(destination);
    for (int y = yFirst; y < y1 - m; y += 2) {
        const int xFirst = colourAt(pattern, x0 + m, y) == 1 ? x0 + m : x0 + m + 1;
        int xLast = x1 - m - radius - 2;
        if (positiveMod(xLast - xFirst, 2))
            --xLast;
        if (xFirst + r > xLast || xFirst >= x1 - m)
            continue;
        const int cy = std::min(std::max(y, yFirst + r), yLast);
        for (int x = xFirst; x < x1 - m; x += 2) {
            const int cx = std::min(std::max(x, xFirst + r), xLast);
            const auto cell = [&](int px, int py, int out[8]) {
                out[0] = s.at(px, py)[1];
                out[1] = s.at(px + 1, py)[0];
                out[2] = s.at(px, py + 1)[2];
                out[3] = s.at(px + 1, py + 1)[1];
                out[4] = s.at(px - m, py)[1];
                out[5] = s.at(px + m, py)[1];
                out[6] = s.at(px, py - m)[1];
                out[7] = s.at(px, py + m)[1];
            };
            int own[8];
            cell(x, y, own);
            int best = 65535000, bx = 0, by = 0;
            int cand[8];
            for (const auto& o : offsets) {
                const int px = cx + o.first, py = cy + o.second;
                cell(px, py, cand);
                const int dist = 4 * std::abs(own[1] - cand[1]) + 4 * std::abs(own[2] - cand[2])
                    + 2 * std::abs(own[0] - cand[0]) + 2 * std::abs(own[3] - cand[3]) + std::abs(own[4] - cand[4])
                    + std::abs(own[5] - cand[5]) + std::abs(own[6] - cand[6]) + std::abs(own[7] - cand[7]);
                if (dist < best) {
                    best = dist;
                    bx = px;
                    by = py;
                }
            }
            if (offsets.empty() || best > 16 * threshold)
                continue;
            cell(bx, by, cand);
            d.at(x, y)[1] = uint16_t((own[0] + cand[0]) / 2);
            d.at(x + 1, y)[0] = uint16_t((own[1] + cand[1]) / 2);
            d.at(x, y + 1)[2] = uint16_t((own[2] + cand[2]) / 2);
            d.at(x + 1, y + 1)[1] = uint16_t((own[3] + cand[3]) / 2);
        }
    }
    return true;
}

bool CfaCellDenoiseKernel(KSImageBuffer& tile, CfaPattern pattern, float level)
{
    const int t = int(std::floor(double(level) * 65535.0));
    CfaOffsetList offsets;
    randomCfaOffsets(0, 23, 12, 6, offsets, false);
    for (const IntRect& block : tile.bounds.DivideIntoBlocks(400)) {
        if (block.Width() < 4 || block.Height() < 4)
            continue;
        IntRect grown = block.Expanded(16);
        grown.Intersect(tile.bounds);
        KSImageBuffer a(tile.organization, grown, 2, false);
        KSImageBuffer b(tile.organization, grown, 2, false);
        a.CopyFrom(grown, tile);
        b.CopyFrom(grown, tile);
        CfaCellMatchKernel(a, b, pattern, 4, 12, 6, t, offsets);
        CfaCellMatchKernel(b, a, pattern, 4, 12, 6, t, offsets);
        CopyTile16(a, tile, block);
    }
    return true;
}

void CfaSameColourAverageKernel(const KSImageBuffer& source, KSImageBuffer& destination, CfaPattern pattern, int colour,
                                int distance, int radius, int count, int maxMatches, int threshold)
{
    if (!isRgb16(source) || !isRgb16(destination) || source.bounds != destination.bounds || !isSquare(pattern)
        || colour < 0 || colour > 2 || distance < 0 || source.bounds.IsEmpty())
        return;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return;
    const bool green = colour == 1;
    const int x0 = source.bounds.left, y0 = source.bounds.top, x1 = source.bounds.right, y1 = source.bounds.bottom;
    const int d = green ? distance : distance & ~1;
    const int rd = (radius + 1) & ~1;
    CfaOffsetList offsets;
    randomCfaOffsets(green ? 1 : 0, 23, radius, count, offsets, false);
    if (offsets.empty())
        return;

    const auto has = [&](int x, int y) { return colourAt(pattern, x, y) == colour; };
    int firstRow = y0 + d;
    if (!has(x0 + d, firstRow) && !has(x0 + d + 1, firstRow))
        ++firstRow;
    const int rowStep = green ? 1 : 2;
    const auto firstColumn = [&](int y) { return has(x0 + d, y) ? x0 + d : x0 + d + 1; };
    // The last candidate row or column keeps the parity of the first visited one.
    const auto lastOf = [&](int end, int first) {
        int last = end - d - radius - 1;
        if (positiveMod(last - first, 2))
            --last;
        return last;
    };
    const int yLast = lastOf(y1, firstRow);

    const int w = source.bounds.Width();
    struct Accumulator
    {
        int64_t sum = 0; // 64 bits: counts are bounded only by maxMatches
        int32_t count = 0;
    };
    std::vector<Accumulator> acc(size_t(source.bounds.Area()));
    const auto accAt = [&](int x, int y) -> Accumulator& { return acc[size_t(y - y0) * size_t(w) + size_t(x - x0)]; };
    const View16 s(source), dst(destination);
    const int straight = green && (d & 1) ? d - 1 : d;
    const auto signature = [&](int x, int y, int out[9]) {
        out[0] = s.at(x, y)[colour];
        out[1] = s.at(x - straight, y)[colour];
        out[2] = s.at(x + straight, y)[colour];
        out[3] = s.at(x, y - straight)[colour];
        out[4] = s.at(x, y + straight)[colour];
        out[5] = s.at(x - d, y - d)[colour];
        out[6] = s.at(x + d, y - d)[colour];
        out[7] = s.at(x - d, y + d)[colour];
        out[8] = s.at(x + d, y + d)[colour];
    };

    for (int y = firstRow; y < y1 - d; y += rowStep)
        for (int x = firstColumn(y); x < x1 - d; x += 2)
            accAt(x, y) = {s.at(x, y)[colour], 1};

    // Without room for a clamped candidate there is nothing to search. Each sample is
    // written right after its own search, so later matches feed only their own ends.
    const bool rowsSearchable = firstRow + rd <= yLast;
    for (int y = firstRow; y < y1 - d; y += rowStep) {
        const int xFirst = firstColumn(y);
        const int xLast = lastOf(x1, xFirst);
        const bool searchable = rowsSearchable && xFirst + rd <= xLast;
        const int cy = std::min(std::max(y, firstRow + rd), yLast);
        for (int x = xFirst; x < x1 - d; x += 2) {
            Accumulator& own = accAt(x, y);
            if (searchable && own.count < maxMatches) {
                const int cx = std::min(std::max(x, xFirst + rd), xLast);
                int mine[9], theirs[9];
                signature(x, y, mine);
                for (const auto& o : offsets) {
                    const int px = cx + o.first, py = cy + o.second;
                    if (!has(px, py))
                        continue; // the row clamp can move a green candidate off the lattice
                    signature(px, py, theirs);
                    int total = 0;
                    for (int k = 0; k < 9; ++k)
                        total += std::abs(mine[k] - theirs[k]);
                    if (total / 9 > threshold)
                        continue;
                    Accumulator& other = accAt(px, py);
                    own.sum += theirs[0];
                    ++own.count;
                    if (other.count < maxMatches) {
                        other.sum += mine[0];
                        ++other.count;
                    }
                    if (own.count >= maxMatches)
                        break;
                }
            }
            if (own.count > 1)
                dst.at(x, y)[colour] = uint16_t(own.sum / own.count);
        }
    }
}

std::pair<int32_t, int32_t> meanAbsoluteDifference(const int32_t* a, const int32_t* b, int n)
{
    if (n < 1)
        return {0, 0};
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::llabs(int64_t(a[i]) - b[i]);
    return {int32_t(sum / n), int32_t(sum % n)};
}

void gatherCross9(const uint16_t* c, ptrdiff_t o1, ptrdiff_t o2, ptrdiff_t o3, ptrdiff_t o4, int32_t r[9])
{
    const int32_t v[9] = {c[0], c[-o1], c[o1], c[-o2], c[o2], c[-o3], c[o4], c[-o4], c[o3]};
    std::copy(v, v + 9, r);
}

void gatherCross9Rotated(const uint16_t* c, ptrdiff_t o1, ptrdiff_t o2, ptrdiff_t o3, ptrdiff_t o4, int32_t r[9])
{
    const int32_t v[9] = {c[0], c[-o3], c[o3], c[-o4], c[o4], c[-o1], c[o2], c[-o2], c[o1]};
    std::copy(v, v + 9, r);
}

// --- Banding ---------------------------------------------------------------------------

void setBandingNoiseLevel(BandingSettings& s, float strength)
{
    const double a = 3.0 * double(strength) * 65535.0;
    const double v = a * a;
    s.v = float(v);
    s.sigma2[0] = 1e-5f;
    for (int k = 1; k < 8; ++k)
        s.sigma2[k] = float(v * std::exp(-double((7 - k) * (7 - k)) / 18.0) + 1e-5);
    s.energyLimit = float(4.0 * v);
}

void dct8x8(int direction, float block[64])
{
    static const auto table = [] {
        std::vector<double> t(64);
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                t[size_t(k * 8 + n)] = (k == 0 ? 1.0 / (2.0 * std::sqrt(2.0)) : 0.5)
                    * std::cos((2 * n + 1) * k * 3.14159265358979323846 / 16.0);
        return t;
    }();
    const auto transform = [&](float* v, ptrdiff_t step) {
        double in[8], out[8];
        for (int i = 0; i < 8; ++i)
            in[i] = v[i * step];
        for (int i = 0; i < 8; ++i) {
            double s = 0;
            for (int j = 0; j < 8; ++j)
                s += direction < 0 ? table[size_t(i * 8 + j)] * in[j] : table[size_t(j * 8 + i)] * in[j];
            out[i] = s;
        }
        for (int i = 0; i < 8; ++i)
            v[i * step] = float(out[i]);
    };
    for (int r = 0; r < 8; ++r)
        transform(block + r * 8, 1);
    for (int c = 0; c < 8; ++c)
        transform(block + c, 8);
}

void dctPairShrink(const BandingSettings& s, float blocks[4][64])
{
    float R[4][8], C[4][8];
    for (int b = 0; b < 4; ++b) {
        dct8x8(-1, blocks[b]);
        for (int k = 0; k < 8; ++k) {
            R[b][k] = blocks[b][k] * blocks[b][k];
            C[b][k] = blocks[b][k * 8] * blocks[b][k * 8];
        }
    }
    const auto high = [](const float(&e)[4][8], int a, int b) {
        float sum = 0;
        for (int k = 4; k < 8; ++k)
            sum += e[a][k] + e[b][k];
        return sum;
    };
    const auto shrinkRow = [&](int a, int b) {
        for (int k = 1; k < 8; ++k) {
            const float g = (R[a][k] / (R[a][k] + s.sigma2[k]) + R[b][k] / (R[b][k] + s.sigma2[k])) * 0.5f;
            blocks[a][k] *= g;
            blocks[b][k] *= g;
        }
    };
    const auto shrinkColumn = [&](int a, int b) {
        for (int k = 1; k < 8; ++k) {
            const float g = (C[a][k] / (C[a][k] + s.sigma2[k]) + C[b][k] / (C[b][k] + s.sigma2[k])) * 0.5f;
            blocks[a][k * 8] *= g;
            blocks[b][k * 8] *= g;
        }
    };
    if (s.energyLimit > high(R, 0, 1))
        shrinkRow(0, 1);
    if (s.energyLimit > high(R, 2, 3))
        shrinkRow(2, 3);
    if (s.energyLimit > high(C, 0, 2))
        shrinkColumn(0, 2);
    if (s.energyLimit > high(C, 1, 3))
        shrinkColumn(1, 3);
    for (int b = 0; b < 4; ++b)
        dct8x8(1, blocks[b]);
}

bool bandingFilterPass(const BandingSettings& settings, KSImageBuffer& tile, const CfaPattern& pattern)
{
    const IntRect& b = tile.bounds;
    if (b.IsEmpty())
        return false;
    const int w = b.Width(), h = b.Height();
    ColourIntegral integral[3];
    for (int c = 0; c < 3; ++c)
        integral[c].build(tile, pattern, c);
    std::vector<float> mean(size_t(w) * size_t(h), 0.f), residual(mean.size(), 0.f), filtered(mean.size(), 0.f),
        weight(mean.size(), 0.f);
    const auto at = [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };
    const View16 v(tile);
    // Relative coordinates from here on.
    const int ry0 = 9, ry1 = h - 8, rx0 = 9, rx1 = w - 8;
    for (int y = ry0; y < ry1; ++y)
        for (int x = rx0; x < rx1; ++x) {
            const int c = colourAt(pattern, b.left + x, b.top + y);
            if (c < 0 || c > 2)
                continue;
            const double sum = integral[c].box(x - 8, y - 8, x + 9, y + 9);
            const float mu = float(sum / (c == 1 ? 145.0 : 81.0));
            mean[at(x, y)] = mu;
            residual[at(x, y)] = float(v.at(b.left + x, b.top + y)[c]) - mu;
        }
    static const float window[8] = {0.f, 0.25f, 0.75f, 1.f, 1.f, 0.75f, 0.25f, 0.f};
    float blocks[4][64];
    for (int Y = 9; Y < h - 24; Y += 8)
        for (int X = 9; X < w - 24; X += 8) {
            for (int p = 0; p < 4; ++p)
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c)
                        blocks[p][r * 8 + c] = residual[at(X + (p & 1) + 2 * c, Y + (p >> 1) + 2 * r)];
            dctPairShrink(settings, blocks);
            for (int p = 0; p < 4; ++p)
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) {
                        const size_t i = at(X + (p & 1) + 2 * c, Y + (p >> 1) + 2 * r);
                        const float wgt = window[r] * window[c];
                        filtered[i] += blocks[p][r * 8 + c] * wgt;
                        weight[i] += wgt;
                    }
        }
    for (int y = ry0; y < ry1; ++y)
        for (int x = rx0; x < rx1; ++x) {
            const int c = colourAt(pattern, b.left + x, b.top + y);
            if (c < 0 || c > 2)
                continue;
            const size_t i = at(x, y);
            // The share of the residual that no window carried stays as it was.
            const float value = mean[i] + filtered[i] + (1.f - weight[i]) * residual[i];
            v.at(b.left + x, b.top + y)[c] = uint16_t(clamp16(int64_t(std::floor(value))));
        }
    return true;
}

bool CfaBandingFilterKernel(BandingSettings& settings, KSImageBuffer& tile, CfaPattern& pattern)
{
    if (!isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isRgb16(tile) || !isBayer(pattern))
        return false;
    setBandingNoiseLevel(settings, 2.f / 255.f);
    bandingFilterPass(settings, tile, pattern);
    return true;
}

// --- Outlier filter parts ----------------------------------------------------------------

void ChromaMedianKernel(KSImageBuffer& image)
{
    if (!isRgb16(image) || image.bounds.Width() < 5 || image.bounds.Height() < 5)
        return;
    const IntRect& b = image.bounds;
    const int w = b.Width();
    const View16 v(image);
    struct Opp
    {
        float s, c1, c2;
    };
    std::vector<Opp> rows(size_t(5) * size_t(w));
    const auto convert = [&](int y, Opp* out) {
        for (int x = 0; x < w; ++x) {
            const uint16_t* p = v.at(b.left + x, y);
            const float R = p[0], G = p[1], B = p[2];
            out[x] = {R + G + B, (R - G) * 1.73205f, 2.f * B - R - G};
        }
    };
    for (int k = 0; k < 5; ++k)
        convert(b.top + k, &rows[size_t(k) * size_t(w)]);
    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
        const Opp* up = &rows[0];
        const Opp* mid = &rows[size_t(2) * size_t(w)];
        const Opp* down = &rows[size_t(4) * size_t(w)];
        for (int x = 2; x < w - 2; ++x) {
            const Opp c = mid[x];
            if (std::fabs(c.c1) + std::fabs(c.c2) == 0.f)
                continue;
            const Opp n[4] = {mid[x - 2], mid[x + 2], up[x], down[x]};
            const auto median4 = [](float a, float bb, float cc, float d) {
                const float mx = std::max(std::max(a, bb), std::max(cc, d));
                const float mn = std::min(std::min(a, bb), std::min(cc, d));
                return (a + bb + cc + d - mx - mn) * 0.5f;
            };
            const float m1 = median4(n[0].c1, n[1].c1, n[2].c1, n[3].c1);
            const float m2 = median4(n[0].c2, n[1].c2, n[2].c2, n[3].c2);
            if ((m1 * m1 + m2 * m2) / (c.c1 * c.c1 + c.c2 * c.c2) >= 0.7225f)
                continue;
            const float s = c.s + (m1 - c.c1) + (m2 - c.c2);
            uint16_t* p = v.at(b.left + x, y);
            p[0] = uint16_t(clamp16(int64_t(std::floor(s / 3.f - m2 / 6.f + m1 / 3.4641f))));
            p[1] = uint16_t(clamp16(int64_t(std::floor(s / 3.f - m2 / 6.f - m1 / 3.4641f))));
            p[2] = uint16_t(clamp16(int64_t(std::floor((s + m2) / 3.f))));
        }
        std::rotate(rows.begin(), rows.begin() + w, rows.end());
        if (y + 3 < b.bottom)
            convert(y + 3, &rows[size_t(4) * size_t(w)]);
    }
}

int CfaOutlierTestKernel(const KSImageBuffer& reference, KSImageBuffer& processed, int colour,
                         const CfaPattern& pattern, int window, float threshold, bool localMean)
{
    if (!isRgb16(reference) || !isRgb16(processed) || reference.bounds != processed.bounds || window <= 3
        || !isSquare(pattern))
        return 0;
    const IntRect& b = reference.bounds;
    const int hh = window / 2, m = 2 * hh;
    ColourIntegral integral;
    if (localMean)
        integral.build(reference, pattern, colour);
    const double count = colour == 1 ? double(8 * hh * hh + 4 * hh + 1) : double((2 * hh + 1) * (2 * hh + 1));
    const View16 r(reference), p(processed);
    long visited = 0, replaced = 0;
    const auto visit = [&](int x, int y) {
        ++visited;
        const int rv = r.at(x, y)[colour];
        float deviation;
        if (localMean) {
            const int rx = x - b.left, ry = y - b.top;
            const double sum
                = integral.box(std::max(0, rx - 2 * hh), std::max(0, ry - 2 * hh),
                               std::min(integral.w, rx + 2 * hh + 1), std::min(integral.h, ry + 2 * hh + 1));
            deviation = float(std::fabs(rv - sum / count));
        } else {
            deviation = float(std::abs(rv - int(p.at(x, y)[colour])));
        }
        if (threshold >= deviation)
            p.at(x, y)[colour] = uint16_t(rv);
        else
            ++replaced;
    };
    if (colour == 1) {
        for (int y = b.top + m + 1; y < b.bottom - m; ++y) {
            const int x0 = colourAt(pattern, b.left + m + 1, y) == 1 ? b.left + m + 1 : b.left + m + 2;
            for (int x = x0; x < b.right - m; x += 2)
                visit(x, y);
        }
    } else {
        int fx = -1, fy = -1;
        for (int dy = 1; dy <= 2 && fx < 0; ++dy)
            for (int dx = 1; dx <= 2 && fx < 0; ++dx)
                if (colourAt(pattern, b.left + m + dx, b.top + m + dy) == colour) {
                    fx = b.left + m + dx;
                    fy = b.top + m + dy;
                }
        if (fx >= 0)
            for (int y = fy; y < b.bottom - m; y += 2)
                for (int x = fx; x < b.right - m; x += 2)
                    visit(x, y);
    }
    return visited ? int(replaced * 100 / visited) : 0;
}

bool CfaOutlierFilterKernel(KSImageBuffer& tile, CfaPattern& pattern, float redThreshold, float greenThreshold,
                            float blueThreshold)
{
    if (!isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern) || (redThreshold == 0.f && greenThreshold == 0.f && blueThreshold == 0.f))
        return false;
    if (!isRgb16(tile))
        return false;
    DomainTransformParams settings;
    settings.tableSize = 1000;
    settings.tableRange = 7.f;
    settings.iterations = 1;
    settings.sigmaSpatial = 6.f;
    settings.sigmaRange = 0.3f;
    settings.fillTable();
    const IntRect& bounds = tile.bounds;
    for (const IntRect& block : bounds.DivideIntoBlocks(256)) {
        if (block.Width() < 4 || block.Height() < 4)
            continue;
        const IntRect grown = block.Expanded(10).Intersection(bounds);
        KSImageBuffer reference(tile.organization, grown, 2, false);
        KSImageBuffer cleaned(tile.organization, grown, 2, false);
        reference.CopyFrom(grown, tile);
        cleaned.CopyFrom(grown, tile);
        BilinearDemosaicKernel(reference, pattern);
        RunDomainTransformDenoise(settings, reference, cleaned, 100);
        ChromaMedianKernel(cleaned);
        CfaOutlierTestKernel(reference, cleaned, 1, pattern, 6, greenThreshold, false);
        CfaOutlierTestKernel(reference, cleaned, 0, pattern, 6, redThreshold, false);
        CfaOutlierTestKernel(reference, cleaned, 2, pattern, 6, blueThreshold, false);
        CopyTile16(cleaned, tile, block);
    }
    return true;
}
