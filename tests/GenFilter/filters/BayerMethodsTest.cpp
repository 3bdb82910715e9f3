// The adaptive and directional Bayer demosaics and the joint bilateral refinement.

#include <numeric>

#include <gtest/gtest.h>

#include "GenFilter/filters/BayerAdaptiveDemosaic.h"
#include "GenFilter/filters/BayerDirectionalDemosaic.h"
#include "GenFilter/filters/NeighbourhoodPattern.h"
#include "MosaicFixtures.h"

using mosaic::at;

TEST(BayerAdaptiveDemosaic, FlatFieldStaysFlatInBothVariants)
{
    for (bool integer : {true, false}) {
        SCOPED_TRACE(integer);
        RawKernelContext context;
        InitRawKernelContext(context);
        context.integerVariants = integer;
        auto image = mosaic::rgb16(IntRect(1, 1, 41, 41));
        mosaic::fillMosaic(*image, {{1, 0}, {2, 3}}, [](int, int, int) { return 12345; });
        ASSERT_TRUE(BayerAdaptiveDemosaicKernel(context, *image, {{1, 0}, {2, 3}}));
        for (int y = 7; y < 35; ++y)
            for (int x = 7; x < 35; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(at(*image, x, y)[k], 12345);
    }
}

TEST(BayerAdaptiveDemosaic, RefusalsAndMargin)
{
    RawKernelContext context;
    InitRawKernelContext(context);
    auto image = mosaic::rgb16(IntRect(0, 0, 16, 16));
    EXPECT_FALSE(BayerAdaptiveDemosaicKernel(context, *image, {{0, 0}, {1, 2}}));
    EXPECT_FALSE(BayerAdaptiveDemosaicKernel(context, *image, CfaPattern(3, std::vector<int32_t>(3, 1))));
    EXPECT_FALSE(BayerAdaptivePassKernel(context, *image, 1, mosaic::rggb(), 1));
}

TEST(BayerDirectionalDemosaic, GreenTiesGoUpFirst)
{
    // At the red site (4, 4) all four gradients are 20; up, down, right and left estimate
    // 57, 62, 47 and 52.
    auto image = mosaic::rgb16(IntRect(0, 0, 9, 9));
    mosaic::fillMosaic(*image, mosaic::rggb(), [](int x, int y, int c) {
        if (c == 1)
            return x == 4 ? 60 : 50;
        if (c == 0 && x == 4 && y == 2)
            return 110;
        if (c == 0 && x == 4 && y == 6)
            return 90;
        if (c == 0 && x == 6 && y == 4)
            return 110;
        if (c == 0 && x == 2 && y == 4)
            return 90;
        return 100;
    });
    ASSERT_TRUE(BayerDirectionalPassKernel(*image, 1, mosaic::rggb()));
    EXPECT_EQ(at(*image, 4, 4)[1], 57);
}

TEST(BayerDirectionalDemosaic, InterpolateByGreen)
{
    struct Case
    {
        int a, b, c, d, e;
        int64_t expected;
    } cases[] = {
        {10, 15, 20, 200, 100, 150}, // linear in green
        {10, 25, 20, 200, 100, 155}, // outside: mean plus (2b - a - c) / 4
        {10, 10, 10, 200, 100, 150}, // a = c
        {0, 65534, 65535, 65535, 0, 65534}, // the product needs 64 bits
        {0, 10, 5, 65535, 65535, 65538}, // not capped
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolateByGreen(c.a, c.b, c.c, c.d, c.e), c.expected);
}

TEST(BayerDirectionalDemosaic, RefinedFlatFieldAndRefusals)
{
    auto image = mosaic::rgb16(IntRect(0, 0, 30, 30));
    mosaic::fillMosaic(*image, mosaic::rggb(), [](int, int, int) { return 4000; });
    ASSERT_TRUE(BayerRefinedDemosaicKernel(*image, mosaic::rggb()));
    for (int y = 4; y < 26; ++y)
        for (int x = 4; x < 26; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(at(*image, x, y)[k], 4000);
    auto before = mosaic::copyOf(*image);
    EXPECT_FALSE(BayerRefinedDemosaicKernel(*image, {{1, 0}, {2, 2}}));
    EXPECT_FALSE(BayerRefinedDemosaicKernel(*image, {{1, 1}, {3, 2}}));
    EXPECT_TRUE(mosaic::equalOver(*image, *before, image->bounds));
    auto other = mosaic::rgb16(IntRect(0, 0, 29, 30));
    EXPECT_FALSE(CfaJointBilateralKernel(*other, *image, mosaic::rggb(), 1, 1, 1, 0.66f, 0.2f));
}

TEST(BayerDirectionalDemosaic, GaussianWindowWeights)
{
    NeighbourhoodPattern window;
    buildSquareWindow(window, 20, 2, 1, 1);
    std::vector<std::array<int, 2>> offsets;
    std::vector<float> weights;
    ASSERT_EQ(GaussianWindowWeights(window, offsets, weights, 0.66f), 25);
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 1.0f, 1e-5f);
    EXPECT_EQ(offsets[0], (std::array<int, 2>{0, 0}));
    EXPECT_EQ(*std::max_element(weights.begin(), weights.end()), weights[0]);
    EXPECT_FLOAT_EQ(window.weights[3], weights[3]);
}
