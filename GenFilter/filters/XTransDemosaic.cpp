#include "GenFilter/filters/XTransDemosaic.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "FrameworkLib/raw/XTransDemosaic.h"
#include "GenFilter/filters/EdgeSmoothing.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"
#include "GenFilter/filters/WorkspaceWriteBack.h"

using namespace rawkernel;

namespace {

struct Term
{
    int w, dy, dx;
};

const Term kGreen[4][6] = {
    {{6, 0, -1}, {6, 0, 1}, {6, -1, 0}, {3, 2, 0}, {4, 1, -1}, {4, 1, 1}},
    {{6, 0, -1}, {6, 0, 1}, {6, 1, 0}, {3, -2, 0}, {4, -1, -1}, {4, -1, 1}},
    {{6, 0, -1}, {6, -1, 0}, {6, 1, 0}, {3, 0, 2}, {4, -1, 1}, {4, 1, 1}},
    {{6, 0, 1}, {6, -1, 0}, {6, 1, 0}, {3, 0, -2}, {4, -1, -1}, {4, 1, -1}},
};
const Term kOpposite[4][3] = {
    {{3, 1, 0}, {2, -1, -1}, {2, -1, 1}},
    {{3, -1, 0}, {2, 1, -1}, {2, 1, 1}},
    {{3, 0, 1}, {2, -1, -1}, {2, 1, -1}},
    {{3, 0, -1}, {2, -1, 1}, {2, 1, 1}},
};
const Term kFirst[5][4] = {
    {{4, 0, -1}, {3, -1, 1}, {2, 2, 0}, {2, 1, 2}},  {{4, 0, -1}, {3, 1, 1}, {2, -2, 0}, {2, -1, 2}},
    {{4, 0, 1}, {3, -1, -1}, {2, 2, 0}, {2, 1, -2}}, {{4, 0, 1}, {3, 1, -1}, {2, -2, 0}, {2, -1, -2}},
    {{2, 0, -1}, {2, 0, 1}, {1, -2, 0}, {1, 2, 0}},
};
const Term kSecond[5][4] = {
    {{4, -1, 0}, {3, 1, -1}, {2, 0, 2}, {2, 2, 1}},  {{4, 1, 0}, {3, -1, -1}, {2, 0, 2}, {2, -2, 1}},
    {{4, -1, 0}, {3, 1, 1}, {2, 0, -2}, {2, 2, -1}}, {{4, 1, 0}, {3, -1, 1}, {2, 0, -2}, {2, -2, -1}},
    {{2, -1, 0}, {2, 1, 0}, {1, 0, -2}, {1, 0, 2}},
};
const Term kOwnFive[4][5] = {
    {{1, -2, 0}, {1, -1, -2}, {1, -1, 2}, {1, 2, -1}, {1, 2, 1}},
    {{1, 2, 0}, {1, 1, -2}, {1, 1, 2}, {1, -2, -1}, {1, -2, 1}},
    {{1, 0, -2}, {1, -2, -1}, {1, 2, -1}, {1, -1, 2}, {1, 1, 2}},
    {{1, 0, 2}, {1, -2, 1}, {1, 2, 1}, {1, -1, -2}, {1, 1, -2}},
};

bool acceptXTrans(const KSImageBuffer& image, const CfaPattern& pattern)
{
    return image.sampleBytes == 2 && image.data && !image.organization.IsPlanar() && image.pixelStride >= 3
        && pattern.size() == 6 && isSquare(pattern);
}

// Pixel access with neighbours three samples apart, as the kernels address them.
struct XView
{
    View16 v;
    int x = 0, y = 0;
    explicit XView(const KSImageBuffer& image) : v(image) {}
    int get(int dy, int dx, int ch) const { return v.at(x, y)[ptrdiff_t(3) * dx + dy * v.rowStride + ch]; }
};

template <size_t N> int weighted(const XView& p, const Term (&terms)[N], int ch)
{
    int s = 0;
    for (const Term& t : terms)
        s += t.w * p.get(t.dy, t.dx, ch);
    return s;
}

template <size_t N> void rangeOf(const XView& p, const Term (&terms)[N], int ch, int& lo, int& hi)
{
    lo = 65535;
    hi = 0;
    for (const Term& t : terms) {
        const int s = p.get(t.dy, t.dx, ch);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
}

int clampTo(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

template <typename F> void forInterior(const KSImageBuffer& image, int m, F&& f)
{
    const IntRect& b = image.bounds;
    for (int y = b.top + m; y < b.bottom - m; ++y)
        for (int x = b.left + m; x < b.right - m; ++x)
            f(x, y);
}

// First colour at a green site of the given case: left neighbour for cases 4 and 5.
int firstColour(const CfaPattern& pattern, int x, int y, uint32_t kase)
{
    return kase <= 5 ? colourAt(pattern, x - 1, y) : colourAt(pattern, x + 1, y);
}

void greenStep(KSImageBuffer& image, const CfaPattern& pattern, const XTransCaseTable& cases)
{
    XView p(image);
    forInterior(image, 2, [&](int x, int y) {
        const uint32_t kase = cases[size_t(positiveMod(y, 6))][size_t(positiveMod(x, 6))];
        if (kase > 3)
            return;
        p.x = x;
        p.y = y;
        const int c = colourAt(pattern, x, y);
        const int a = weighted(p, kGreen[kase], 1) / 29;
        const int m = weighted(p, kOwnFive[kase], c) / 5;
        int lo, hi;
        rangeOf(p, kGreen[kase], 1, lo, hi);
        p.v.at(x, y)[1] = uint16_t(clampTo(a + p.get(0, 0, c) - m, lo, hi));
    });
}

int32_t combineRule(const RawKernelContext& context, const int32_t* estimates, const int32_t* gradients, int count,
                    int32_t& included)
{
    int32_t gmin = gradients[0];
    for (int i = 1; i < count; ++i)
        gmin = std::min(gmin, gradients[i]);
    const int32_t t = std::max(3 * gmin / 2, context.directionThreshold - 1);
    int32_t sum = 0;
    included = 0;
    for (int i = 0; i < count; ++i)
        if (gradients[i] <= t || gradients[i] == gmin) {
            sum += estimates[i];
            ++included;
        }
    return sum;
}

// The smallest side on which the workspace interpolation reaches the inside of the tile.
constexpr int kXTransMinimumInterpolated = 23;

// Within the ring of the given width, each colour other than a pixel's own becomes the mean of
// that colour's samples in the 3 x 3 neighbourhood, or in the 5 x 5 one when the 3 x 3 (cut
// by the workspace's edge) holds none. With onlyMissing, colours whose 3 x 3 holds samples
// keep what they have.
void fillFromNeighbourMeans(DemosaicWorkspace& workspace, int border, bool onlyMissing)
{
    const int w = workspace.width, h = workspace.height;
    uint16_t* px = workspace.pixels4.get();
    auto colourAt = [&](int x, int y) { return workspace.pattern[size_t(y % 6)][size_t(x % 6)]; };
    std::vector<uint16_t> filled(size_t(w) * size_t(h) * 4);
    std::copy(px, px + filled.size(), filled.begin());
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            if (row >= border && row < h - border && col >= border && col < w - border)
                continue;
            const int own = colourAt(col, row);
            uint16_t* out = filled.data() + (size_t(row) * size_t(w) + size_t(col)) * 4;
            for (int k = 0; k < 3; ++k) {
                if (k == own)
                    continue;
                for (int r = 1; r <= 2; ++r) {
                    unsigned sum = 0, count = 0;
                    for (int y = std::max(row - r, 0); y <= std::min(row + r, h - 1); ++y)
                        for (int x = std::max(col - r, 0); x <= std::min(col + r, w - 1); ++x)
                            if (colourAt(x, y) == k) {
                                sum += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)];
                                ++count;
                            }
                    if (count > 0) {
                        if (r == 2 || !onlyMissing)
                            out[k] = uint16_t(sum / count);
                        break;
                    }
                }
            }
        }
    std::copy(filled.begin(), filled.end(), px);
}

} // namespace

XTransCaseTable ClassifyXTransSites(const CfaPattern& pattern)
{
    XTransCaseTable table{};
    const auto green = [&](int r, int c) { return pattern[size_t(r % 6)][size_t(c % 6)] == 1 ? 1 : 0; };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            const int row0 = green(r, c) + green(r, c + 1) + green(r, c + 2);
            const int row1 = green(r + 1, c) + green(r + 1, c + 1) + green(r + 1, c + 2);
            const int h = (row0 == 2 && row1 == 2) ? 0 : (row0 == 2 ? 1 : 2);
            const bool a = green(r, c) + green(r + 1, c) + green(r + 2, c) == 2;
            const bool b = green(r, c + 1) + green(r + 1, c + 1) + green(r + 2, c + 1) == 2;
            uint32_t k;
            if (a && b)
                k = h == 2 ? 2 : uint32_t(4 + h);
            else if (a)
                k = h == 2 ? 3 : uint32_t(6 + h);
            else
                k = h == 2 ? 8 : uint32_t(h);
            table[size_t(r)][size_t(c)] = k;
        }
    return table;
}

bool XTransLinearDemosaicKernel(KSImageBuffer& image, CfaPattern pattern)
{
    if (!acceptXTrans(image, pattern))
        return false;
    const XTransCaseTable cases = ClassifyXTransSites(pattern);
    XView p(image);
    forInterior(image, 2, [&](int x, int y) {
        const uint32_t kase = cases[size_t(positiveMod(y, 6))][size_t(positiveMod(x, 6))];
        p.x = x;
        p.y = y;
        uint16_t* px = p.v.at(x, y);
        if (kase <= 3) {
            const int o = 2 - colourAt(pattern, x, y);
            const int g = weighted(p, kGreen[kase], 1) / 29;
            const int ov = weighted(p, kOpposite[kase], o) / 7;
            px[1] = uint16_t(g);
            px[o] = uint16_t(ov);
        } else if (kase <= 8) {
            const int f = firstColour(pattern, x, y, kase);
            const int s = 2 - f;
            const int div = kase == 8 ? 6 : 11;
            const int fv = weighted(p, kFirst[kase - 4], f) / div;
            const int sv = weighted(p, kSecond[kase - 4], s) / div;
            px[f] = uint16_t(fv);
            px[s] = uint16_t(sv);
        }
    });
    return true;
}

bool XTransWorkspaceDemosaic(KSImageBuffer& image, const CfaPattern& pattern)
{
    if (!acceptXTrans(image, pattern))
        return false;
    DemosaicWorkspace workspace;
    buildDemosaicWorkspace(workspace, image, pattern);
    if (workspace.failed || !XTransInterpolate(workspace, nullptr))
        return false;
    // The interpolation fills only the 6-pixel ring of a workspace narrower than its blocks:
    // such small tiles take neighbour means everywhere. The ring's plain 3 x 3 means leave a
    // colour missing where the cut window holds none of it (a green corner): those take the
    // wider window's mean.
    const bool small = workspace.width < kXTransMinimumInterpolated || workspace.height < kXTransMinimumInterpolated;
    if (small)
        fillFromNeighbourMeans(workspace, std::max(workspace.width, workspace.height), false);
    else
        fillFromNeighbourMeans(workspace, 6, true);
    WorkspaceWriteBackKernel(workspace, image);
    return true;
}

bool XTransChromaKernel(KSImageBuffer& image, CfaPattern pattern)
{
    if (!acceptXTrans(image, pattern))
        return false;
    const XTransCaseTable cases = ClassifyXTransSites(pattern);
    XView p(image);
    forInterior(image, 2, [&](int x, int y) {
        const uint32_t kase = cases[size_t(positiveMod(y, 6))][size_t(positiveMod(x, 6))];
        p.x = x;
        p.y = y;
        uint16_t* px = p.v.at(x, y);
        int lo, hi;
        if (kase <= 3) {
            const int o = 2 - colourAt(pattern, x, y);
            const int w = weighted(p, kOpposite[kase], o) / 7;
            int n = 0;
            for (const Term& t : kGreen[kase])
                n += p.get(t.dy, t.dx, 1);
            n /= 6;
            rangeOf(p, kOpposite[kase], o, lo, hi);
            px[o] = uint16_t(clampTo(px[1] + w - n, lo, hi));
        } else if (kase <= 8) {
            const int f = firstColour(pattern, x, y, kase);
            const int div = kase == 8 ? 6 : 11;
            const auto colourFrom = [&](const Term(&terms)[4], int ch) {
                int n = 0;
                for (const Term& t : terms)
                    n += p.get(t.dy, t.dx, 1);
                n >>= 2;
                rangeOf(p, terms, ch, lo, hi);
                return uint16_t(clampTo(px[1] + weighted(p, terms, ch) / div - n, lo, hi));
            };
            const uint16_t fv = colourFrom(kFirst[kase - 4], f);
            const uint16_t sv = colourFrom(kSecond[kase - 4], 2 - f);
            px[f] = fv;
            px[2 - f] = sv;
        }
    });
    return true;
}

bool XTransColorDifferenceDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern)
{
    if (!acceptXTrans(image, pattern))
        return false;
    greenStep(image, pattern, ClassifyXTransSites(pattern));
    XTransChromaKernel(image, pattern);
    if (context.integerVariants)
        return true;
    for (const IntRect& block : image.bounds.DivideIntoBlocks(512)) {
        IntRect grown = block.Expanded(4);
        grown.Intersect(image.bounds);
        KSImageBuffer first(image.organization, grown, 2, false);
        KSImageBuffer second(image.organization, grown, 2, false);
        CopyTile16(image, first, IntRect());
        CopyTile16(image, second, IntRect());
        EdgeSmoothingKernel(first, second, 255, 2);
        CopyTile16(second, image, block);
    }
    return true;
}

int32_t CombineFourDirections(const RawKernelContext& context, const int32_t estimates[4], const int32_t gradients[4])
{
    int32_t n = 0;
    const int32_t sum = combineRule(context, estimates, gradients, 4, n);
    return (sum + n) / (2 * n);
}

int32_t CombineTwoDirections(const RawKernelContext& context, const int32_t estimates[2], const int32_t gradients[2])
{
    int32_t n = 0;
    const int32_t sum = combineRule(context, estimates, gradients, 2, n);
    return (sum + n) / (2 * n);
}

std::array<int32_t, 3> CombineTwoDirectionsRgb(const RawKernelContext& context, const int32_t first[3],
                                               const int32_t second[3], const int32_t gradients[2])
{
    std::array<int32_t, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const int32_t e[2] = {first[k], second[k]};
        int32_t n = 0;
        const int32_t sum = combineRule(context, e, gradients, 2, n);
        out[size_t(k)] = (sum + n / 2) / n;
    }
    return out;
}

bool XTransDirectionalDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern,
                                     int margin)
{
    if (!acceptXTrans(image, pattern))
        return false;
    const XTransCaseTable cases = ClassifyXTransSites(pattern);
    const int m = std::max(2, margin);
    XView p(image);
    forInterior(image, m, [&](int x, int y) {
        const uint32_t kase = cases[size_t(positiveMod(y, 6))][size_t(positiveMod(x, 6))];
        if (kase > 3)
            return;
        p.x = x;
        p.y = y;
        const int c = colourAt(pattern, x, y);
        // Case 0 offsets, turned for the other cases.
        const auto at = [&](int dy, int dx, int ch) {
            switch (kase) {
            case 1: return p.get(-dy, dx, ch);
            case 2: return p.get(dx, dy, ch);
            case 3: return p.get(dx, -dy, ch);
            default: return p.get(dy, dx, ch);
            }
        };
        const auto G = [&](int dy, int dx) { return at(dy, dx, 1); };
        const auto C = [&](int dy, int dx) { return at(dy, dx, c); };
        int32_t e[4], g[4];
        e[0] = G(0, -1) + G(0, 1) + C(0, 0) - ((C(-1, -2) + C(-1, 2)) >> 1);
        e[1] = C(0, 0) + (2 * G(2, 0) + 4 * G(-1, 0)) / 3 - (C(-2, 0) + C(2, -1) + C(2, 1)) / 3;
        e[2] = C(0, 0) - ((C(-1, -2) + C(2, 1)) >> 1) + (2 * G(-2, -2) + 4 * G(1, 1)) / 3;
        e[3] = C(0, 0) - ((C(-1, 2) + C(2, -1)) >> 1) + (2 * G(-2, 2) + 4 * G(1, -1)) / 3;
        g[0] = (std::abs(G(-2, -1) - G(-2, 1)) + 3 * std::abs(G(0, -1) - G(0, 1)) + 2 * std::abs(G(1, -1) - G(1, 1)))
            >> 1;
        g[1] = (3 * (std::abs(G(-2, -1) - G(1, -1)) + std::abs(G(-2, 1) - G(1, 1)) + 2 * std::abs(G(-1, 0) - G(2, 0))))
            >> 2;
        g[2] = (3 * (2 * std::abs(G(-2, -2) - G(1, 1)) + std::abs(G(0, -2) - G(2, 0)) + std::abs(G(1, 2) - G(-2, -1))))
            >> 2;
        g[3] = (3 * (std::abs(G(1, -2) - G(-2, 1)) + 2 * std::abs(G(1, -1) - G(-2, 2)) + std::abs(G(0, 2) - G(2, 0))))
            >> 2;
        p.v.at(x, y)[1] = uint16_t(clamp16(CombineFourDirections(context, e, g)));
    });
    XTransChromaKernel(image, pattern);
    return true;
}
