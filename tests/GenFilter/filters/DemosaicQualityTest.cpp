// Every Bayer method against a known smooth colour image, and tiled runs against whole ones.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GenFilter/filters/AhdDemosaic.h"
#include "GenFilter/filters/BayerAdaptiveDemosaic.h"
#include "GenFilter/filters/BayerDirectionalDemosaic.h"
#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/BlockFillDemosaic.h"
#include "GenFilter/filters/TileCopy.h"
#include "MosaicFixtures.h"

namespace {

RawKernelContext makeContext(bool integerVariants)
{
    RawKernelContext c;
    InitRawKernelContext(c);
    c.integerVariants = integerVariants;
    return c;
}

struct Method
{
    std::string name;
    std::function<bool(KSImageBuffer&, const CfaPattern&)> run;
    double psnrFloor; // dB, measured on the fixture below and rounded down
};

std::vector<Method> methods()
{
    static const RawKernelContext integer = makeContext(true);
    static const RawKernelContext floating = makeContext(false);
    using P = const CfaPattern&;
    return {
        {"block fill", [](KSImageBuffer& t, P p) { return BlockFillDemosaicKernel(t, p); }, 43},
        {"bilinear", [](KSImageBuffer& t, P p) { return BilinearDemosaicKernel(t, p); }, 73},
        {"adaptive integer", [](KSImageBuffer& t, P p) { return BayerAdaptiveDemosaicKernel(integer, t, p); }, 62},
        {"adaptive float", [](KSImageBuffer& t, P p) { return BayerAdaptiveDemosaicKernel(floating, t, p); }, 68},
        {"ahd strips", [](KSImageBuffer& t, P p) { return AhdDemosaicKernel(integer, t, p, 1, 0, 0.8f); }, 63},
        {"ahd classic", [](KSImageBuffer& t, P p) { return AhdDemosaicKernel(integer, t, p, 1, 1, 0.8f); }, 63},
        {"ahd fallback", [](KSImageBuffer& t, P p) { return AhdDemosaicKernel(integer, t, p, 1, 2, 0.8f); }, 63},
        {"directional",
         [](KSImageBuffer& t, P p) {
             return BayerDirectionalPassKernel(t, 1, p) && BayerDirectionalPassKernel(t, 0, p);
         },
         48},
        {"refined", [](KSImageBuffer& t, P p) { return BayerRefinedDemosaicKernel(t, p); }, 48},
        {"workspace level 8", [](KSImageBuffer& t, P p) { return BayerWorkspaceDemosaic(t, p, 8); }, 63},
        {"workspace level 9", [](KSImageBuffer& t, P p) { return BayerWorkspaceDemosaic(t, p, 9); }, 63},
    };
}

// Origin away from (0, 0) and odd, so that the pattern is read at absolute coordinates;
// more than 200 rows, so that the strip-wise AHD runs two strips.
const IntRect kImage(11, 7, 11 + 300, 7 + 230);

} // namespace

TEST(DemosaicQuality, EveryMethodComesCloseToTheSmoothOriginal)
{
    auto original = mosaic::rgb16(kImage);
    mosaic::fillSmooth(*original);
    const CfaPattern pattern = {{1, 2}, {0, 3}}; // second green coded 3
    const IntRect inner = kImage.Expanded(-12);
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        auto tile = mosaic::copyOf(*original);
        mosaic::toMosaic(*tile, pattern);
        ASSERT_TRUE(m.run(*tile, pattern));
        const double db = mosaic::psnr(*tile, *original, inner);
        EXPECT_GE(db, m.psnrFloor);
    }
}

TEST(DemosaicQuality, TiledRunEqualsWholeRunInsideTheMargins)
{
    auto original = mosaic::rgb16(kImage);
    mosaic::fillSmooth(*original);
    const CfaPattern pattern = mosaic::rggb();
    mosaic::toMosaic(*original, pattern);
    const int margin = 16; // even, so 2 x 2 blocks keep their alignment
    const IntRect inner = kImage.Expanded(-margin);
    for (const Method& m : methods()) {
        SCOPED_TRACE(m.name);
        auto whole = mosaic::copyOf(*original);
        ASSERT_TRUE(m.run(*whole, pattern));
        auto tiled = mosaic::copyOf(*original);
        for (int y = kImage.top; y < kImage.bottom; y += 80)
            for (int x = kImage.left; x < kImage.right; x += 100) {
                IntRect tile(x, y, std::min(x + 100, kImage.right), std::min(y + 80, kImage.bottom));
                IntRect grown = tile.Expanded(margin);
                grown.Intersect(kImage);
                auto work = mosaic::rgb16(grown);
                CopyTile16(*original, *work, IntRect());
                ASSERT_TRUE(m.run(*work, pattern));
                CopyTile16(*work, *tiled, tile);
            }
        EXPECT_TRUE(mosaic::equalOver(*whole, *tiled, inner));
    }
}
