#include "GenFilter/filters/BlockFillDemosaic.h"

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

namespace {

void fillBlock(const View16& v, const CfaPattern& pattern, int x, int y)
{
    uint16_t* p00 = v.at(x, y);
    uint16_t* p10 = v.at(x + 1, y);
    uint16_t* p01 = v.at(x, y + 1);
    uint16_t* p11 = v.at(x + 1, y + 1);
    const int c = colourAt(pattern, x, y);
    if (c == 1) {
        const int d = colourAt(pattern, x + 1, y);
        const int o = 2 - d;
        const uint16_t g = uint16_t((p00[1] + p11[1]) >> 1);
        const uint16_t vd = p10[d];
        const uint16_t vo = p01[o];
        p00[d] = vd;
        p00[o] = vo;
        p10[1] = g;
        p10[o] = vo;
        p01[1] = g;
        p01[d] = vd;
        p11[d] = vd;
        p11[o] = vo;
    } else {
        const int o = 2 - c;
        const uint16_t g = uint16_t((p10[1] + p01[1]) >> 1);
        const uint16_t vc = p00[c];
        const uint16_t vo = p11[o];
        p00[1] = g;
        p00[o] = vo;
        p11[1] = g;
        p11[c] = vc;
        p10[c] = vc;
        p10[o] = vo;
        p01[c] = vc;
        p01[o] = vo;
    }
}

bool prepare(const KSImageBuffer& tile, CfaPattern& pattern)
{
    if (!isRgb16(tile) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    return isBayer(pattern);
}

} // namespace

bool BlockFillDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern)
{
    if (!prepare(tile, pattern))
        return false;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    for (int y = b.top; y < b.bottom - 1; y += 2)
        for (int x = b.left; x < b.right - 1; x += 2)
            fillBlock(v, pattern, x, y);
    return true;
}

void BorderBlockFillKernel(KSImageBuffer& tile, CfaPattern pattern, int margin)
{
    if (margin <= 0 || !prepare(tile, pattern))
        return;
    const int m = 2 * ((margin + 1) / 2);
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    for (int y = b.top; y < b.bottom - 1; y += 2)
        for (int x = b.left; x < b.right - 1; x += 2)
            if (y < b.top + m || y >= b.bottom - m || x < b.left + m || x >= b.right - m)
                fillBlock(v, pattern, x, y);
}
