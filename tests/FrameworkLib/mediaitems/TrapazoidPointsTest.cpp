#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/TrapazoidPoints.h"

#include <cmath>

namespace {
constexpr float kDeg = 6.2831855f / 360.0f;
}

TEST(TrapazoidPoints, DefaultCurvesAcceptEveryColour)
{
    const HuePoints hue;
    const SatPoints sat;
    const LumPoints lum;
    for (float h = 0.0f; h <= 6.28f; h += 0.1f)
        EXPECT_FLOAT_EQ(hue.hueWeight(h), 1.0f) << h;
    EXPECT_FLOAT_EQ(sat.weight(false, 0.735f), 1.0f);
    EXPECT_FLOAT_EQ(lum.weight(false, 1.05f), 1.0f);
    EXPECT_FLOAT_EQ(sat.weight(false, -0.01f), 0.0f);
    EXPECT_FALSE(hue.isRestricted());
    EXPECT_FALSE(sat.isRestricted());
    EXPECT_FALSE(lum.isRestricted());
}

TEST(TrapazoidPoints, ChromaCurvesNormalReflectedAndInverted)
{
    SatPoints ramp;
    ASSERT_TRUE(ramp.setPoints(-0.07f, 0.0f, 0.6f, 0.67f));
    EXPECT_NEAR(ramp.weight(false, 0.635f), 0.5f, 1e-5);
    EXPECT_TRUE(ramp.isRestricted());

    SatPoints reflected;
    ASSERT_TRUE(reflected.setPoints(0.3f, 0.2f, 0.5f, 0.6f));
    const float expected[4] = {0.1f, 0.2f, 0.5f, 0.6f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(reflected.point(i), expected[i], 1e-6) << i;
    EXPECT_NEAR(reflected.riseWidth(), 0.1f, 1e-6);
    EXPECT_NEAR(reflected.plateauWidth(), 0.3f, 1e-6);
    EXPECT_NEAR(reflected.fallWidth(), 0.1f, 1e-6);

    SatPoints notch;
    ASSERT_TRUE(notch.setPoints(0.1f, 0.5f, 0.3f, 0.6f));
    EXPECT_TRUE(notch.isInverted());
    const float notchPoints[4] = {0.4f, 0.5f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(notch.point(i), notchPoints[i], 1e-6) << i;
    EXPECT_NEAR(notch.plateauWidth(), 0.5f, 1e-6);
    const struct
    {
        float x, w;
    } weights[] = {{0.2f, 1.0f}, {0.35f, 0.5f}, {0.4f, 0.0f}, {0.6f, 1.0f}};
    for (const auto& c : weights)
        EXPECT_NEAR(notch.weight(false, c.x), c.w, 1e-5) << c.x;

    SatPoints nearlyOrdered;
    ASSERT_TRUE(nearlyOrdered.setPoints(0.0f, 0.30005f, 0.3f, 0.5f));
    EXPECT_FALSE(nearlyOrdered.isInverted());

    SatPoints edge;
    ASSERT_TRUE(edge.setPoints(0.2f, 0.2f, 0.5f, 0.6f));
    EXPECT_FLOAT_EQ(edge.weight(false, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(edge.weight(false, 0.2001f), 1.0f);
}

TEST(TrapazoidPoints, RefusedCurveKeepsWholeCurve)
{
    // Stale widths beside the refused points gave weights up to 2.9.
    SatPoints sat;
    ASSERT_TRUE(sat.setPoints(0.1f, 0.2f, 0.4f, 0.6f));
    EXPECT_FALSE(sat.setPoints(0.1f, 0.5f, 0.3f, 0.2f));
    EXPECT_FALSE(sat.isInverted());
    const float kept[4] = {0.1f, 0.2f, 0.4f, 0.6f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(sat.point(i), kept[i]);
    for (float x = -0.1f; x <= 0.8f; x += 0.01f) {
        EXPECT_LE(sat.weight(false, x), 1.0f) << x;
        EXPECT_GE(sat.weight(false, x), 0.0f) << x;
    }
    EXPECT_FALSE(sat.setPoints(NAN, 0.2f, 0.4f, 0.6f));
    EXPECT_FLOAT_EQ(sat.point(0), 0.1f);
}

TEST(TrapazoidPoints, HueRangeThroughZeroWraps)
{
    HuePoints hue;
    ASSERT_TRUE(hue.setPoints(350 * kDeg, 355 * kDeg, 5 * kDeg, 10 * kDeg));
    EXPECT_NEAR(hue.point(0), 350 * kDeg, 1e-5);
    EXPECT_NEAR(hue.point(3), 10 * kDeg, 1e-5);
    EXPECT_NEAR(hue.plateauStartOffset(), 5 * kDeg, 1e-5);
    EXPECT_NEAR(hue.plateauEndOffset(), 15 * kDeg, 1e-5);
    EXPECT_NEAR(hue.fallEndOffset(), 20 * kDeg, 1e-5);
    const struct
    {
        float deg, w;
    } weights[] = {{0, 1}, {352, 0.4f}, {7.5f, 0.5f}, {12, 0}, {180, 0}};
    for (const auto& c : weights)
        EXPECT_NEAR(hue.hueWeight(c.deg * kDeg), c.w, 1e-4) << c.deg;

    HuePoints sharp;
    ASSERT_TRUE(sharp.setPoints(1.0f, 1.00005f, 2.0f, 2.5f));
    EXPECT_FLOAT_EQ(sharp.riseWidth(), 0.0f);
    EXPECT_FLOAT_EQ(sharp.point(0), sharp.point(1));
}

TEST(TrapazoidPoints, DisplayUnits)
{
    HuePoints hue;
    ASSERT_TRUE(hue.setDisplayPoints(0, 30, 60, 90));
    EXPECT_NEAR(hue.point(1), 0.5236f, 1e-4);
    EXPECT_NEAR(hue.point(3), 1.5708f, 1e-4);
    double a = 0, b = 30, c = 60, d = 90;
    ASSERT_TRUE(hue.adjustDisplayPoints(a, b, c, d));
    EXPECT_NEAR(b, 30.0, 1e-4);
    EXPECT_NEAR(d, 90.0, 1e-4);
}
