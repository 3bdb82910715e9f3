#include <gtest/gtest.h>

#include "GenFilter/filters/EdgeSmoothing.h"
#include "MosaicFixtures.h"

using mosaic::at;

namespace {

// Grey columns: step added to every channel from column 8 on, so luminance steps by it.
std::unique_ptr<KSImageBuffer> verticalEdge(int step)
{
    auto image = mosaic::rgb16(IntRect(0, 0, 16, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                at(*image, x, y)[k] = uint16_t(1000 + (x >= 8 ? step : 0));
    return image;
}

} // namespace

TEST(EdgeSmoothing, BlendsByEdgeStrength)
{
    auto source = verticalEdge(1000);
    auto destination = mosaic::rgb16(source->bounds);
    EdgeSmoothingKernel(*source, *destination, 255, 2);
    // E = 1000 + 2 x 1000 + 1000 = 4000; binomial mean 1250 left of the step:
    // (1250 x 4000 + 1000 x 1020) / 5020.
    EXPECT_EQ(at(*destination, 7, 5)[0], 1199);
    EXPECT_EQ(at(*destination, 8, 5)[1], 1800); // (1750 x 4000 + 2000 x 1020) / 5020
    EXPECT_EQ(at(*destination, 5, 5)[2], 1000); // flat: a copy
    EXPECT_EQ(at(*destination, 7, 1)[0], 1000); // within the margin: a copy
}

TEST(EdgeSmoothing, ThresholdIsStrict)
{
    auto source = verticalEdge(64); // E = 256
    for (int threshold : {255, 256}) {
        auto destination = mosaic::rgb16(source->bounds);
        EdgeSmoothingKernel(*source, *destination, threshold, 2);
        EXPECT_EQ(at(*destination, 7, 5)[0] != 1000, threshold == 255);
    }
}

TEST(EdgeSmoothing, CfaTwinKeepsTheOwnChannel)
{
    auto source = verticalEdge(1000);
    auto destination = mosaic::rgb16(source->bounds);
    CfaEdgeSmoothingKernel(*source, *destination, mosaic::rggb(), 255, 2);
    EXPECT_EQ(at(*destination, 7, 5)[2], 1000); // (7, 5) is blue in RGGB
    EXPECT_EQ(at(*destination, 7, 5)[0], 1199); // (1000 x 1020 + 4000 x 1250) / 5020
    EXPECT_EQ(at(*destination, 8, 4)[0], 2000); // red site
}
