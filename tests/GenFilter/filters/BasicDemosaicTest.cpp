// Block-fill and bilinear demosaics.

#include <gtest/gtest.h>

#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/BlockFillDemosaic.h"
#include "MosaicFixtures.h"

using mosaic::at;

TEST(BlockFillDemosaic, FillsBlocksWithTheirColoursAndMeanGreen)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 5, 3)); // odd width and height
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int x, int y, int c) {
        if (c == 1)
            return x == 1 && y == 0 ? 3 : 4; // the greens of the first block are 3 and 4
        return c == 0 ? 100 : 200;
    });
    auto before = mosaic::copyOf(*tile);
    ASSERT_TRUE(BlockFillDemosaicKernel(*tile, mosaic::rggb()));
    EXPECT_EQ(at(*tile, 0, 0)[1], 3); // (3 + 4) >> 1
    EXPECT_EQ(at(*tile, 1, 1)[1], 3);
    EXPECT_EQ(at(*tile, 1, 0)[0], 100);
    EXPECT_EQ(at(*tile, 1, 0)[2], 200);
    EXPECT_EQ(at(*tile, 0, 1)[2], 200);
    // The odd last column and row keep what came in.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(at(*tile, 4, y)[0], at(*before, 4, y)[0]);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(at(*tile, x, 2)[2], at(*before, x, 2)[2]);
}

TEST(BlockFillDemosaic, BorderBandFollowsTheEvenMargin)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 12, 12));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int, int, int) { return 50; });
    auto zero = mosaic::copyOf(*tile);
    BorderBlockFillKernel(*zero, mosaic::rggb(), 0);
    EXPECT_TRUE(mosaic::equalOver(*zero, *tile, tile->bounds));
    BorderBlockFillKernel(*tile, mosaic::rggb(), 3); // a band of 4
    EXPECT_EQ(at(*tile, 3, 3)[1], 50);
    EXPECT_EQ(at(*tile, 4, 4)[1], 0); // inside the band: untouched red site
    EXPECT_EQ(at(*tile, 8, 8)[1], 50); // bottom band starts at 12 - 4
}

TEST(BilinearDemosaic, RefusesWithoutTouching)
{
    struct Case
    {
        const char* name;
        IntRect bounds;
        CfaPattern pattern;
        int sampleBytes;
    } cases[] = {
        {"six rows", IntRect(0, 0, 6, 6), CfaPattern(6, std::vector<int32_t>(6, 1)), 2},
        {"one green", IntRect(0, 0, 4, 4), {{0, 1}, {2, 2}}, 2},
        {"three greens", IntRect(0, 0, 4, 4), {{1, 1}, {1, 2}}, 2},
        {"one pixel wide", IntRect(0, 0, 1, 4), mosaic::rggb(), 2},
        {"one row high", IntRect(0, 0, 4, 1), mosaic::rggb(), 2},
        {"8-bit", IntRect(0, 0, 4, 4), mosaic::rggb(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSImageBuffer tile(PixelOrganization(ColorModelRGB, 3, false), c.bounds, c.sampleBytes, false);
        const size_t bytes = size_t(tile.rowBytes) * size_t(c.bounds.Height());
        std::fill(tile.data, tile.data + bytes, 9);
        EXPECT_FALSE(BilinearDemosaicKernel(tile, c.pattern));
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(tile.data[i], 9);
    }
}

TEST(BilinearDemosaic, ConstantChromaAndFourByFourPattern)
{
    const CfaPattern four = {{0, 1, 0, 1}, {3, 2, 3, 2}, {0, 1, 0, 1}, {3, 2, 3, 2}};
    auto tile = mosaic::rgb16(IntRect(3, 2, 13, 12));
    mosaic::fillMosaic(*tile, four, [](int, int, int c) { return c == 0 ? 100 : (c == 2 ? 200 : 150); });
    ASSERT_TRUE(BilinearDemosaicKernel(*tile, four));
    for (int y = 2; y < 12; ++y)
        for (int x = 3; x < 13; ++x) {
            EXPECT_EQ(at(*tile, x, y)[0], 100);
            EXPECT_EQ(at(*tile, x, y)[1], 150);
            EXPECT_EQ(at(*tile, x, y)[2], 200);
        }
}

TEST(BilinearDemosaic, GreenRefinementUsesTheVerticalGreens)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 5, 5));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int x, int y, int c) {
        if (c != 1)
            return 1000;
        if (y == 2)
            return 10; // left and right of the red site (2, 2)
        return x == 2 && y == 1 ? 11 : (x == 2 && y == 3 ? 13 : 10);
    });
    ASSERT_TRUE(BilinearDemosaicKernel(*tile, mosaic::rggb()));
    EXPECT_EQ(at(*tile, 2, 2)[1], 11); // (11 + 13 + 2 x 10) >> 2
    EXPECT_EQ(at(*tile, 0, 0)[1], 10); // the first row keeps the horizontal mean
}
