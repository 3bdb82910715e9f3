#include "GenFilter/filters/BayerDirectionalDemosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GenFilter/filters/NeighbourhoodPattern.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"

using namespace rawkernel;

int64_t InterpolateByGreen(int a, int b, int c, int d, int e)
{
    if ((a < b && b < c) || (c < b && b < a))
        return e + (int64_t(d) - e) * (int64_t(b) - a) / (int64_t(c) - a); // the product passes 2^31
    return ((int64_t(d) + e) >> 1) + (2 * int64_t(b) - a - c) / 4;
}

namespace {

uint16_t byGreen(int a, int b, int c, int d, int e)
{
    return uint16_t(clamp16(InterpolateByGreen(a, b, c, d, e)));
}

bool checked(const KSImageBuffer& image, CfaPattern& pattern)
{
    if (!isRgb16(image) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    return isBayer(pattern) && coloursAreRgb(pattern);
}

} // namespace

bool BayerDirectionalPassKernel(KSImageBuffer& image, int mode, CfaPattern pattern)
{
    if (!checked(image, pattern))
        return false;
    const IntRect& b = image.bounds;
    const View16 v(image);
    const ptrdiff_t rs = v.rowStride, ps = v.pixelStride;
    for (int y = b.top + 2; y < b.bottom - 2; ++y) {
        const bool greenFirst = colourAt(pattern, b.left + 2, y) == 1;
        const int chromaStart = b.left + (greenFirst ? 3 : 2);
        const int greenStart = b.left + (greenFirst ? 2 : 3);
        if (mode == 1) {
            for (int x = chromaStart; x < b.right - 2; x += 2) {
                uint16_t* p = v.at(x, y);
                const int c = colourAt(pattern, x, y);
                const auto G = [&](ptrdiff_t o) { return int(p[o + 1]); };
                const auto C = [&](ptrdiff_t o) { return int(p[o + c]); };
                const int vertical = std::abs(G(rs) - G(-rs));
                const int horizontal = std::abs(G(ps) - G(-ps));
                const int gradient[4]
                    = {vertical + 2 * std::abs(C(-2 * rs) - C(0)), vertical + 2 * std::abs(C(2 * rs) - C(0)),
                       horizontal + 2 * std::abs(C(2 * ps) - C(0)), horizontal + 2 * std::abs(C(-2 * ps) - C(0))};
                const int estimate[4]
                    = {(3 * G(-rs) + G(rs) + C(0) - C(-2 * rs)) / 4, (3 * G(rs) + G(-rs) + C(0) - C(2 * rs)) / 4,
                       (3 * G(ps) + G(-ps) + C(0) - C(2 * ps)) / 4, (3 * G(-ps) + G(ps) + C(0) - C(-2 * ps)) / 4};
                int best = 0;
                for (int i = 1; i < 4; ++i)
                    if (gradient[i] < gradient[best])
                        best = i;
                p[1] = uint16_t(clamp16(estimate[best]));
            }
            continue;
        }
        const int x = colourAt(pattern, chromaStart, y); // the chroma of this row
        const int yc = 2 - x;
        for (int col = greenStart; col < b.right - 2; col += 2) {
            uint16_t* p = v.at(col, y);
            p[x] = byGreen(p[1 - ps], p[1], p[1 + ps], p[x + ps], p[x - ps]);
            p[yc] = byGreen(p[1 - rs], p[1], p[1 + rs], p[yc + rs], p[yc - rs]);
        }
        for (int col = chromaStart; col < b.right - 2; col += 2) {
            uint16_t* p = v.at(col, y);
            const ptrdiff_t d1 = rs + ps, d2 = rs - ps; // down-right and down-left
            const int g = p[1];
            const int e1 = std::abs(g - p[1 - d1]) + std::abs(p[1 + d1] - g) + std::abs(p[x] - p[x - 2 * d1])
                + std::abs(p[x + 2 * d1] - p[x]) + std::abs(p[yc + d1] - p[yc - d1]);
            const int e2 = std::abs(g - p[1 - d2]) + std::abs(p[1 + d2] - g) + std::abs(p[x] - p[x - 2 * d2])
                + std::abs(p[x + 2 * d2] - p[x]) + std::abs(p[yc + d2] - p[yc - d2]);
            if (e1 < e2)
                p[yc] = byGreen(p[1 - d1], g, p[1 + d1], p[yc + d1], p[yc - d1]);
            else
                p[yc] = byGreen(p[1 - d2], g, p[1 + d2], p[yc + d2], p[yc - d2]);
        }
    }
    return true;
}

int GaussianWindowWeights(NeighbourhoodPattern& window, std::vector<std::array<int, 2>>& offsets,
                          std::vector<float>& weights, float sigma)
{
    const int count = window.count;
    if (sigma == 0.0f)
        sigma = float(window.radiusX) / 3.0f;
    if (int(window.weights.size()) < count)
        window.weights.resize(size_t(count));
    float total = 0.0f;
    for (int i = 0; i < count; ++i) {
        const auto& e = window.entries[size_t(i)];
        const float w = std::exp(-float(e.dx * e.dx + e.dy * e.dy) * 0.5f / (sigma * sigma));
        window.weights[size_t(i)] = w;
        total += w;
    }
    if (total > 0.0f)
        for (int i = 0; i < count; ++i)
            window.weights[size_t(i)] /= total;
    offsets.resize(size_t(count));
    weights.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        offsets[size_t(i)] = {window.entries[size_t(i)].dx, window.entries[size_t(i)].dy};
        weights[size_t(i)] = window.weights[size_t(i)];
    }
    return count;
}

bool CfaJointBilateralKernel(KSImageBuffer& destination, const KSImageBuffer& source, CfaPattern pattern, float wR,
                             float wG, float wB, float spatialSigma, float rangeSigma)
{
    const IntRect& sb = source.bounds;
    const IntRect& db = destination.bounds;
    if (sb.Width() != db.Width() || sb.Height() != db.Height())
        return false;
    if (!isRgb16(source) || !isRgb16(destination) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    float cw[3] = {std::fabs(wR), std::fabs(wG), std::fabs(wB)};
    const float sum = cw[0] + cw[1] + cw[2];
    if (sum > 0.0f) {
        for (float& w : cw)
            w /= sum;
    } else {
        cw[0] = 0.3333f;
        cw[1] = 0.3334f;
        cw[2] = 0.3333f;
    }
    const float s = std::max(0.1f, spatialSigma);
    const int r = int(std::ceil(3.0f * s));
    const int width = sb.Width(), height = sb.Height();
    NeighbourhoodPattern window;
    buildSquareWindow(window, width, r, 1, 1);
    std::vector<std::array<int, 2>> offsets;
    std::vector<float> weights;
    GaussianWindowWeights(window, offsets, weights, s);
    const float range = std::max(0.01f, rangeSigma);
    const float k = 0.5f / (range * range);

    const View16 src(source), dst(destination);
    // Per pixel: three weight sums, then three weighted sums.
    std::vector<float> sums(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 6, 0.0f);
    const auto colour = [&](int x, int y) { return colourAt(pattern, sb.left + x, sb.top + y); };
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int dx = offsets[i][0], dy = offsets[i][1];
        if (!(dy > 0 || (dy == 0 && dx > 0)))
            continue;
        const float wd = weights[i];
        for (int y = r; y < height - r; ++y)
            for (int x = r; x < width - r; ++x) {
                const int cp = colour(x, y), cq = colour(x + dx, y + dy);
                if (cp == cq || cp > 2 || cq > 2 || cp < 0 || cq < 0)
                    continue;
                const uint16_t* p = src.at(sb.left + x, sb.top + y);
                const uint16_t* q = src.at(sb.left + x + dx, sb.top + y + dy);
                const float dR = float(q[0]) - float(p[0]);
                const float dG = float(q[1]) - float(p[1]);
                const float dB = float(q[2]) - float(p[2]);
                const float w = wd * std::exp(-k * (cw[0] * dR * dR + cw[1] * dG * dG + cw[2] * dB * dB));
                float* sp = sums.data() + (size_t(y) * size_t(width) + size_t(x)) * 6;
                float* sq = sums.data() + (size_t(y + dy) * size_t(width) + size_t(x + dx)) * 6;
                sp[cq] += w;
                sp[3 + cq] += w * float(q[cq]);
                sq[cp] += w;
                sq[3 + cp] += w * float(p[cp]);
            }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = src.at(sb.left + x, sb.top + y);
            uint16_t* out = dst.at(db.left + x, db.top + y);
            const float* sp = sums.data() + (size_t(y) * size_t(width) + size_t(x)) * 6;
            for (int c = 0; c < 3; ++c) {
                if (sp[c] > 0.025f) {
                    // Rounded, not truncated: the weighted mean of a flat field comes out
                    // a hair below its value in single precision, and must stay flat.
                    const float v = sp[3 + c] / sp[c] + 0.5f;
                    out[c] = uint16_t(v <= 0.0f ? 0 : (v >= 65535.0f ? 65535 : int(v)));
                } else {
                    out[c] = p[c];
                }
            }
        }
    return true;
}

bool BayerRefinedDemosaicKernel(KSImageBuffer& image, CfaPattern pattern)
{
    if (!checked(image, pattern))
        return false;
    for (const IntRect& block : image.bounds.DivideIntoBlocks(512)) {
        IntRect grown = block.Expanded(4);
        grown.Intersect(image.bounds);
        KSImageBuffer first(image.organization, grown, 2, false);
        KSImageBuffer second(image.organization, grown, 2, false);
        CopyTile16(image, first, IntRect());
        CopyTile16(image, second, IntRect());
        BayerDirectionalPassKernel(first, 1, pattern);
        BayerDirectionalPassKernel(first, 0, pattern);
        CfaJointBilateralKernel(second, first, pattern, 0.3333f, 0.3334f, 0.3333f, 0.66f, 0.2f);
        CopyTile16(second, image, block);
    }
    return true;
}
