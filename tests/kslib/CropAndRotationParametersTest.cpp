#include <gtest/gtest.h>

#include "common/TestCrops.h"

#include "kslib/CropAndRotationParameters.h"

TEST(CropAndRotationParameters, UnturnedCrop)
{
    const auto c = testutils::crop(0, 0.1f, 0.2f, 0.6f, 0.8f);
    const IntRect image(0, 0, 100, 50);
    const auto k = c.getCorners(image);
    EXPECT_FLOAT_EQ(k.topLeft.x, 10);
    EXPECT_FLOAT_EQ(k.topLeft.y, -10);
    EXPECT_FLOAT_EQ(k.topRight.x, 60);
    EXPECT_FLOAT_EQ(k.bottomLeft.y, -40);
    EXPECT_EQ(c.getFinalRect(image), IntRect(0, 0, 50, 30));
    EXPECT_FLOAT_EQ(c.getCenter(image).x, 35);
    EXPECT_FLOAT_EQ(c.getCenter(image).y, -25);
}

TEST(CropAndRotationParameters, TurnedCropsReachOutsideTheImage)
{
    struct Case
    {
        float angle;
        float blx, bly, trx, try_;
        IntRect final;
    };
    const Case cases[] = {
        {10, 23.13f, -131.19f, 176.87f, 31.19f, IntRect(0, 0, 180, 133)},
        {-10, -11.07f, -62.78f, 211.07f, -37.22f, IntRect(0, 0, 214, 64)},
    };
    const IntRect image(0, 0, 200, 100);
    for (const Case& t : cases) {
        const auto c = testutils::crop(t.angle, 0, 0, 1, 1);
        const auto k = c.getCorners(image);
        EXPECT_NEAR(k.bottomLeft.x, t.blx, 0.01);
        EXPECT_NEAR(k.bottomLeft.y, t.bly, 0.01);
        EXPECT_NEAR(k.topRight.x, t.trx, 0.01);
        EXPECT_NEAR(k.topRight.y, t.try_, 0.01);
        EXPECT_EQ(c.getFinalRect(image), t.final);
        EXPECT_FLOAT_EQ(c.getCenter(image).x, 100);
    }
    EXPECT_NEAR(testutils::crop(10, 0, 0, 1, 1).getWidthAndHeightinImageCoordinates(image).x, 179.6, 0.1);
    EXPECT_NEAR(testutils::crop(10, 0, 0, 1, 1).getWidthAndHeightinImageCoordinates(image).y, 133.2, 0.1);
}

TEST(CropAndRotationParameters, SquareTurnedBy45Degenerates)
{
    const auto c = testutils::crop(45, 0, 0, 1, 1);
    const IntRect image(0, 0, 100, 100);
    const auto k = c.getCorners(image);
    EXPECT_NEAR(k.bottomLeft.x, k.bottomRight.x, 1e-3);
    EXPECT_NEAR(k.bottomLeft.y, k.bottomRight.y, 1e-3);
    EXPECT_EQ(c.getFinalRect(image).Width(), 0);
}

TEST(CropAndRotationParameters, InscribeRectangleInSquare)
{
    CropAndRotationParameters c;
    EXPECT_TRUE(c.inscribeRectangleInSquare(100, Vector2<int>(0, 50), -1));
    EXPECT_NEAR(c.left, 0, 1e-6);
    EXPECT_NEAR(c.top, 0.35355, 1e-5);
    EXPECT_NEAR(c.right, 1, 1e-6);
    EXPECT_NEAR(c.bottom, 0.64645, 1e-5);
    c.inscribeRectangleInSquare(100, Vector2<int>(0, 50), 1);
    EXPECT_NEAR(c.left, 0.64645, 1e-5);
    EXPECT_NEAR(c.right, 0.35355, 1e-5);
}
