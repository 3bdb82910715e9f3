#include <gtest/gtest.h>

#include "FrameworkLib/rawdevelop/NoiseLevels.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "RawDevelopFixtures.h"

using namespace develop;

namespace {

const RawKernelContext& context()
{
    static const RawKernelContext c = [] {
        RawKernelContext k;
        InitRawKernelContext(k);
        return k;
    }();
    return c;
}

TEST(NoiseLevels, ColourIntegralGivesExactWindowSums)
{
    const IntRect bounds(3, 5, 43, 35); // not at the origin, starting on a green/blue row
    const CfaPattern pattern = {{0, 1}, {1, 2}};
    auto image = mosaicImage(bounds, pattern, [](int x, int y, int) { return 30000 + noise(x, y) * 20; });
    for (int colour = 0; colour < 3; ++colour) {
        std::vector<double> table;
        BuildColourIntegral(*image, colour, pattern, table);
        ASSERT_EQ(table.size(), size_t(40 * 30));
        const auto t = [&](int x, int y) { return table[size_t(y - bounds.top) * 40 + size_t(x - bounds.left)]; };
        // The window of rows 10..20, columns 8..30 against a direct sum.
        double direct = 0;
        for (int y = 10; y <= 20; ++y)
            for (int x = 8; x <= 30; ++x)
                if (colourOf(pattern, x, y) == colour)
                    direct += at(*image, x, y)[colour];
        EXPECT_EQ(t(30, 20) - t(30, 9) - t(7, 20) + t(7, 9), direct) << colour;
    }
}

TEST(NoiseLevels, DeviationLevelsAndShares)
{
    const CfaPattern pattern = {{0, 1}, {1, 2}};
    // A flat crop has no deviation: rms 0 and level 1 whatever the share.
    auto flat = mosaicImage(IntRect(0, 0, 60, 60), pattern, [](int, int, int) { return 20000; });
    float level = -1.f;
    EXPECT_EQ(ChannelDeviationLevel(*flat, 1, pattern, 6, level, 0.03f), 0.f);
    EXPECT_EQ(level, 1.f);

    // With noise: share 0 reaches every site (the largest deviation's bin), share 1 or more
    // gives 1, and the level falls as the share grows.
    auto noisy = mosaicImage(IntRect(0, 0, 60, 60), pattern, [](int x, int y, int) { return 20000 + noise(x, y); });
    float all = 0.f, some = 0.f, none = 0.f, beyond = 0.f;
    const float rms = ChannelDeviationLevel(*noisy, 0, pattern, 6, all, 0.f);
    ChannelDeviationLevel(*noisy, 0, pattern, 6, some, 0.5f);
    ChannelDeviationLevel(*noisy, 0, pattern, 6, none, 1.f);
    ChannelDeviationLevel(*noisy, 0, pattern, 6, beyond, 3.f);
    EXPECT_GT(rms, 100.f);
    EXPECT_GT(all, some);
    EXPECT_GT(some, 1.f);
    EXPECT_EQ(none, 1.f);
    EXPECT_EQ(beyond, 1.f);

    // A crop too small for one window visits nothing: level 1 and rms 0.
    auto tiny = mosaicImage(IntRect(0, 0, 12, 12), pattern, [](int x, int y, int) { return 20000 + noise(x, y); });
    level = -1.f;
    EXPECT_EQ(ChannelDeviationLevel(*tiny, 2, pattern, 6, level, 0.1f), 0.f);
    EXPECT_EQ(level, 1.f);
}

TEST(NoiseLevels, EstimateOnlyForBayerPatterns)
{
    auto image = mosaicImage(IntRect(0, 0, 50, 50), rggb4(), [](int x, int y, int) { return 20000 + noise(x, y); });
    struct Case
    {
        CfaPattern pattern;
        bool estimates;
    } cases[] = {
        {rggb4(), true},           {{{0, 3}, {1, 2}}, true}, // second green folded
        {xtrans(), false},         {{{1, 1}, {3, 2}}, false}, // three greens
        {{{0, 0}, {0, 2}}, false}, // none
    };
    for (const Case& c : cases) {
        float r = -5.f, g = -5.f, b = -5.f;
        CfaPattern copy = c.pattern;
        EstimateChannelLevels(context(), *image, copy, r, g, b);
        EXPECT_EQ(r != -5.f && g != -5.f && b != -5.f, c.estimates);
        if (c.estimates) { // the whole 50 x 50 image, smaller than 400 x 400, is the crop
            EXPECT_GT(r, 1.f);
        }
    }
}

TEST(NoiseLevels, HighIsoSmoothing)
{
    struct Case
    {
        int iso;
        float sigma;
    } sigmas[] = {{401, 1.3f}, {1600, 2.7f}, {3200, 3.4f}, {6400, 4.1f}, {12800, 4.8f}};
    for (const Case& c : sigmas)
        EXPECT_NEAR(HighIsoSigmaSpatial(c.iso), c.sigma, 1e-5f) << c.iso;

    const IntRect bounds(0, 0, 40, 40);
    const auto value = [](int x, int y, int) { return 20000 + noise(x, y) * 4; };
    struct Refusal
    {
        int iso;
        bool skip;
        CfaPattern pattern;
    } refusals[]
        = {{400, false, rggb4()}, {3200, true, rggb4()}, {3200, false, xtrans()}, {3200, false, {{0, 1}, {1, 2}}}};
    for (const Refusal& r : refusals) {
        auto image = mosaicImage(bounds, rggb4(), value);
        auto before = mosaicImage(bounds, rggb4(), value);
        auto destination = rgb16(bounds);
        EXPECT_FALSE(DenoiseHighIsoBayer(*image, *destination, r.iso, r.pattern, 0, 0, r.skip)) << r.iso;
        EXPECT_TRUE(sameOver(*image, *before, bounds));
        EXPECT_EQ(at(*destination, 20, 20)[0], 0);
    }
    auto image = mosaicImage(bounds, rggb4(), value);
    auto destination = rgb16(bounds);
    ASSERT_TRUE(DenoiseHighIsoBayer(*image, *destination, 3200, rggb4(), 0, 0, false));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(at(*destination, 20, 20)[c], 22000, 2500) << c;
}

} // namespace
