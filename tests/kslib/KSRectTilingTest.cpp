#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "kslib/KSRect.h"

namespace {

std::string str(const std::vector<IntRect>& v)
{
    std::ostringstream s;
    for (const IntRect& r : v)
        s << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return s.str();
}

// Tiles that callers run in parallel must not share pixels and must cover the region.
void expectPartition(const IntRect& region, const std::vector<IntRect>& tiles)
{
    long long area = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_TRUE(tiles[i].EnclosedBy(region)) << str(tiles);
        area += tiles[i].Area();
        for (size_t j = i + 1; j < tiles.size(); ++j)
            EXPECT_FALSE(tiles[i].Overlaps(tiles[j])) << i << " and " << j << ": " << str(tiles);
    }
    EXPECT_EQ(area, region.Area()) << str(tiles);
}

} // namespace

TEST(Tiling, DivideIntoSquaresWorkedExamples)
{
    struct Case
    {
        IntRect region;
        uint32_t n;
        std::vector<IntRect> want;
    };
    const Case cases[] = {
        {{0, 0, 1000, 1000},
         8,
         {{0, 0, 500, 250},
          {500, 0, 1000, 250},
          {0, 250, 500, 500},
          {500, 250, 1000, 500},
          {0, 500, 500, 750},
          {500, 500, 1000, 750},
          {0, 750, 500, 1000},
          {500, 750, 1000, 1000}}},
        {{0, 0, 1920, 1080},
         8,
         {{0, 0, 480, 540},
          {480, 0, 960, 540},
          {960, 0, 1440, 540},
          {1440, 0, 1920, 540},
          {0, 540, 480, 1080},
          {480, 540, 960, 1080},
          {960, 540, 1440, 1080},
          {1440, 540, 1920, 1080}}},
        {{0, 0, 1000, 1000},
         6,
         {{0, 0, 500, 333},
          {500, 0, 1000, 333},
          {0, 333, 500, 666},
          {500, 333, 1000, 666},
          {0, 666, 500, 1000},
          {500, 666, 1000, 1000}}},
        {{0, 0, 1000, 1000},
         5,
         {{0, 0, 500, 400}, {500, 0, 1000, 400}, {0, 400, 500, 800}, {500, 400, 1000, 800}, {0, 800, 1000, 1000}}},
        {{0, 0, 1000, 1000},
         7,
         {{0, 0, 429, 333},
          {429, 0, 858, 333},
          {0, 333, 429, 666},
          {429, 333, 858, 666},
          {0, 666, 429, 1000},
          {429, 666, 858, 1000},
          {858, 0, 1000, 1000}}},
        {{0, 0, 6000, 4000},
         6,
         {{0, 0, 2000, 2000},
          {2000, 0, 4000, 2000},
          {4000, 0, 6000, 2000},
          {0, 2000, 2000, 4000},
          {2000, 2000, 4000, 4000},
          {4000, 2000, 6000, 4000}}},
        {{0, 0, 1000, 1000}, 3, {{0, 0, 1000, 333}, {0, 333, 1000, 666}, {0, 666, 1000, 1000}}},
        {{100, 50, 1100, 350},
         6,
         {{100, 50, 266, 350},
          {266, 50, 432, 350},
          {432, 50, 598, 350},
          {598, 50, 764, 350},
          {764, 50, 930, 350},
          {930, 50, 1100, 350}}},
        {{3, 4, 5, 4}, 1, {{3, 4, 5, 4}}},
    };
    for (const Case& c : cases) {
        const auto got = c.region.DivideIntoSquares(c.n);
        EXPECT_EQ(str(got), str(c.want)) << "n = " << c.n;
    }
}

TEST(Tiling, DivideIntoSquaresShapesAndCoverage)
{
    // 1920 x 1080 into 12: four by three of 480 by 360.
    auto t = IntRect(0, 0, 1920, 1080).DivideIntoSquares(12);
    ASSERT_EQ(t.size(), 12u);
    for (const IntRect& r : t) {
        EXPECT_EQ(r.Width(), 480);
        EXPECT_EQ(r.Height(), 360);
    }
    // 6000 x 4000 into 16: five by three of 1200 by 1250, then the bottom band.
    t = IntRect(0, 0, 6000, 4000).DivideIntoSquares(16);
    ASSERT_EQ(t.size(), 16u);
    EXPECT_EQ(str({t[0], t[14]}), "(0,0,1200,1250)(4800,2500,6000,3750)");
    EXPECT_EQ(str({t[15]}), "(0,3750,6000,4000)");
    // 300 x 1000 into 8: one column of eight strips 125 high.
    t = IntRect(0, 0, 300, 1000).DivideIntoSquares(8);
    ASSERT_EQ(t.size(), 8u);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(str({t[i]}), str({IntRect(0, int(i) * 125, 300, int(i + 1) * 125)}));

    const IntRect regions[] = {{0, 0, 1000, 1000}, {-37, 11, 4000, 2999}, {5, 5, 6, 900}, {0, 0, 6000, 4000}};
    for (const IntRect& r : regions)
        for (uint32_t n : {1u, 2u, 3u, 5u, 7u, 9u, 13u, 16u, 31u, 64u, 100u}) {
            const auto tiles = r.DivideIntoSquares(n);
            ASSERT_EQ(tiles.size(), n);
            expectPartition(r, tiles);
        }
    EXPECT_TRUE(IntRect(0, 0, 10, 10).DivideIntoSquares(0).empty());
}

TEST(Tiling, DivideIntoSquaresOfTinyRegionsNeverSharesPixels)
{
    // Fewer pixels than tiles: the plain grid would stretch zero-sized tiles over the whole
    // region, handing the same pixels to several tasks.
    const IntRect regions[] = {{0, 0, 3, 3}, {0, 0, 2, 50}, {10, 10, 11, 11}, {0, 0, 7, 5}};
    for (const IntRect& r : regions)
        for (uint32_t n : {4u, 9u, 16u, 40u}) {
            const auto tiles = r.DivideIntoSquares(n);
            ASSERT_EQ(tiles.size(), n);
            expectPartition(r, tiles);
        }
}

TEST(Tiling, HorizontalStripsAndBlocks)
{
    EXPECT_EQ(str(IntRect(0, 0, 10, 7).DivideIntoHorizontalStrips(3)), "(0,0,10,2)(0,2,10,4)(0,4,10,7)");
    EXPECT_EQ(str(IntRect(0, 0, 10, 2).DivideIntoHorizontalStrips(5)), "(0,0,10,1)(0,1,10,2)");
    EXPECT_EQ(str(IntRect(3, 0, 10, 8).DivideIntoHorizontalStrips(1)), "(3,0,10,8)");
    EXPECT_TRUE(IntRect(0, 0, 10, 7).DivideIntoHorizontalStrips(0).empty());
    EXPECT_TRUE(IntRect(0, 5, 10, 5).DivideIntoHorizontalStrips(3).empty());

    EXPECT_EQ(str(IntRect(0, 0, 250, 249).DivideIntoBlocks(100)),
              "(0,0,100,100)(100,0,200,100)(200,0,250,100)(0,100,100,249)(100,100,200,249)(200,100,250,249)");
    EXPECT_EQ(str(IntRect(0, 0, 1000, 100).DivideIntoBlocks(300)), "(0,0,300,100)(300,0,600,100)(600,0,1000,100)");
    EXPECT_EQ(str(IntRect(0, 0, 20, 20).DivideIntoBlocks(100)), "(0,0,20,20)");
    EXPECT_TRUE(IntRect(0, 0, 20, 20).DivideIntoBlocks(0).empty());
}

TEST(Tiling, WalkingBlocks)
{
    const IntRect area(0, 0, 250, 150);
    IntRect block;
    std::vector<IntRect> seen;
    for (int i = 0; i < 7; ++i) {
        Calculate_Next_Block(area, block, 100);
        seen.push_back(block);
    }
    EXPECT_EQ(str(seen),
              "(0,50,100,150)(100,50,200,150)(200,50,250,150)(0,0,100,50)(100,0,200,50)(200,0,250,50)"
              "(0,0,0,0)");
    EXPECT_EQ(Blocks_in_Area(area, 100), 6);
    EXPECT_EQ(Blocks_in_Area(area, 0), 0);
}
