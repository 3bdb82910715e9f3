#include "GenFilter/filters/IterativeBayerDemosaic.h"

#include <algorithm>

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

namespace {

// First red or blue column at or after x in row y.
int firstChromaColumn(const CfaPattern& pattern, int x, int y)
{
    return colourAt(pattern, x, y) == 1 ? x + 1 : x;
}

// First green column at or after x in row y.
int firstGreenColumn(const CfaPattern& pattern, int x, int y)
{
    return colourAt(pattern, x, y) == 1 ? x : x + 1;
}

// The chroma colour of row y's red or blue sites.
int rowChroma(const CfaPattern& pattern, int left, int y)
{
    const int a = colourAt(pattern, left, y);
    return a != 1 ? a : colourAt(pattern, left + 1, y);
}

bool covers(const IntRect& outer, const IntRect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right
        && outer.bottom >= inner.bottom;
}

} // namespace

bool GreenFromColorDifferenceKernel(KSImageBuffer& image, const CfaPattern& pattern)
{
    const IntRect& b = image.bounds;
    const View16 v(image);
    const ptrdiff_t ps = v.pixelStride, rs = v.rowStride;
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
        for (int x = firstChromaColumn(pattern, b.left + 2, y); x < b.right - 2; x += 2) {
            const int c = colourAt(pattern, x, y);
            uint16_t* p = v.at(x, y);
            const uint16_t* g = p + 1;
            const uint16_t* s = p + c;
            const int green = (g[-2 * ps] + g[2 * ps] + g[-2 * rs] + g[2 * rs]) >> 2;
            const int chroma = (s[-2 * ps] + s[2 * ps] + s[-2 * rs] + s[2 * rs]) >> 2;
            p[1] = uint16_t(clamp16(green + s[0] - chroma));
        }
    return true;
}

bool GreenDirectionMaskKernel(const KSImageBuffer& image, std::vector<uint8_t>& mask)
{
    const IntRect& b = image.bounds;
    const int w = b.Width();
    if (mask.size() < size_t(b.Area()))
        mask.resize(size_t(b.Area()), 0);
    const View16 v(image);
    const ptrdiff_t ps = v.pixelStride, rs = v.rowStride;
    for (int y = b.top + 1; y < b.bottom - 1; ++y)
        for (int x = b.left + 1; x < b.right - 1; ++x) {
            const uint16_t* g = v.at(x, y) + 1;
            const int h1 = g[-ps], h2 = g[ps], v1 = g[-rs], v2 = g[rs];
            const int m = (h1 + h2 + v1 + v2) >> 2;
            bool vertical;
            if (m < g[0])
                vertical = h1 + h2 + std::min(h1, h2) < v1 + v2 + std::min(v1, v2);
            else
                vertical = h1 + h2 + std::max(h1, h2) > v1 + v2 + std::max(v1, v2);
            mask[size_t(y - b.top) * size_t(w) + size_t(x - b.left)] = vertical ? 1 : 0;
        }
    return true;
}

bool MaskedGreenBlendKernel(KSImageBuffer& image, const CfaPattern& pattern, const std::vector<uint8_t>& mask, int mode)
{
    const IntRect& b = image.bounds;
    const ptrdiff_t w = b.Width();
    if (mask.size() < size_t(b.Area()))
        return true; // no mask for this image: nothing to blend by
    const View16 v(image);
    const ptrdiff_t ps = v.pixelStride, rs = v.rowStride;
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
        for (int x = firstChromaColumn(pattern, b.left + 2, y); x < b.right - 2; x += 2) {
            const uint8_t* mk = &mask[size_t(y - b.top) * size_t(w) + size_t(x - b.left)];
            const int j = 4 * mk[0] + 2 * (mk[-1] + mk[1] + mk[-w] + mk[w]) + mk[-2] + mk[2] + mk[-2 * w] + mk[2 * w];
            uint16_t* p = v.at(x, y);
            const uint16_t* g = p + 1;
            int h = (g[-ps] + g[ps]) / 2;
            int vv = (g[-rs] + g[rs]) / 2;
            if (mode == 1) {
                const uint16_t* s = p + colourAt(pattern, x, y);
                h += s[0] - (s[-2 * ps] + s[2 * ps]) / 2;
                vv += s[0] - (s[-2 * rs] + s[2 * rs]) / 2;
            }
            p[1] = uint16_t(clamp16(((16 - j) * h + j * vv) / 16));
        }
    return true;
}

bool ChromaFromColorDifferenceKernel(KSImageBuffer& image, const CfaPattern& pattern)
{
    const IntRect& b = image.bounds;
    const View16 v(image);
    const ptrdiff_t ps = v.pixelStride, rs = v.rowStride;
    for (int y = b.top + 1; y < b.bottom - 1; ++y) {
        const int xc = rowChroma(pattern, b.left, y);
        const int yc = 2 - xc;
        for (int x = firstChromaColumn(pattern, b.left + 1, y); x < b.right - 1; x += 2) {
            uint16_t* p = v.at(x, y);
            const uint16_t* g = p + 1;
            const uint16_t* o = p + yc;
            const int diagonalOther = o[-rs - ps] + o[-rs + ps] + o[rs - ps] + o[rs + ps];
            const int diagonalGreen = g[-rs - ps] + g[-rs + ps] + g[rs - ps] + g[rs + ps];
            p[yc] = uint16_t(clamp16((4 * g[0] + diagonalOther - diagonalGreen) / 4));
        }
        for (int x = firstGreenColumn(pattern, b.left + 1, y); x < b.right - 1; x += 2) {
            uint16_t* p = v.at(x, y);
            const uint16_t* g = p + 1;
            const uint16_t* r = p + xc;
            const uint16_t* o = p + yc;
            const int rowValue = (2 * g[0] + r[-ps] + r[ps] - g[-ps] - g[ps]) / 2;
            const int columnValue = (2 * g[0] + o[-rs] + o[rs] - g[-rs] - g[rs]) / 2;
            p[xc] = uint16_t(clamp16(rowValue));
            p[yc] = uint16_t(clamp16(columnValue));
        }
    }
    return true;
}

bool ChromaDetailTransferKernel(KSImageBuffer& image)
{
    const IntRect& b = image.bounds;
    const View16 v(image);
    const ptrdiff_t ps = v.pixelStride, rs = v.rowStride;
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
        for (int x = b.left + 2; x < b.right - 2; ++x) {
            uint16_t* p = v.at(x, y);
            const uint16_t* g = p + 1;
            const int ring = g[-rs - ps] + g[-rs] + g[-rs + ps] + g[-ps] + g[ps] + g[rs - ps] + g[rs] + g[rs + ps];
            const int d = g[0] - (ring >> 3);
            p[0] = uint16_t(clamp16(p[0] + d));
            p[2] = uint16_t(clamp16(p[2] + d));
        }
    return true;
}

void RestoreRawChromaKernel(KSImageBuffer& image, const KSImageBuffer& backup)
{
    const IntRect& b = image.bounds;
    const View16 v(image), s(backup);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            uint16_t* p = v.at(x, y);
            const uint16_t* q = s.at(x, y);
            p[0] = q[0];
            p[2] = q[2];
        }
}

bool IterativeBayerDemosaicKernel(KSImageBuffer& image, KSImageBuffer& backup, CfaPattern pattern, int iterations)
{
    if (!isRgb16(image) || !isRgb16(backup) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    if (image.bounds.Area() == 0)
        return true;
    if (!covers(backup.bounds, image.bounds))
        return false;
    backup.CopyFrom(image.bounds, image);
    std::vector<uint8_t> mask(size_t(image.bounds.Area()), 0);
    for (int i = 0; i < iterations; ++i) {
        for (int k = 0; k < 3; ++k)
            GreenFromColorDifferenceKernel(image, pattern);
        GreenDirectionMaskKernel(image, mask);
        MaskedGreenBlendKernel(image, pattern, mask, 0);
    }
    ChromaFromColorDifferenceKernel(image, pattern);
    ChromaDetailTransferKernel(image);
    GreenDirectionMaskKernel(image, mask);
    MaskedGreenBlendKernel(image, pattern, mask, 1);
    for (int k = 0; k < 3; ++k) {
        GreenDirectionMaskKernel(image, mask);
        MaskedGreenBlendKernel(image, pattern, mask, 0);
    }
    RestoreRawChromaKernel(image, backup);
    ChromaFromColorDifferenceKernel(image, pattern);
    return true;
}
