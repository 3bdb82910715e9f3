#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/RandomGenerator.h"

namespace {

std::vector<float> randomValues(size_t n, float lo, float hi, int seed)
{
    RandomGenerator random(seed);
    std::vector<float> v(n);
    for (float& x : v)
        x = random.nextFloatInRange(lo, hi);
    return v;
}

std::vector<EdgeValue> randomField(size_t n, int seed)
{
    const std::vector<float> v = randomValues(2 * n, 0.0f, 0.5f, seed);
    std::vector<EdgeValue> f(n);
    for (size_t i = 0; i < n; ++i)
        f[i] = {v[2 * i], v[2 * i + 1]};
    return f;
}

std::shared_ptr<KSImageBuffer> floatRgb(int w, int h)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, w, h), 4, false);
}

float* pixel(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(image.bounds.left + x, image.bounds.top + y));
}

} // namespace

TEST(DenoiseEdgeFields, ConstantPlaneGivesZeroFields)
{
    const int w = 9, h = 7;
    std::vector<float> plane(w * h, 0.4f);
    std::vector<EdgeValue> axis(w * h), diagonal(w * h);
    computeLumEdgeFields(plane.data(), axis.data(), diagonal.data(), w, h);
    for (size_t i = 0; i < axis.size(); ++i) {
        EXPECT_EQ(axis[i].first, 0.0f);
        EXPECT_EQ(axis[i].second, 0.0f);
        EXPECT_EQ(diagonal[i].first, 0.0f);
        EXPECT_EQ(diagonal[i].second, 0.0f);
    }
}

TEST(DenoiseEdgeFields, SmallPlanesMeasureOnlyInteriorColumnsAndAreNotSmoothed)
{
    // 2 x 2 measures nothing; 3 x 2 exactly the entry (1, 0), weighted by 0.5 Y + 0.5.
    std::vector<float> tiny = {0.0f, 1.0f, 1.0f, 0.0f};
    std::vector<EdgeValue> axis(4), diagonal(4);
    computeLumEdgeFields(tiny.data(), axis.data(), diagonal.data(), 2, 2);
    for (const EdgeValue& e : axis)
        EXPECT_EQ(e.first + e.second, 0.0f);

    std::vector<float> plane = {0.0f, 0.2f, 0.6f, 0.1f, 0.5f, 0.3f};
    std::vector<EdgeValue> a(6), d(6);
    computeLumEdgeFields(plane.data(), a.data(), d.data(), 3, 2);
    const float g = 0.5f * 0.2f + 0.5f;
    EXPECT_FLOAT_EQ(a[1].first, 0.4f * g);
    EXPECT_FLOAT_EQ(a[1].second, 0.3f * g);
    EXPECT_FLOAT_EQ(d[1].first, 0.1f * g);
    EXPECT_FLOAT_EQ(d[1].second, 0.1f * g);
    for (int i : {0, 2, 3, 4, 5})
        EXPECT_EQ(a[size_t(i)].first + a[size_t(i)].second + d[size_t(i)].first + d[size_t(i)].second, 0.0f) << i;
}

TEST(DenoiseEdgeFields, VerticalStepEdgeSpreadsOverNeighbouringColumnsOnly)
{
    const int w = 12, h = 12;
    std::vector<float> plane(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[size_t(y * w + x)] = x <= 4 ? 0.2f : 0.8f;
    std::vector<EdgeValue> axis(w * h), diagonal(w * h);
    computeLumEdgeFields(plane.data(), axis.data(), diagonal.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const EdgeValue& e = axis[size_t(y * w + x)];
            EXPECT_EQ(e.second, 0.0f);
            if (x >= 2 && x <= 6)
                EXPECT_GT(e.first, 0.0f) << x << "," << y;
            else
                EXPECT_EQ(e.first, 0.0f) << x << "," << y;
        }
}

TEST(DenoiseEdgeFields, SmoothingKeepsAConstantAndMirrorsAtTheEnds)
{
    const int w = 6, h = 5;
    std::vector<float> field(size_t(w * h * 3), 2.0f);
    smoothTripletField(field.data(), w, h);
    for (float v : field)
        EXPECT_NEAR(v, 2.0f, 1e-6f);
    // An impulse at a corner: output 0 = d x[0] in both directions.
    std::vector<EdgeValue> pairs(size_t(w * h));
    pairs[0].first = 1.0f;
    smoothEdgeField(pairs.data(), w, h);
    EXPECT_FLOAT_EQ(pairs[0].first, 0.25137913f * 0.25137913f);
    EXPECT_FLOAT_EQ(pairs[1].first, 0.2218413f * 0.25137913f);
}

TEST(DenoiseEdgeFields, PerceptualYuvKeepsWhiteBlackAndNegativeComponents)
{
    const std::vector<float> in = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> out(6);
    toPerceptualYuv(in.data(), out.data(), 2);
    EXPECT_NEAR(out[0], 1.0f, 1e-4f);
    EXPECT_NEAR(out[1], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2], 0.0f, 1e-4f);
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(out[size_t(k)], 0.0f);
    // A negative R, G and B all unchanged: the pixel goes through the two matrices only.
    const std::vector<float> negative = {-0.2f, 0.0f, 0.0f};
    std::vector<float> back(3);
    toPerceptualYuv(negative.data(), back.data(), 1);
    EXPECT_NEAR(back[0], -0.2f, 1e-5f);
    EXPECT_NEAR(back[1], 0.0f, 1e-5f);
    EXPECT_NEAR(back[2], 0.0f, 1e-5f);
}

TEST(DenoiseSmoothing, ZeroEdgesAverageAndHugeEdgesPassThrough)
{
    const int w = 6, h = 5;
    std::vector<float> plane = randomValues(size_t(w * h), 0.0f, 1.0f, 3);
    const std::vector<float> original = plane;
    std::vector<EdgeValue> huge(size_t(w * h), EdgeValue{1e6f, 1e6f});
    std::vector<float> finalOut(plane.size()), middle(plane.size());
    smoothLumLevels(plane.data(), huge.data(), huge.data(), finalOut.data(), middle.data(), w, 50.0f, h, 3, nullptr);
    EXPECT_EQ(finalOut, original);

    // e = 1 halves towards the source in every pass. A 4 x 2 plane, one level: pass 1 gives
    // row 0 = 0, .5, .25, 0; pass 2 .15625, .3125, .125, 0; pass 4 (from the zero row below)
    // .15625, .15625, .0625, 0; pass 6 .078125, .078125, .03125, 0; pass 8 .078125,
    // .0390625, .015625, 0. The bottom row is never a target.
    std::vector<float> rows = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<EdgeValue> zero(8);
    std::vector<float> out(8), mid(8);
    smoothLumLevels(rows.data(), zero.data(), zero.data(), out.data(), mid.data(), 4, 50.0f, 2, 1, nullptr);
    const float expected[8] = {0.078125f, 0.0390625f, 0.015625f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[size_t(i)], expected[i]) << i;
}

TEST(DenoiseSmoothing, LevelsKeptAsFineMiddleAndFinal)
{
    const int w = 10, h = 8;
    const std::vector<float> input = randomValues(size_t(w * h), 0.0f, 1.0f, 5);
    const std::vector<EdgeValue> axis = randomField(size_t(w * h), 6);
    const std::vector<EdgeValue> diagonal = randomField(size_t(w * h), 7);
    auto run = [&](int levels, std::vector<float>& fine, std::vector<float>& finalOut, std::vector<float>& middle) {
        fine = input;
        finalOut.assign(input.size(), 0.0f);
        middle.assign(input.size(), 0.0f);
        smoothLumLevels(fine.data(), axis.data(), diagonal.data(), finalOut.data(), middle.data(), w, 95.0f, h, levels,
                        nullptr);
    };
    std::vector<float> fine1, final1, middle1;
    run(1, fine1, final1, middle1);
    EXPECT_EQ(fine1, final1);
    EXPECT_EQ(middle1, final1);
    EXPECT_NE(final1, input);

    std::vector<float> fine6, final6, middle6, fine4, final4, middle4;
    run(6, fine6, final6, middle6);
    run(4, fine4, final4, middle4);
    EXPECT_EQ(fine6, final1);
    EXPECT_EQ(middle6, final4); // levels / 2 = 3: after the fourth level
    EXPECT_NE(final6, final4);
}

TEST(DenoiseSmoothing, OnePixelHighImageIsUnchanged)
{
    std::vector<float> yuv = randomValues(15, 0.0f, 1.0f, 8);
    const std::vector<float> original = yuv;
    std::vector<EdgeValue> zero(5);
    smoothColorInPlace(zero.data(), zero.data(), yuv.data(), 5, 1.0f, 1, 6, nullptr);
    EXPECT_EQ(yuv, original);
}

TEST(DenoiseSmoothing, InPlaceColourFormMatchesTheReference)
{
    // Random image and fields at an odd size: the backward passes reach the last column
    // and row of weights that the forward passes never read.
    const int w = 158, h = 101;
    const size_t n = size_t(w) * h;
    const std::vector<float> image = randomValues(3 * n, 0.0f, 1.0f, 11);
    const std::vector<EdgeValue> axis = randomField(n, 12);
    const std::vector<EdgeValue> diagonal = randomField(n, 13);
    std::vector<float> reference = image, middle(3 * n), fast = image;
    smoothColorLevels(reference.data(), axis.data(), diagonal.data(), reference.data(), middle.data(), w, 0.20531343f,
                      h, 6);
    smoothColorInPlace(axis.data(), diagonal.data(), fast.data(), w, 0.20531343f, h, 6, nullptr);
    float worst = 0.0f;
    for (size_t i = 0; i < 3 * n; ++i)
        worst = std::max(worst, std::fabs(reference[i] - fast[i]));
    EXPECT_EQ(worst, 0.0f);
}

TEST(DenoiseRecombine, StrengthZeroKeepsSourceAndConstantsBrightenSlightly)
{
    const int w = 7, h = 6;
    const size_t n = size_t(w) * h;
    std::vector<EdgeValue> axis = randomField(n, 21);
    const std::vector<float> source = randomValues(3 * n, 0.0f, 1.0f, 22);
    const std::vector<float> levels = randomValues(n, 0.0f, 1.0f, 23);
    std::vector<float> work(3 * n, -1.0f);
    recombineLumLevels(axis.data(), source.data(), work.data(), levels.data(), levels.data(), levels.data(), 101.0f,
                       0.0f, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            const bool inside = x >= 2 && x <= w - 3 && y >= 2 && y <= h - 3;
            EXPECT_EQ(work[3 * i], inside ? source[3 * i] : -1.0f) << x << "," << y;
        }

    const float c = 0.5f, beta = 0.6f, a = 41.0f;
    const std::vector<float> flatSource(3 * n, c), flat(n, c);
    recombineLumLevels(axis.data(), flatSource.data(), work.data(), flat.data(), flat.data(), flat.data(), a, 60.0f, w,
                       h);
    EXPECT_NEAR(work[3 * (2 * w + 2)], c + 0.34f * beta * a / 1000.0f * c, 1e-6f);
}

TEST(DenoiseRecombine, LostContrastOnAGradientRestoresTheFineLevel)
{
    const int w = 5, h = 5;
    const size_t n = 25;
    std::vector<EdgeValue> axis(n, EdgeValue{1.0f, 1.0f}); // gradient weight 1
    std::vector<float> source(3 * n, 0.0f);
    source[3 * 12] = 1.0f; // one bright pixel on black
    const std::vector<float> finalLevel(n, 0.3f), middle(n, 0.3f);
    std::vector<float> fine(n, 0.3f);
    fine[12] = 0.9f;
    std::vector<float> work(3 * n, 0.0f);
    recombineLumLevels(axis.data(), source.data(), work.data(), finalLevel.data(), middle.data(), fine.data(), 1.0f,
                       100.0f, w, h);
    EXPECT_NEAR(work[3 * 12], 0.66f * 0.9f + 0.34f * (1.001f * 0.3f), 1e-6f);
}

TEST(HalfResolution, ReduceKeepsConstantsAndRefusesTooSmallSources)
{
    auto source = floatRgb(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            for (int k = 0; k < 3; ++k)
                pixel(*source, x, y)[k] = 0.25f * float(k + 1);
    auto half = floatRgb(3, 3);
    reduceByTwo(*source, *half);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(pixel(*half, x, y)[k], 0.25f * float(k + 1));

    auto five = floatRgb(5, 5);
    auto untouched = floatRgb(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            pixel(*untouched, x, y)[0] = -7.0f;
    reduceByTwo(*five, *untouched);
    EXPECT_EQ(pixel(*untouched, 1, 1)[0], -7.0f);
}

TEST(HalfResolution, ReduceReplicatesTheCentreAtTheTopLeft)
{
    auto source = floatRgb(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                pixel(*source, x, y)[k] = float(y * 4 + x);
    auto half = floatRgb(2, 2);
    reduceByTwo(*source, *half);
    // Centre 0: neighbours above take row 0, left take column 0.
    const float expected = 0.25f * 0 + 0.125f * (0 + 1 + 0 + 4) + 0.0625f * (0 + 1 + 4 + 5);
    EXPECT_FLOAT_EQ(pixel(*half, 0, 0)[0], expected);
    // Centre (2, 2) = 10, an interior pixel.
    const float interior = 0.25f * 10 + 0.125f * (9 + 11 + 6 + 14) + 0.0625f * (5 + 7 + 13 + 15);
    EXPECT_FLOAT_EQ(pixel(*half, 1, 1)[1], interior);
}

TEST(HalfResolution, EnlargeInterpolatesAndRepeatsTheLastRowAndColumn)
{
    auto source = floatRgb(2, 2);
    const float values[2][2] = {{0.0f, 1.0f}, {2.0f, 4.0f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k)
                pixel(*source, x, y)[k] = values[y][x];
    auto big = floatRgb(5, 5);
    enlargeByFactor(*source, *big, 2);
    struct Case
    {
        int x, y;
        float v;
    };
    const Case cases[] = {{0, 0, 0.0f}, {2, 0, 1.0f}, {1, 0, 0.5f}, {0, 1, 1.0f}, {1, 1, 1.75f},
                          {2, 2, 4.0f}, {4, 4, 4.0f}, {3, 0, 1.0f}, {0, 3, 2.0f}, {1, 4, 3.0f}};
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(pixel(*big, c.x, c.y)[k], c.v) << c.x << "," << c.y;
}
