#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GenFilter/filters/SigmaFilter.h"
#include "RollingFilterFixtures.h"

namespace {

// One 8/16-bit channel of the hard sigma rule at an interior pixel, band ±2t.
float sigmaAt(const KSImageBuffer& source, int x, int y, int k, int r, int iterations, int band)
{
    int64_t estimate = int64_t(rb::get(source, x, y, k));
    for (int pass = 0; pass < iterations; ++pass) {
        int64_t sum = 0;
        int64_t count = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int64_t v = int64_t(rb::get(source, x + dx, y + dy, k));
                if (-band < v - estimate && v - estimate < band) {
                    sum += v;
                    ++count;
                }
            }
        estimate = sum / count;
    }
    return float(estimate);
}

// A 5 × 5 8/16-bit grey source of 200s (or the given level) with the centre and one neighbour set.
std::unique_ptr<KSImageBuffer> window(int bytes, float level, float centre, float neighbour)
{
    auto source = rb::image(bytes, 1, false, IntRect(0, 0, 5, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            rb::set(*source, x, y, 0, level);
    rb::set(*source, 2, 2, 0, centre);
    rb::set(*source, 3, 2, 0, neighbour);
    return source;
}

} // namespace

TEST(SigmaFilter, BandHalfWidthFromSigma)
{
    // One pass over a 3 × 3 window: the neighbour joins the mean exactly while it lies inside
    // the band (30 for 8-bit, 4096 for 16-bit at sigma 0.0625).
    struct Case
    {
        int bytes;
        float sigma;
        float level, centre, neighbour;
        float expected;
    };
    const std::vector<Case> cases = {
        {1, 0.0625f, 200, 100, 129, 114}, // (100 + 129) / 2
        {1, 0.0625f, 200, 100, 130, 100},
        {2, 0.0625f, 20000, 100, 4195, 2147}, // (100 + 4195) / 2
        {2, 0.0625f, 20000, 100, 4196, 100},
        // Below one step the band is one step wide each side: 101 joins, 102 would not.
        {1, 0.001f, 200, 100, 101, 100}, // (100 + 101) / 2 truncated
        {1, 0.001f, 200, 100, 102, 100},
        // Beyond full scale the band covers everything: the plain window mean.
        {1, 1.004f, 200, 100, 130, (100 + 130 + 7 * 200) / 9},
        {2, 2.0f, 20000, 100, 130, (100 + 130 + 7 * 20000) / 9},
    };
    for (const auto& c : cases) {
        auto source = window(c.bytes, c.level, c.centre, c.neighbour);
        auto destination = rb::image(c.bytes, 1, false, IntRect(2, 2, 3, 3));
        ASSERT_TRUE(SigmaFilter(*source, *destination, 3, 1, c.sigma, c.sigma, c.sigma));
        EXPECT_EQ(rb::get(*destination, 2, 2, 0), c.expected) << c.bytes << " bytes, sigma " << c.sigma;
    }
}

TEST(SigmaFilter, KeepsEdgesAndSmoothsInsideTheFrame)
{
    // Same rectangle: an r-wide frame is copied, the inside follows the rule.
    const IntRect bounds(3, 5, 20, 17);
    auto source = rb::image(1, 3, false, bounds);
    rb::fillNoise(*source, 17);
    auto destination = rb::image(1, 3, false, bounds);
    ASSERT_TRUE(SigmaFilter(*source, *destination, 5, 3, 0.2f, 0.1f, 0.05f));
    const int bands[3] = {2 * 51, 2 * 25, 2 * 12};
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            for (int k = 0; k < 3; ++k) {
                const bool frame
                    = x < bounds.left + 2 || x >= bounds.right - 2 || y < bounds.top + 2 || y >= bounds.bottom - 2;
                const float expected = frame ? rb::get(*source, x, y, k) : sigmaAt(*source, x, y, k, 2, 3, bands[k]);
                ASSERT_EQ(rb::get(*destination, x, y, k), expected) << x << "," << y << " channel " << k;
            }

    // A source reaching r beyond the destination everywhere: every pixel is smoothed.
    const IntRect inner(5, 7, 18, 15);
    auto smaller = rb::image(1, 3, false, inner);
    ASSERT_TRUE(SigmaFilter(*source, *smaller, 5, 3, 0.2f, 0.1f, 0.05f));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rb::get(*smaller, 5, 7, k), sigmaAt(*source, 5, 7, k, 2, 3, bands[k]));

    // A lone 100 among 200s stays 100.
    auto lone = window(1, 200, 100, 200);
    auto out = rb::image(1, 1, false, IntRect(2, 2, 3, 3));
    ASSERT_TRUE(SigmaFilter(*lone, *out, 3, 3, 0.0625f, 0.0625f, 0.0625f));
    EXPECT_EQ(rb::get(*out, 2, 2, 0), 100.0f);
}

TEST(SigmaFilter, WindowSizesIterationsAndAlpha)
{
    // Float, centre 0 with one 0.25 two columns away; a wide band takes in the whole window.
    auto source = rb::image(4, 1, false, IntRect(0, 0, 7, 7));
    rb::set(*source, 5, 3, 0, 0.25f);
    struct Case
    {
        int size;
        int iterations;
        float expected;
    };
    const std::vector<Case> cases = {{4, 1, 0.25f / 25.0f}, {3, 1, 0.0f}, {1, 5, 0.0f}, {5, 0, 0.0f}};
    for (const auto& c : cases) {
        auto destination = rb::image(4, 1, true, IntRect(3, 3, 4, 4));
        ASSERT_TRUE(SigmaFilter(*source, *destination, c.size, c.iterations, 0.5f, 0.5f, 0.5f));
        EXPECT_FLOAT_EQ(rb::get(*destination, 3, 3, 0), c.expected) << "size " << c.size;
        EXPECT_EQ(rb::get(*destination, 3, 3, 1), 1.0f); // no source alpha: opaque
    }
    // Size 1 and no iterations copy the colour samples; alpha is still filled or copied.
    for (int bytes : {1, 2}) {
        auto noisy = rb::image(bytes, 3, true, IntRect(0, 0, 6, 4));
        rb::fillNoise(*noisy, 29);
        for (int size : {1, 7}) {
            auto copy = rb::image(bytes, 3, true, noisy->bounds);
            ASSERT_TRUE(SigmaFilter(*noisy, *copy, size, size == 1 ? 4 : 0, 0.1f, 0.1f, 0.1f));
            EXPECT_TRUE(rb::samePixels(*noisy, *copy));
        }
        auto opaque = rb::image(bytes, 3, true, IntRect(1, 1, 5, 3));
        auto noAlpha = rb::image(bytes, 3, false, noisy->bounds);
        ASSERT_TRUE(SigmaFilter(*noAlpha, *opaque, 3, 3, 0.1f, 0.1f, 0.1f));
        EXPECT_EQ(rb::get(*opaque, 2, 1, 3), float(opaque->maxValue));
    }
}

TEST(SigmaFilter, RefusesWhatItCannotServe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto source = rb::image(2, 3, false, IntRect(0, 0, 8, 8));
    rb::fillNoise(*source, 2);
    auto before = source->clone();
    // In place: the destination views the source's own pixels.
    auto view = KSImageBuffer::borrowedView(*source, IntRect(2, 2, 6, 6));
    EXPECT_FALSE(SigmaFilter(*source, *view, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*source, *source, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_TRUE(rb::samePixels(*before, *source));

    auto fine = rb::image(2, 3, false, IntRect(1, 1, 7, 7));
    auto outside = rb::image(2, 3, false, IntRect(4, 4, 10, 10));
    auto eightBit = rb::image(1, 3, false, IntRect(1, 1, 7, 7));
    auto grey = rb::image(2, 1, false, IntRect(1, 1, 7, 7));
    auto cmyk
        = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelCMYK, 4, false), IntRect(0, 0, 8, 8), 2, false);
    auto cmykOut
        = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelCMYK, 4, false), IntRect(0, 0, 8, 8), 2, false);
    EXPECT_FALSE(SigmaFilter(*source, *outside, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*source, *eightBit, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*source, *grey, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*cmyk, *cmykOut, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*source, *fine, 0, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*source, *fine, 3, 1, 0.1f, 0.0f, 0.1f));
    EXPECT_FALSE(SigmaFilter(*source, *fine, 3, 1, 0.1f, 0.1f, nan));
    EXPECT_FALSE(SigmaFilter(*source, *fine, 3, 1, -0.1f, 0.1f, 0.1f));
    // A grey image reads only the first sigma.
    auto greySource = rb::image(2, 1, false, IntRect(0, 0, 8, 8));
    const float sigmas[3] = {0.1f, nan, -1.0f};
    EXPECT_TRUE(SigmaFilter(*greySource, *grey, 3, 1, sigmas));
}
