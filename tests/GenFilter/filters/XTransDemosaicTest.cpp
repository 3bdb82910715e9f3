#include <gtest/gtest.h>

#include <functional>

#include "GenFilter/filters/XTransDemosaic.h"
#include "MosaicFixtures.h"

namespace {

// G G R G G B / G G B G G R / B R G R B G / G G B G G R / G G R G G B / R B G B R G
const CfaPattern kXTrans = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                            {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

TEST(XTransCases, CommonLayoutTable)
{
    const XTransCaseTable t = ClassifyXTransSites(kXTrans);
    const uint32_t want[6][6] = {{4, 6, 0, 4, 6, 0}, {5, 7, 1, 5, 7, 1}, {2, 3, 8, 2, 3, 8},
                                 {4, 6, 0, 4, 6, 0}, {5, 7, 1, 5, 7, 1}, {2, 3, 8, 2, 3, 8}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(t[size_t(r)][size_t(c)], want[r][c]) << r << "," << c;
}

RawKernelContext contextWith(bool integer, int threshold)
{
    RawKernelContext c;
    InitRawKernelContext(c);
    c.integerVariants = integer;
    c.directionThreshold = threshold;
    return c;
}

struct Method
{
    const char* name;
    std::function<bool(KSImageBuffer&, const CfaPattern&)> run;
    double floor;
};

std::vector<Method> methods()
{
    return {
        {"linear", [](KSImageBuffer& t, const CfaPattern& p) { return XTransLinearDemosaicKernel(t, p); }, 30.0},
        {"difference",
         [](KSImageBuffer& t, const CfaPattern& p) {
             return XTransColorDifferenceDemosaicKernel(contextWith(false, 0), t, p);
         },
         34.0},
        {"difference_int",
         [](KSImageBuffer& t, const CfaPattern& p) {
             return XTransColorDifferenceDemosaicKernel(contextWith(true, 0), t, p);
         },
         34.0},
        {"directional",
         [](KSImageBuffer& t, const CfaPattern& p) {
             return XTransDirectionalDemosaicKernel(contextWith(true, 30), t, p, 2);
         },
         34.0},
    };
}

TEST(XTransDemosaic, FlatFieldStaysFlatAndSmoothImageAboveFloor)
{
    for (const Method& m : methods()) {
        const IntRect bounds(7, 3, 7 + 60, 3 + 48); // pattern phase follows absolute coordinates
        auto flat = mosaic::rgb16(bounds);
        mosaic::fillMosaic(*flat, kXTrans, [](int, int, int) { return 4321; });
        ASSERT_TRUE(m.run(*flat, kXTrans)) << m.name;
        // The post-filter may smooth towards the raw frame next to it, so from 4 inside.
        for (int y = bounds.top + 4; y < bounds.bottom - 4; ++y)
            for (int x = bounds.left + 4; x < bounds.right - 4; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(mosaic::at(*flat, x, y)[k], 4321) << m.name << " " << x << "," << y;

        auto truth = mosaic::rgb16(bounds);
        mosaic::fillSmooth(*truth);
        auto tile = mosaic::copyOf(*truth);
        mosaic::toMosaic(*tile, kXTrans);
        const auto before = mosaic::copyOf(*tile);
        ASSERT_TRUE(m.run(*tile, kXTrans));
        EXPECT_GT(
            mosaic::psnr(*tile, *truth, IntRect(bounds.left + 4, bounds.top + 4, bounds.right - 4, bounds.bottom - 4)),
            m.floor)
            << m.name;
        EXPECT_TRUE(mosaic::equalOver(*tile, *before, IntRect(bounds.left, bounds.top, bounds.right, bounds.top + 2)));
        EXPECT_TRUE(
            mosaic::equalOver(*tile, *before, IntRect(bounds.right - 2, bounds.top, bounds.right, bounds.bottom)));
    }
}

TEST(XTransDemosaic, RefusalsAndTinyTiles)
{
    for (const Method& m : methods()) {
        auto tile = mosaic::rgb16(IntRect(0, 0, 12, 12));
        mosaic::fillMosaic(*tile, kXTrans, [](int x, int y, int) { return 10 * x + y; });
        const auto before = mosaic::copyOf(*tile);
        EXPECT_FALSE(m.run(*tile, mosaic::rggb())) << m.name;
        EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds));
        auto tiny = mosaic::rgb16(IntRect(0, 0, 4, 12));
        mosaic::fillMosaic(*tiny, kXTrans, [](int x, int y, int) { return 10 * x + y; });
        const auto tinyBefore = mosaic::copyOf(*tiny);
        EXPECT_TRUE(m.run(*tiny, kXTrans)) << m.name;
        EXPECT_TRUE(mosaic::equalOver(*tiny, *tinyBefore, tiny->bounds)) << m.name;
    }
    KSImageBuffer bytes(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 12, 12), 1, false);
    EXPECT_FALSE(XTransLinearDemosaicKernel(bytes, kXTrans));
}

TEST(XTransDemosaic, GreenEstimateClampedToItsGreens)
{
    // A bright red site among dim greens and dim reds: the curvature term would overshoot.
    auto tile = mosaic::rgb16(IntRect(0, 0, 18, 18));
    mosaic::fillMosaic(*tile, kXTrans, [](int x, int y, int c) { return c == 1 ? 1000 + (x + y) % 3 : 100; });
    mosaic::at(*tile, 8, 6)[0] = 60000; // cell (0, 2): red, case 0
    ASSERT_TRUE(XTransColorDifferenceDemosaicKernel(contextWith(true, 0), *tile, kXTrans));
    EXPECT_LE(mosaic::at(*tile, 8, 6)[1], 1002);
}

TEST(XTransDirections, CombineRule)
{
    const RawKernelContext none = contextWith(true, 0);
    const int32_t est[4] = {2000, 2400, 2800, 3200};
    const int32_t flat[4] = {0, 0, 0, 0};
    EXPECT_EQ(CombineFourDirections(none, est, flat), (10400 + 4) / 8);
    const int32_t apart[4] = {10, 16, 40, 90};
    EXPECT_EQ(CombineFourDirections(none, est, apart), (2000 + 1) / 2);
    EXPECT_EQ(CombineFourDirections(contextWith(true, 300), est, apart), (10400 + 4) / 8);
    const int32_t two[2] = {100, 301}, grads[2] = {5, 5};
    EXPECT_EQ(CombineTwoDirections(none, two, grads), (401 + 2) / 4);
    const int32_t a[3] = {10, 20, 31}, b[3] = {20, 40, 60};
    const auto rgb = CombineTwoDirectionsRgb(none, a, b, grads);
    EXPECT_EQ(rgb[0], 15);
    EXPECT_EQ(rgb[2], (91 + 1) / 2);
}

} // namespace
