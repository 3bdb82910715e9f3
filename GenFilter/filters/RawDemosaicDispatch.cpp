#include "GenFilter/filters/RawDemosaicDispatch.h"

#include <memory>

#include "FrameworkLib/raw/DemosaicToneTables.h"
#include "GenFilter/filters/AhdDemosaic.h"
#include "GenFilter/filters/BayerAdaptiveDemosaic.h"
#include "GenFilter/filters/BayerDirectionalDemosaic.h"
#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/BlockFillDemosaic.h"
#include "GenFilter/filters/LumaChromaDemosaic.h"
#include "GenFilter/filters/PolyphaseDemosaic.h"
#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/XTransDemosaic.h"
#include "kslib/KSImageBuffer.h"

using namespace rawkernel;

namespace {

void mapToPerceptual(KSImageBuffer& tile)
{
    const std::vector<float>& forward = DemosaicToneTables::shared().forward;
    const IntRect& b = tile.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        uint16_t* p = pixel16(tile, b.left, y);
        for (int x = b.left; x < b.right; ++x, p += tile.pixelStride)
            for (int c = 0; c < 3; ++c)
                p[c] = uint16_t(forward[p[c]]);
    }
}

void mapBack(KSImageBuffer& tile)
{
    const std::vector<uint16_t>& inverse = DemosaicToneTables::shared().inverse;
    const IntRect& b = tile.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        uint16_t* p = pixel16(tile, b.left, y);
        for (int x = b.left; x < b.right; ++x, p += tile.pixelStride)
            for (int c = 0; c < 3; ++c)
                p[c] = inverse[p[c]];
    }
}

// Runs method on the tile, in the perceptual domain when asked. A failed method gets the
// tile back as it came, never a half-mapped one.
template <typename Method> bool runWithTone(KSImageBuffer& tile, bool toneFlag, Method method)
{
    if (!toneFlag)
        return method();
    const std::shared_ptr<KSImageBuffer> original = tile.clone();
    mapToPerceptual(tile);
    if (!method()) {
        tile.CopyFrom(tile.bounds, *original);
        return false;
    }
    mapBack(tile);
    return true;
}

bool runBayerLevel(const RawKernelContext& context, KSImageBuffer& tile, const CfaPattern& pattern, int level)
{
    switch (level) {
    case 0: return BlockFillDemosaicKernel(tile, pattern);
    case 1: return BilinearDemosaicKernel(tile, pattern);
    case 3: return AhdDemosaicKernel(context, tile, pattern, 1, 2, 0.8f);
    case 4: return SincDemosaicKernel(tile, pattern, 3, 0.5f);
    case 5: return SharpDemosaicKernel(tile, pattern, 0.3f, 0.2f);
    case 6: DiagonalBilinearDemosaicKernel(tile, pattern); return true;
    case 7: return EdgeDirectedDemosaicKernel(tile, pattern, 0.1f);
    case 8:
    case 9: return BayerWorkspaceDemosaic(tile, pattern, level);
    case 10: {
        const bool first = BayerDirectionalPassKernel(tile, 1, pattern);
        return BayerDirectionalPassKernel(tile, 0, pattern) && first;
    }
    case 11: return BayerRefinedDemosaicKernel(tile, pattern);
    case 12: return LumaChromaDemosaicKernel(tile, pattern);
    default: return BayerAdaptiveDemosaicKernel(context, tile, pattern);
    }
}

} // namespace

bool RunBayerDemosaic(const RawKernelContext& context, KSImageBuffer& tile, CfaPattern pattern, int level,
                      bool toneFlag)
{
    if (!isRgb16(tile) || (pattern.size() != 2 && pattern.size() != 4) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    return runWithTone(tile, toneFlag, [&] { return runBayerLevel(context, tile, pattern, level); });
}

bool RunXTransDemosaic(const RawKernelContext& context, KSImageBuffer& tile, CfaPattern pattern, int method,
                       bool toneFlag)
{
    if (!isRgb16(tile) || pattern.size() != 6 || !isSquare(pattern))
        return false;
    return runWithTone(tile, toneFlag, [&] {
        switch (method) {
        case 0:
        case 1: return XTransLinearDemosaicKernel(tile, pattern);
        case 3: return XTransWorkspaceDemosaic(tile, pattern);
        case 4: return XTransDirectionalDemosaicKernel(context, tile, pattern, 2);
        default: return XTransColorDifferenceDemosaicKernel(context, tile, pattern);
        }
    });
}
