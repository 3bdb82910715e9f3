#include "GenFilter/filters/BayerCandidateSelect.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

namespace {

bool covers(const IntRect& outer, const IntRect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right
        && outer.bottom >= inner.bottom;
}

int rowChroma(const CfaPattern& pattern, int left, int y)
{
    const int a = colourAt(pattern, left, y);
    return a != 1 ? a : colourAt(pattern, left + 1, y);
}

struct Gradient
{
    int32_t h = 0, v = 0;
};

} // namespace

bool DirectionalCandidateSelectKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern,
                                      int margin, const KSImageBuffer& vertical, const KSImageBuffer& horizontal)
{
    if (!context.integerVariants || image.bounds.Area() == 0)
        return false;
    if (!isRgb16(image) || !isRgb16(vertical) || !isRgb16(horizontal) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern) || !covers(vertical.bounds, image.bounds) || !covers(horizontal.bounds, image.bounds))
        return false;
    const IntRect& b = image.bounds;
    const int m = std::max(margin, 3);
    int x0 = -1, y0 = -1;
    for (const auto& d : {std::make_pair(0, 0), std::make_pair(1, 0), std::make_pair(0, 1), std::make_pair(1, 1)})
        if (x0 < 0 && colourAt(pattern, b.left + m + d.first, b.top + m + d.second) == 0) {
            x0 = b.left + m + d.first;
            y0 = b.top + m + d.second;
        }
    if (x0 < 0)
        return false;

    const int w = b.Width();
    std::vector<Gradient> map(size_t(b.Area()));
    const auto cell
        = [&](int x, int y) -> Gradient& { return map[size_t(y - b.top) * size_t(w) + size_t(x - b.left)]; };
    const View16 v(image);
    const auto g = [&](int x, int y) { return int(v.at(x, y)[1]); };
    for (int y = y0; y < b.bottom - m; ++y) {
        const int first = colourAt(pattern, b.left + m, y) == 1 ? b.left + m + 1 : b.left + m;
        for (int x = first; x < b.right - m; x += 2) {
            Gradient& c = cell(x, y);
            c.h = std::abs(g(x + 1, y) - g(x - 1, y)) + std::abs(g(x + 2, y - 1) - g(x - 2, y - 1))
                + std::abs(g(x + 2, y + 1) - g(x - 2, y + 1));
            c.v = std::abs(g(x, y + 1) - g(x, y - 1)) + std::abs(g(x - 1, y + 2) - g(x - 1, y - 2))
                + std::abs(g(x + 1, y - 2) - g(x + 1, y + 2));
        }
        for (int x = first + 1; x < b.right - m; x += 2) {
            Gradient& c = cell(x, y);
            c.h = std::abs(g(x + 1, y - 1) - g(x - 1, y - 1))
                + (std::abs(g(x, y) - g(x - 2, y)) + std::abs(g(x + 2, y) - g(x, y))) / 2
                + std::abs(g(x + 1, y + 1) - g(x - 1, y + 1));
            c.v = std::abs(g(x - 1, y + 1) - g(x - 1, y - 1))
                + (std::abs(g(x, y) - g(x, y - 2)) + std::abs(g(x, y + 2) - g(x, y))) / 2
                + std::abs(g(x + 1, y + 1) - g(x + 1, y - 1));
        }
    }
    // In place on purpose: neighbours above and to the left are already smoothed.
    for (int y = y0; y < b.bottom - m; ++y)
        for (int x = x0; x < b.right - m; ++x) {
            int64_t sh = 0, sv = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Gradient& n = cell(x + dx, y + dy);
                    const int k = dx == 0 && dy == 0 ? 2 : 1;
                    sh += k * int64_t(n.h);
                    sv += k * int64_t(n.v);
                }
            cell(x, y) = {int32_t(sh / 10), int32_t(sv / 10)};
        }
    const int edge = std::max(m, 4);
    const View16 cv(vertical), ch(horizontal);
    for (int y = y0; y < b.bottom - edge; ++y)
        for (int x = x0; x < b.right - edge; ++x) {
            const Gradient& c = cell(x, y);
            uint16_t* p = v.at(x, y);
            const uint16_t* a = cv.at(x, y);
            const uint16_t* h = ch.at(x, y);
            for (int k = 0; k < 3; ++k) {
                if (int64_t(c.h) > int64_t(c.v) + 256)
                    p[k] = a[k];
                else if (int64_t(c.v) > int64_t(c.h) + 256)
                    p[k] = h[k];
                else
                    p[k] = uint16_t((a[k] + h[k]) >> 1);
            }
        }
    return true;
}

bool WeightedColorDifferenceRefineKernel(KSImageBuffer& image, CfaPattern pattern)
{
    if (!isRgb16(image) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    const IntRect& b = image.bounds;
    const View16 img(image);
    const ptrdiff_t ps = img.pixelStride, rs = img.rowStride;
    const ptrdiff_t steps[4] = {ps, -ps, -rs, rs}; // right, left, up, down

    // Weighted mean over the four directions of (a(s) - b(s)); each weight falls with the
    // change of channel vc two steps away and of channel ac across the site.
    const auto weightedDifference = [&](const uint16_t* p, int vc, int ac, int a, int bb) {
        float sum = 0.f, weights = 0.f;
        for (ptrdiff_t s : steps) {
            const float wgt = 1.f
                / (1.f + float(std::abs(int(p[2 * s + vc]) - int(p[vc])))
                   + float(std::abs(int(p[s + ac]) - int(p[-s + ac]))));
            sum += wgt * float(int(p[s + a]) - int(p[s + bb]));
            weights += wgt;
        }
        return sum / weights;
    };
    const auto store = [](float value) { return uint16_t(clamp16(int64_t(value))); };

    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
        const int first = colourAt(pattern, b.left + 2, y) == 1 ? b.left + 3 : b.left + 2;
        for (int x = first; x < b.right - 2; x += 2) {
            uint16_t* p = img.at(x, y);
            const int c = colourAt(pattern, x, y);
            p[1] = store(float(p[c]) + 0.5f + weightedDifference(p, c, 1, 1, c));
        }
    }
    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
        const int xc = rowChroma(pattern, b.left, y);
        const int first = colourAt(pattern, b.left + 2, y) == 1 ? b.left + 2 : b.left + 3;
        for (int x = first; x < b.right - 2; x += 2) {
            uint16_t* p = img.at(x, y);
            p[xc] = store(float(p[1]) + 0.5f + weightedDifference(p, 1, xc, xc, 1));
        }
    }
    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
        const int first = colourAt(pattern, b.left + 2, y) == 1 ? b.left + 3 : b.left + 2;
        for (int x = first; x < b.right - 2; x += 2) {
            uint16_t* p = img.at(x, y);
            const int c = colourAt(pattern, x, y);
            const int other = 2 - c;
            p[other] = store(float(p[1]) + 0.5f - weightedDifference(p, c, 1, 1, other));
        }
    }
    return true;
}
