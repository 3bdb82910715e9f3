#include <gtest/gtest.h>

#include "common/TestCrops.h"

#include <cmath>
#include <limits>

#include "kslib/CropAndRotationParameters.h"

namespace {

Vector2<float> End(const CroppedAndRotatedEdge& e)
{
    return e.line.PointAlongLine(e.end);
}

} // namespace

TEST(CropAndRotationEdges, UnturnedCrop)
{
    const CroppedAndRotatedEdges e
        = testutils::crop(0, 0.1f, 0.2f, 0.6f, 0.8f).getCroppedAndRotatedEdges(IntRect(0, 0, 100, 50));
    EXPECT_NEAR(e.top.line.Origin().x, 10, 1e-4);
    EXPECT_NEAR(e.top.line.Origin().y, -10, 1e-4);
    EXPECT_NEAR(End(e.top).x, 60, 1e-4);
    EXPECT_NEAR(End(e.top).y, -10, 1e-4);
    EXPECT_NEAR(End(e.left).x, 10, 1e-4);
    EXPECT_NEAR(End(e.left).y, -40, 1e-4);
    EXPECT_EQ(e.top.start, 0.0f);
    EXPECT_EQ(testutils::crop(0, 0.1f, 0.2f, 0.6f, 0.8f).getFinalRect(IntRect(0, 0, 100, 50)), IntRect(0, 0, 50, 30));
    EXPECT_EQ(testutils::crop(-0.0f, 0.1f, 0.2f, 0.6f, 0.8f).getFinalRect(IntRect(0, 0, 100, 50)),
              IntRect(0, 0, 50, 30));
}

TEST(CropAndRotationEdges, TurnedCrop)
{
    struct Case
    {
        float angle;
        float blx, bly, trx, try_;
        IntRect final;
    };
    const Case cases[] = {{10, 23.13f, -131.19f, 176.87f, 31.19f, {0, 0, 180, 133}},
                          {-10, -11.07f, -62.78f, 211.07f, -37.22f, {0, 0, 214, 64}}};
    for (const Case& c : cases) {
        const CropAndRotationParameters crop = testutils::crop(c.angle, 0, 0, 1, 1);
        const CroppedAndRotatedEdges e = crop.getCroppedAndRotatedEdges(IntRect(0, 0, 200, 100));
        EXPECT_NEAR(End(e.left).x, c.blx, 0.01) << c.angle;
        EXPECT_NEAR(End(e.left).y, c.bly, 0.01) << c.angle;
        EXPECT_NEAR(End(e.top).x, c.trx, 0.01) << c.angle;
        EXPECT_NEAR(End(e.top).y, c.try_, 0.01) << c.angle;
        // The fixed corners stay.
        EXPECT_NEAR(End(e.bottom).x, 200, 0.01);
        EXPECT_NEAR(End(e.bottom).y, -100, 0.01);
        EXPECT_NEAR(End(e.right).x, 200, 0.01);
        EXPECT_EQ(crop.getFinalRect(IntRect(0, 0, 200, 100)), c.final) << c.angle;
    }
    // A square crop turned by 45 degrees collapses onto its diagonal.
    const CroppedAndRotatedEdges square
        = testutils::crop(45, 0, 0, 1, 1).getCroppedAndRotatedEdges(IntRect(0, 0, 100, 100));
    EXPECT_NEAR(square.bottom.end, 0.0f, 1e-3);
    EXPECT_EQ(testutils::crop(45, 0, 0, 1, 1).getFinalRect(IntRect(0, 0, 100, 100)).Width(), 0);
}

TEST(CropAndRotationEdges, FinalRectOfACropWithoutFiniteSizeIsEmpty)
{
    // Values read from files: a NaN angle or fraction has no size, and an infinite one
    // stays inside int instead of being converted out of range.
    EXPECT_TRUE(testutils::crop(NAN, 0, 0, 1, 1).getFinalRect(IntRect(0, 0, 200, 100)).IsEmpty());
    EXPECT_TRUE(testutils::crop(0, NAN, 0, 1, 1).getFinalRect(IntRect(0, 0, 200, 100)).IsEmpty());
    EXPECT_EQ(testutils::crop(0, 0, 0, INFINITY, 1).getFinalRect(IntRect(0, 0, 200, 100)).Width(),
              std::numeric_limits<int>::max());
}
