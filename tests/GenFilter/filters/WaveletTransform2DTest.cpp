#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "GenFilter/filters/WaveletTransform2D.h"
#include "kslib/RandomGenerator.h"

namespace {

std::vector<float> randomPlane(int w, int h, int seed)
{
    RandomGenerator random(seed);
    std::vector<float> v(size_t(w) * h);
    for (float& x : v)
        x = random.nextFloat();
    return v;
}

} // namespace

TEST(WaveletTransform2D, SizesStorageAndTables)
{
    std::vector<float> plane(60);
    WaveletTransform2D t(plane.data(), plane.data(), 10, 6, 2, 0, 4, 1.0f);
    EXPECT_EQ(t.levelsW, 4);
    EXPECT_EQ(t.paddedW, 16);
    EXPECT_EQ(t.levelsH, 3);
    EXPECT_EQ(t.paddedH, 8);
    EXPECT_EQ(t.N, 16);
    EXPECT_EQ(t.L, 4);
    EXPECT_EQ(t.floatStorage.size(), 268u);
    EXPECT_EQ(t.intStorage.size(), 18u);
    EXPECT_EQ(t.state, 1);
    int pw = 0, ph = 0;
    EXPECT_EQ(t.paddedSizes(pw, ph), 16);
    EXPECT_EQ(pw, 16);
    EXPECT_EQ(ph, 8);
    EXPECT_EQ(std::vector<int>(t.sizesN, t.sizesN + 4), (std::vector<int>{0, 4, 8, 16}));
    EXPECT_EQ(std::vector<int>(t.sizesW, t.sizesW + 4), (std::vector<int>{0, 2, 5, 10}));
    EXPECT_EQ(std::vector<int>(t.sizesH, t.sizesH + 4), (std::vector<int>{0, 1, 3, 6}));
    EXPECT_EQ(std::vector<float>(t.weights, t.weights + 5), (std::vector<float>{0.25f, 0.5f, 1.0f, 2.0f, 4.0f}));
}

TEST(WaveletTransform2D, LevelsGainAndOrderDefaults)
{
    struct Case
    {
        int w, h, requested, order;
        float gain;
        int levels;
        float gainUsed;
    };
    const Case cases[] = {
        {8, 8, 5, 4, 1.0f, 1, 1.0f}, // above L = 3 gives 1, not L
        {8, 8, 0, 4, 1.0f, 1, 1.0f}, {8, 8, 3, 4, 0.5f, 3, 4.0f},
        {8, 8, 2, 6, 2.0f, 2, 2.0f}, {1, 1, 2, 4, 1.0f, 1, 1.0f}, // L = 0 still gets one level's tables
    };
    for (const Case& c : cases) {
        std::vector<float> plane(size_t(c.w) * c.h);
        WaveletTransform2D t(plane.data(), plane.data(), c.w, c.h, c.requested, 0, c.order, c.gain);
        EXPECT_EQ(t.levels, c.levels) << c.w << " " << c.requested;
        EXPECT_EQ(t.gain, c.gainUsed);
        EXPECT_EQ(t.filterOrder, 4); // the only filter this program knows
        EXPECT_EQ(t.filter.order, 4);
    }
}

TEST(WaveletTransform2D, FormWithoutOrderBuildsTheSameContext)
{
    struct Case
    {
        int w, h, requested;
        float gain;
    };
    const Case cases[] = {{10, 6, 2, 1.0f}, {3, 5, 9, 0.5f}, {16, 16, 3, 2.0f}};
    for (const Case& c : cases) {
        const std::vector<float> source = randomPlane(c.w, c.h, 6);
        std::vector<float> outFull(source.size()), outShort(source.size());
        WaveletTransform2D full(source.data(), outFull.data(), c.w, c.h, c.requested, 0, 4, c.gain);
        WaveletTransform2D shortForm(source.data(), outShort.data(), c.w, c.h, c.requested, 0, c.gain);
        ASSERT_EQ(shortForm.state, 1);
        EXPECT_EQ(shortForm.N, full.N);
        EXPECT_EQ(shortForm.levels, full.levels);
        EXPECT_EQ(shortForm.gain, full.gain);
        EXPECT_EQ(shortForm.filterOrder, 4);
        EXPECT_EQ(std::vector<float>(shortForm.weights, shortForm.weights + 2 * shortForm.levels + 1),
                  std::vector<float>(full.weights, full.weights + 2 * full.levels + 1));
        EXPECT_EQ(std::vector<int>(shortForm.sizesW, shortForm.sizesW + shortForm.levels + 2),
                  std::vector<int>(full.sizesW, full.sizesW + full.levels + 2));
        full.forward(1);
        shortForm.forward(1);
        std::vector<float> a(size_t(full.N) * full.N), b(a.size());
        full.copyOut(a.data());
        shortForm.copyOut(b.data());
        EXPECT_EQ(a, b) << c.w << " x " << c.h;
        full.inverse();
        shortForm.inverse();
        EXPECT_EQ(outFull, outShort);
    }
    // An order written where the short form wants its gain must not become a gain of 4.
    static_assert(!std::is_constructible_v<WaveletTransform2D, const float*, float*, int, int, int, int, int>);
    static_assert(std::is_constructible_v<WaveletTransform2D, const float*, float*, int, int, int, int, float>);
}

TEST(WaveletTransform2D, StepsLeaveShortArraysAndTransformConstants)
{
    std::vector<float> three = {1.0f, 2.0f, 3.0f};
    daubechies4Step(three.data(), 3, 1);
    EXPECT_EQ(three, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    const WaveletFilter filter = WaveletFilter::daubechies(4);
    waveletFilterStep(three.data(), 2, 1, &filter);
    EXPECT_EQ(three, (std::vector<float>{1.0f, 2.0f, 3.0f}));

    std::vector<float> constant(8, 0.5f);
    daubechies4Step(constant.data(), 8, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(constant[size_t(i)], 0.5f * std::sqrt(2.0f), 1e-6f);
        EXPECT_NEAR(constant[size_t(i + 4)], 0.0f, 1e-6f);
    }
    EXPECT_EQ(filter.cr, (std::vector<float>{-0.1294095f, -0.2241439f, 0.8365163f, -0.4829629f}));
    EXPECT_EQ(filter.ioff, -2);
}

TEST(WaveletTransform2D, ForwardThenInverseRestoresTheData)
{
    for (WaveletStep step : {WaveletStep(daubechies4Step), WaveletStep(waveletFilterStep)}) {
        const WaveletFilter filter = WaveletFilter::daubechies(4);
        const std::vector<float> original = randomPlane(16, 8, 3);
        std::vector<float> data = original;
        runWaveletLevels(data.data(), 16, 8, 1, step, 3, &filter);
        EXPECT_NE(data, original);
        runWaveletLevels(data.data(), 16, 8, -1, step, 3, &filter);
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_NEAR(data[i], original[i], 1e-5f) << i;
    }
}

TEST(WaveletTransform2D, PaddedPlaneRoundTripsThroughTheContext)
{
    // 3 x 5 is padded to 8 x 8; the corner comes back into the destination.
    const std::vector<float> source = randomPlane(3, 5, 4);
    std::vector<float> destination(15, -1.0f);
    WaveletTransform2D t(source.data(), destination.data(), 3, 5, 3, 0, 4, 1.0f);
    ASSERT_EQ(t.N, 8);
    t.forward(1);
    EXPECT_EQ(t.state, 1);
    t.inverse();
    EXPECT_EQ(t.state, -1);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_NEAR(destination[i], source[i], 1e-5f);
}

TEST(WaveletTransform2D, BandShaping)
{
    const int side = 16;
    const std::vector<float> source = randomPlane(side, side, 5);
    auto shaped = [&](float shrink, float lift) {
        std::vector<float> plane = source;
        WaveletTransform2D t(plane.data(), plane.data(), side, side, 2, 0, 4, 1.0f);
        t.forward(1);
        t.shapeBands(shrink, lift);
        std::vector<float> coefficients(side * side);
        t.copyOut(coefficients.data());
        t.inverse();
        return std::make_pair(plane, coefficients);
    };
    const auto none = shaped(0, 0);
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_NEAR(none.first[i], source[i], 1e-5f);

    // Lift 5: the 4 x 4 low band moves by 5 % about 0.12; nothing else changes.
    const auto lifted = shaped(0, 5);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const size_t i = size_t(r) * side + c;
            const float expected = (r < 4 && c < 4) ? (none.second[i] - 0.12f) * 1.05f + 0.12f : none.second[i];
            ASSERT_FLOAT_EQ(lifted.second[i], expected) << r << "," << c;
        }

    // Shrink 400: band 2 (the finest) soft-thresholded by 0.4, band 1 multiplied by -1.
    const auto shrunk = shaped(400, 0);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const size_t i = size_t(r) * side + c;
            const float v = none.second[i];
            float expected = v;
            if (r >= 8 || c >= 8)
                expected = std::fabs(v) <= 0.4f ? 0.0f : (v > 0 ? v - 0.4f : v + 0.4f);
            else if (r >= 4 || c >= 4)
                expected = -v;
            ASSERT_FLOAT_EQ(shrunk.second[i], expected) << r << "," << c;
        }
}
