#include "GenFilter/filters/BilinearDemosaic.h"

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

bool BilinearDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern)
{
    if (!isRgb16(tile) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    // The edge steps copy from the neighbouring column and row, which must exist.
    if (tile.bounds.Width() < 2 || tile.bounds.Height() < 2)
        return false;
    BilinearRowPass(tile, pattern);
    BilinearColumnPass(tile, pattern);
    return true;
}

void BilinearRowPass(KSImageBuffer& tile, CfaPattern pattern)
{
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    const ptrdiff_t ps = v.pixelStride;
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = b.left + 1; x <= b.right - 2; ++x) {
            const int k = colourAt(pattern, x - 1, y);
            uint16_t* p = v.at(x, y);
            p[k] = uint16_t((p[k - ps] + p[k + ps]) >> 1);
        }
        const int first = colourAt(pattern, b.left + 1, y);
        v.at(b.left, y)[first] = v.at(b.left + 1, y)[first];
        const int last = colourAt(pattern, b.right - 2, y);
        v.at(b.right - 1, y)[last] = v.at(b.right - 2, y)[last];
    }
}

namespace {

// The chroma colour of row y: red when either of its first two sites is red, else blue
// when either is blue, else red.
int rowChroma(const CfaPattern& pattern, int left, int y)
{
    const int a = colourAt(pattern, left, y);
    const int b = colourAt(pattern, left + 1, y);
    if (a == 0 || b == 0)
        return 0;
    if (a == 2 || b == 2)
        return 2;
    return 0;
}

} // namespace

void BilinearColumnPass(KSImageBuffer& tile, CfaPattern pattern)
{
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    const ptrdiff_t rs = v.rowStride;
    for (int y = b.top + 1; y <= b.bottom - 2; ++y) {
        const int k = rowChroma(pattern, b.left, y - 1);
        for (int x = b.left; x < b.right; ++x) {
            uint16_t* p = v.at(x, y);
            p[k] = uint16_t((p[k - rs] + p[k + rs]) >> 1);
        }
        const int start = colourAt(pattern, b.left, y) == 1 ? b.left + 1 : b.left;
        for (int x = start; x < b.right; x += 2) {
            uint16_t* p = v.at(x, y);
            p[1] = uint16_t((p[1 - rs] + p[1 + rs] + 2 * p[1]) >> 2);
        }
    }
    // The edge rows take the colour they lack (the other chroma) from the adjacent row.
    const auto missing
        = [&](int y) { return (colourAt(pattern, b.left, y) == 0 || colourAt(pattern, b.left + 1, y) == 0) ? 2 : 0; };
    const int topMissing = missing(b.top);
    for (int x = b.left; x < b.right; ++x)
        v.at(x, b.top)[topMissing] = v.at(x, b.top + 1)[topMissing];
    const int bottomMissing = missing(b.bottom - 1);
    for (int x = b.left; x < b.right; ++x)
        v.at(x, b.bottom - 1)[bottomMissing] = v.at(x, b.bottom - 2)[bottomMissing];
}
