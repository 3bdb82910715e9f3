#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "FrameworkLib/color/Lut1D.h"

namespace {

Lut1D sqrtTable()
{
    Lut1D lut;
    lut.init([](float x) { return std::sqrt(x); }, 0.0f, 1.0f, 65536);
    return lut;
}

} // namespace

TEST(Lut1D, SqrtCorrectness)
{
    const Lut1D lut = sqrtTable();
    EXPECT_EQ(lut.invRange, 1.0f);
    EXPECT_DOUBLE_EQ(lut.Lookup(0.0f), 0.0);
    EXPECT_DOUBLE_EQ(lut.Lookup(1.0f), 1.0);

    // Outside the domain the end segments continue as straight lines, never clamped.
    EXPECT_LE(lut.Lookup(-0.001f), 0.0f);
    EXPECT_NEAR(lut.Lookup(-0.001f), -0.256f, 0.001f);
    EXPECT_LE(lut.Lookup(-99999.9f), 0.0f);
    EXPECT_GE(lut.Lookup(1.001f), 1.0f);
    EXPECT_NEAR(lut.Lookup(1.001f), 1.0005f, 0.0001f);
    EXPECT_GE(lut.Lookup(99999.9f), 1.0f);
    EXPECT_NEAR(lut.Lookup(99999.9f), 50176.0f, 1.0f);
    // Far beyond the range of an int the last segment is still taken.
    EXPECT_GT(lut.Lookup(1e30f), 1.0f);
    EXPECT_LT(lut.Lookup(-1e30f), 0.0f);

    float maxError = 0.0f;
    for (int i = 0; i < 262140; ++i) {
        const float x = float(i) / 262139.0f;
        maxError = std::max(maxError, std::abs(lut.Lookup(x) - std::sqrt(x)));
    }
    EXPECT_LE(maxError, 0.001f);
    EXPECT_GT(maxError, 0.0009f); // the first segment, where the square root is steepest
}

TEST(Lut1D, NaNAndSampling)
{
    const Lut1D lut = sqrtTable();
    EXPECT_TRUE(std::isnan(lut.Lookup(std::numeric_limits<float>::quiet_NaN())));

    // Samples land exactly on the end points of any domain.
    Lut1D ramp;
    ramp.init([](float x) { return x; }, -0.3f, 6.2831855f, 8193);
    EXPECT_EQ(ramp.values.front(), -0.3f);
    EXPECT_EQ(ramp.values.back(), 6.2831855f);
    EXPECT_EQ(ramp.Lookup(-0.3f), -0.3f);
    EXPECT_EQ(ramp.Lookup(6.2831855f), 6.2831855f);
    EXPECT_NEAR(ramp.Lookup(2.0f), 2.0f, 1e-5f);

    EXPECT_THROW(ramp.init([](float x) { return x; }, 0.0f, 1.0f, 1), std::invalid_argument);
    EXPECT_THROW(ramp.init([](float x) { return x; }, 1.0f, 1.0f, 3), std::invalid_argument);
}

TEST(Lut1D, RebuildKeepsStorageAndSamples)
{
    Lut1D lut = sqrtTable();
    const std::vector<float> first = lut.values;
    const float* storage = lut.values.data();
    lut.init([](float x) { return std::sqrt(x); }, 0.0f, 1.0f, 65536);
    EXPECT_EQ(lut.values, first);
    EXPECT_EQ(lut.values.data(), storage);
    lut.init([](float x) { return std::pow(x, 0.5f); }, 0.0f, 1.0f, 4097);
    EXPECT_EQ(lut.size(), 4097);
    EXPECT_EQ(lut.values.data(), storage);
}

TEST(Lut1D, ThreeChannelsFollowTheScalarRules)
{
    auto f = [](float x) { return FloatVector3{x, x * x, -2.0f * x}; };
    Lut1DVector3 lut;
    lut.init(f, 0.0f, 6.2831855f, 8193);
    EXPECT_NEAR(lut.invRange, 0.15915494f, 1e-8f);
    Lut1D channel[3];
    for (int c = 0; c < 3; ++c)
        channel[c].init([&](float x) { return f(x)[c]; }, 0.0f, 6.2831855f, 8193);
    for (float x : {-1.0f, 0.0f, 0.5f, 3.14159f, 6.2831855f, 7.0f}) {
        const FloatVector3 v = lut.Lookup(x);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(v[c], channel[c].Lookup(x)) << x << " " << c;
    }
}

TEST(Lut1DBuffer, InitAndRelease)
{
    Lut1DBuffer buffer;
    buffer.init(1, 0.7f);
    EXPECT_EQ(buffer.count, 2);
    EXPECT_EQ(buffer.range, 0.7f);
    ASSERT_TRUE(buffer.values);
    buffer.init(1025, 6.2831855f);
    EXPECT_EQ(buffer.count, 1025);
    buffer.values[1024] = 1.0f;
    buffer.release();
    buffer.release();
    EXPECT_FALSE(buffer.values);
    EXPECT_EQ(buffer.count, 0);
}
