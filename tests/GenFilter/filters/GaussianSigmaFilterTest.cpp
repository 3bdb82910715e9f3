#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GenFilter/filters/SigmaFilter.h"
#include "RollingFilterFixtures.h"

TEST(GaussianSigmaFilter, FlatImagesAndRefusals)
{
    const IntRect bounds(0, 0, 12, 10);
    const float sigma[3] = {0.05f, 0.05f, 0.05f};
    for (int bytes : {2, 4}) {
        auto source = rb::image(bytes, 3, false, bounds);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                for (int k = 0; k < 3; ++k)
                    rb::set(*source, x, y, k, bytes == 2 ? 12000.0f + 1000.0f * float(k) : 0.3f + 0.1f * float(k));
        auto out = rb::image(bytes, 3, false, bounds);
        ASSERT_TRUE(GaussianSigmaFilter(*source, *out, 5, 2, sigma)) << bytes;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(rb::get(*out, x, y, k), rb::get(*source, x, y, k), bytes == 2 ? 0.0f : 1e-6f);

        // In place, a band of 0 or NaN, and a source no larger than the radius are refused.
        auto view = KSImageBuffer::borrowedView(*source, IntRect(2, 2, 6, 6));
        EXPECT_FALSE(GaussianSigmaFilter(*source, *view, 3, 1, sigma));
        EXPECT_FALSE(GaussianSigmaFilter(*source, *out, 3, 1, 0.0f, 0.1f, 0.1f));
        EXPECT_FALSE(GaussianSigmaFilter(*source, *out, 3, 1, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f));
        EXPECT_FALSE(GaussianSigmaFilter(*source, *out, 25, 1, sigma));
        auto small = rb::image(bytes, 3, false, IntRect(0, 0, 12, 2));
        auto smallOut = rb::image(bytes, 3, false, small->bounds);
        EXPECT_FALSE(GaussianSigmaFilter(*small, *smallOut, 5, 1, sigma));
    }
    auto bytes8 = rb::image(1, 3, false, bounds);
    auto out8 = rb::image(1, 3, false, bounds);
    EXPECT_FALSE(GaussianSigmaFilter(*bytes8, *out8, 3, 1, sigma));
}

// The first column reads the second and third for dx −1 and −2: the edge is not repeated.
TEST(GaussianSigmaFilter, RingPixelsReflectIntoTheSource)
{
    const IntRect bounds(0, 0, 8, 7);
    auto source = rb::image(4, 1, false, bounds);
    const float column[8] = {0.10f, 0.16f, 0.30f, 0.45f, 0.50f, 0.52f, 0.70f, 0.90f};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x)
            rb::set(*source, x, y, 0, column[x]);
    auto out = rb::image(4, 1, false, bounds);
    const float s = 0.2f;
    ASSERT_TRUE(GaussianSigmaFilter(*source, *out, 5, 1, s, s, s));
    const float c = -1.0f / (2.0f * s * s);
    double weights = 0.0, sum = 0.0;
    for (int dx : {2, 1, 0, 1, 2}) { // reflected columns of dx = −2 .. 2
        const double g = std::exp(double(c) * std::pow(double(column[dx] - column[0]), 2.0));
        weights += 5.0 * g;
        sum += 5.0 * g * column[dx];
    }
    EXPECT_NEAR(rb::get(*out, 0, 3, 0), sum / weights, 1e-6);
}

TEST(HalveSixteenBitRange, HalvesOnceAndMarksTheBuffer)
{
    auto image = rb::image(2, 3, true, IntRect(0, 0, 3, 2));
    rb::set(*image, 1, 1, 0, 65535.0f);
    rb::set(*image, 1, 1, 2, 1001.0f);
    rb::set(*image, 1, 1, 3, 65535.0f); // alpha
    ASSERT_TRUE(HalveSixteenBitRange(*image));
    EXPECT_EQ(image->maxValue, 32536);
    EXPECT_EQ(rb::get(*image, 1, 1, 0), 32767.0f);
    EXPECT_EQ(rb::get(*image, 1, 1, 2), 500.0f);
    EXPECT_EQ(rb::get(*image, 1, 1, 3), 65535.0f);
    ASSERT_TRUE(HalveSixteenBitRange(*image));
    EXPECT_EQ(rb::get(*image, 1, 1, 0), 32767.0f);

    // A fresh buffer (maximum 32768) is not mistaken for a halved one.
    auto fresh = rb::image(2, 3, false, IntRect(0, 0, 1, 1));
    ASSERT_EQ(fresh->maxValue, 32768);
    rb::set(*fresh, 0, 0, 0, 30000.0f);
    ASSERT_TRUE(HalveSixteenBitRange(*fresh));
    EXPECT_EQ(rb::get(*fresh, 0, 0, 0), 15000.0f);

    auto bytes = rb::image(1, 3, false, IntRect(0, 0, 1, 1));
    EXPECT_FALSE(HalveSixteenBitRange(*bytes));
}

TEST(WindowFilterContext, WindowsAndLayouts)
{
    WindowFilterContext context;
    EXPECT_EQ(context.width(), 3);
    EXPECT_FALSE(context.setWindow(4, 0));
    ASSERT_TRUE(context.setWindow(4, 6));
    EXPECT_EQ(context.width(), 5);
    EXPECT_EQ(context.height(), 7);
    context.setIterations(-2);
    EXPECT_EQ(context.iterations(), 1);
    EXPECT_EQ(WindowFilterContext(4, 2, true, 0.5f).width(), 5);

    auto source = rb::image(4, 3, false, IntRect(0, 0, 20, 20));
    auto destination = rb::image(4, 3, false, IntRect(5, 3, 10, 8));
    EXPECT_FALSE(context.makeOffsetTable());
    context.setBuffers(source.get(), destination.get());
    ASSERT_TRUE(context.makeOffsetTable());
    ASSERT_EQ(context.offsetCount(), 35);
    EXPECT_EQ(context.offsets().front(), -3 * source->rowStride - 2 * source->pixelStride);
    WindowFilterContext::SourceLayout layout{};
    ASSERT_TRUE(context.sourceLayout(layout));
    EXPECT_EQ(layout.rows, 3);
    EXPECT_EQ(layout.columns, 5);
    EXPECT_EQ(layout.origin, 3 * source->rowStride + 5 * source->pixelStride);
    const auto window = context.window();
    EXPECT_EQ(window.halfHeight, 3);
    context.releaseOffsets();
    EXPECT_EQ(context.offsetCount(), 0);
}
