#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GenFilter/filters/BasicToneTables.h"
#include "platform/dng/DngDefaultToneCurve.h"

TEST(BasicToneTables, EvShoulderWhiteInputs)
{
    double u = 0.0;
    EXPECT_NEAR(evShoulderCurve(1.0, -2.0, &u), 0.5568914789392341, 1e-12);
    EXPECT_NEAR(u, 1.3044805, 1e-6);
    evShoulderCurve(1.0, -1.5, &u);
    EXPECT_NEAR(u, 1.1348557, 1e-6);
    const double expected[] = {1.83622, 2.83610, 4.53644};
    for (int i = 0; i < 3; ++i) {
        evShoulderCurve(1.0, -3.0 - i, &u);
        EXPECT_NEAR(u, expected[i], 1e-5);
    }
    double u7 = 0.0, u5 = 0.0;
    EXPECT_EQ(evShoulderCurve(0.8, -7.0, &u7), evShoulderCurve(0.8, -5.0, &u5));
    EXPECT_EQ(u7, u5);
    evShoulderCurve(1.0, -1.0, &u);
    EXPECT_EQ(u, 1.0);
    EXPECT_EQ(evShoulderCurve(0.3, 0.0, nullptr), 0.3);
    // Continuous at the toe's end.
    EXPECT_NEAR(evShoulderCurve(0.25, -2.0, nullptr), evShoulderCurve(0.2500001, -2.0, nullptr), 1e-6);
}

TEST(BasicToneTables, ConstructionAndWhitePoint)
{
    BasicToneTables t;
    EXPECT_NEAR(t.whitePoint, 1.3044805f, 1e-6f);
    EXPECT_FLOAT_EQ(t.whiteScale, 1.0f / platform::dng::defaultToneCurveInverse(1.0f / t.whitePoint));
    EXPECT_EQ(t.softClipTable.size(), 65536u);
    EXPECT_EQ(t.softClipTable[65535], 1.0f);
    EXPECT_EQ(t.forwardCurve, sharedForwardToneTable());
    EXPECT_EQ(t.setWhiteFromEv(0.5f), 1.0f);
    EXPECT_EQ(t.whiteScale, 1.0f);
    EXPECT_EQ(t.setWhiteFromEv(std::numeric_limits<float>::quiet_NaN()), 1.0f);

    t.setVibrance(0.0f, 1.3f);
    EXPECT_EQ(t.saturationFactor, 1.3f);
    EXPECT_TRUE(t.cubeRootTable.empty());
    t.setVibrance(0.5f, 1.0f);
    ASSERT_EQ(t.cubeRootTable.size(), 65536u);
    EXPECT_NEAR(t.cubeRootTable[8192], std::cbrt(8192.0f / 65535.0f), 1e-6f);
    EXPECT_NE(t.vibranceMatrix[0], 1.0f);
}

TEST(BasicToneTables, SoftClip)
{
    BasicToneTables t;
    EXPECT_EQ(t.softClip(1.7f), 1.7f); // headroom 1: identity
    t.setSoftClip(2.0f, 0.6f, 0.0f);
    EXPECT_NEAR(t.softClip(0.6f), 0.6f, 1e-5f);
    EXPECT_NEAR(t.softClip(1.3f), 0.9f, 1e-4f);
    EXPECT_EQ(t.softClip(2.0f), 1.0f);
    EXPECT_EQ(t.softClip(-1.0f), 0.0f);
    EXPECT_EQ(t.softClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(t.softClip(std::numeric_limits<float>::infinity()), 1.0f);
    float five[5] = {0.6f, 1.3f, 2.5f, -1.0f, 0.0f};
    t.softClipFive(five);
    EXPECT_NEAR(five[1], 0.9f, 1e-4f);
    EXPECT_EQ(five[2], 1.0f);

    t.setSoftClip(3.0f, 0.6f, 0.0f);
    const float at3 = t.softClip(1.3f);
    EXPECT_EQ(t.headroom, 3.0f);
    t.setSoftClip(1.0f, 0.6f, 0.0f); // keeps headroom 3 and its table
    EXPECT_EQ(t.headroom, 3.0f);
    EXPECT_EQ(t.softClip(1.3f), at3);
    t.setSoftClip(std::numeric_limits<float>::infinity(), 0.6f, 0.0f);
    EXPECT_EQ(t.headroom, 3.0f);
    t.setSoftClip(2.0f, 0.6f, 1.0f); // switched off
    EXPECT_EQ(t.softClip(1.3f), 1.3f);
}
