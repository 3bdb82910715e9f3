#include "GenFilter/filters/BasicDetailCurves.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/dng/Dng1dFunction.h"

using namespace BasicDetailCurves;

namespace {

Lut1D squareTable()
{
    Lut1D t;
    t.init([](float x) { return x * x; }, 0.0f, 1.0f, 4097);
    return t;
}

Lut1D identityTable(int n = 4097)
{
    Lut1D t;
    t.init([](float x) { return x; }, 0.0f, 1.0f, n);
    return t;
}

} // namespace

TEST(BasicDetailCurves, RgbToneKeepsTheMiddleInPlace)
{
    // (0.8, 0.4, 0.2) through x^2: ends 0.64 and 0.04, the middle at a third of the way.
    const Lut1D square = squareTable();
    const float in[3] = {0.8f, 0.4f, 0.2f}, out[3] = {0.64f, 0.24f, 0.04f};
    int order[3] = {0, 1, 2};
    do {
        float r, g, b;
        ApplyRgbTone(square, in[order[0]], in[order[1]], in[order[2]], r, g, b);
        EXPECT_NEAR(r, out[order[0]], 1e-5f);
        EXPECT_NEAR(g, out[order[1]], 1e-5f);
        EXPECT_NEAR(b, out[order[2]], 1e-5f);
    } while (std::next_permutation(order, order + 3));

    // Equal pairs and grey take the table at the ends.
    float r, g, b;
    ApplyRgbTone(square, 0.5f, 0.5f, 0.5f, r, g, b);
    EXPECT_NEAR(r, 0.25f, 1e-6f);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    ApplyRgbTone(square, 0.6f, 0.3f, 0.3f, r, g, b);
    EXPECT_NEAR(g, 0.09f, 1e-5f);
    EXPECT_EQ(b, g);

    // Negative and NaN components enter as 0.
    ApplyRgbTone(square, -0.5f, NAN, 0.4f, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_NEAR(b, 0.16f, 1e-5f);

    // A doubling table doubles, also above the domain (end segments continue).
    Lut1D twice;
    twice.init([](float x) { return 2.0f * x; }, 0.0f, 1.0f, 4097);
    ApplyRgbTone(twice, 0.8f, 0.4f, 1.5f, r, g, b);
    EXPECT_NEAR(r, 1.6f, 1e-5f);
    EXPECT_NEAR(g, 0.8f, 1e-5f);
    EXPECT_NEAR(b, 3.0f, 1e-5f);
}

TEST(BasicDetailCurves, ToneCurveTablesChooseTheirCurve)
{
    Lut1D forward, inverse;
    BuildToneCurveLuts(true, {}, forward, inverse);
    EXPECT_EQ(forward.size(), 4097);
    for (float x : {0.0f, 0.1f, 0.37f, 1.0f}) {
        EXPECT_NEAR(forward.Lookup(x), x, 1e-6f);
        EXPECT_NEAR(inverse.Lookup(x), x, 1e-6f);
    }

    // A curve with a point outside 0..1 or not increasing falls back; without the identity
    // flag that is the default raw curve.
    const auto& standard = platform::dng::DngDefaultToneCurve::instance();
    const std::vector<std::vector<platform::dng::DngCurvePoint>> invalid
        = {{{0.0, 0.0}, {1.0, 1.2}}, {{0.0, 0.0}, {0.5, 0.5}, {0.5, 0.6}, {1.0, 1.0}}, {{0.0, 0.0}}};
    for (const auto& curve : invalid) {
        BuildToneCurveLuts(false, curve, forward, inverse);
        EXPECT_NEAR(forward.Lookup(0.25f), float(standard.evaluate(0.25)), 1e-6f);
        BuildToneCurveLuts(true, curve, forward, inverse);
        EXPECT_NEAR(forward.Lookup(0.25f), 0.25f, 1e-6f);
    }
    BuildToneCurveLuts(false, {}, forward, inverse);
    EXPECT_EQ(forward.values.front(), float(standard.evaluate(0.0)));
    EXPECT_EQ(forward.values.back(), float(standard.evaluate(1.0)));

    // A valid profile curve wins over both.
    BuildToneCurveLuts(true, {{0.0, 0.0}, {0.5, 0.7}, {1.0, 1.0}}, forward, inverse);
    EXPECT_NEAR(forward.Lookup(0.5f), 0.7f, 1e-5f);
    EXPECT_NEAR(inverse.Lookup(0.7f), 0.5f, 1e-3f);
}

TEST(BasicDetailCurves, ClippedChannelReconstruction)
{
    struct Case
    {
        float in[3], out[3];
    };
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const Case cases[] = {
        {{2.0f, 0.5f, 0.25f}, {2.0f, 1.0f, 0.5f}},    {{0.9f, 0.5f, 0.25f}, {0.9f, 0.5f, 0.25f}},
        {{1.5f, 1.5f, 0.5f}, {1.5f, 1.5f, 0.75f}},    {{0.5f, 0.25f, 2.0f}, {1.0f, 0.5f, 2.0f}},
        {{0.4f, 1.25f, 1.25f}, {0.5f, 1.25f, 1.25f}},
    };
    for (const Case& c : cases) {
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        reconstructClippedChannels(v, white);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(v[k], c.out[k]) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << k;
    }
}

TEST(BasicDetailCurves, BrightnessLevels)
{
    const float untouched = -7.0f;
    float levels[kLevelCount];

    // Half the values at 0.2, half at 0.6.
    uint64_t h[256] = {};
    h[0] = 50;
    h[255] = 50;
    ASSERT_TRUE(brightnessLevels(h, 0.2f, 0.6f, levels));
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(levels[j], 0.2f + 0.4f * 0.005f, 1e-6f) << j;
    for (int j = 8; j < kLevelCount; ++j) {
        EXPECT_GE(levels[j], 0.6f - 0.4f / 255.0f - 1e-6f) << j;
        EXPECT_LE(levels[j], 0.6f + 1e-6f) << j;
    }

    // A bin alone between two fractions: levels interpolate inside it and increase.
    uint64_t ramp[256] = {};
    for (int k = 0; k < 256; ++k)
        ramp[k] = 4;
    ASSERT_TRUE(brightnessLevels(ramp, 0.0f, 1.0f, levels));
    EXPECT_NEAR(levels[7], 0.5f, 0.01f);
    for (int j = 1; j < kLevelCount; ++j)
        EXPECT_GT(levels[j], levels[j - 1]) << j;

    // Nothing counted leaves the levels; a flat image puts every level at its one value.
    std::fill(levels, levels + kLevelCount, untouched);
    const uint64_t empty[256] = {};
    EXPECT_FALSE(brightnessLevels(empty, 0.0f, 1.0f, levels));
    EXPECT_EQ(levels[3], untouched);
    uint64_t flat[256] = {};
    flat[0] = 9;
    ASSERT_TRUE(brightnessLevels(flat, 0.4f, 0.4f, levels));
    for (float v : levels)
        EXPECT_EQ(v, 0.4f);
}

TEST(BasicDetailCurves, LuminanceCurveShapes)
{
    // k = 0: identity to the pivot, straight to (p995, 56370/65535 p995), then up to (hi, hi).
    const LuminanceCurve zero = buildLuminanceCurve(0.0f, 1.0f, 0.3f, 0.4f, 0.8f, 0, 0);
    EXPECT_FLOAT_EQ(zero.evaluate(0.2f), 0.2f);
    EXPECT_NEAR(zero.evaluate(0.8f), 56370.0f / 65535.0f * 0.8f, 1e-6f);
    EXPECT_NEAR(zero.evaluate(0.55f), 0.3f + (0.25f / 0.5f) * (56370.0f / 65535.0f * 0.8f - 0.3f), 1e-5f);
    EXPECT_NEAR(zero.evaluate(1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(zero.evaluate(1.5f), 1.5f); // outside: unchanged
    EXPECT_EQ(zero.evaluate(-0.1f), -0.1f);
    EXPECT_TRUE(zero.segments[1].isStraight);

    // Highlights > 0: the middle ends at (hi, hi), the last segment has no width.
    const LuminanceCurve lifted = buildLuminanceCurve(0.0f, 1.0f, 0.3f, 0.4f, 0.8f, 50, 0);
    EXPECT_FLOAT_EQ(lifted.segments[2].x, 1.0f);
    EXPECT_FLOAT_EQ(lifted.segments[2].y, 1.0f);
    EXPECT_FLOAT_EQ(lifted.segments[3].x, 1.0f);
    // Positive k lifts the middle above its chord, negative k pushes it below.
    const float chordMid = (lifted.segments[1].y + lifted.segments[2].y) / 2.0f;
    EXPECT_GT(lifted.evaluate((lifted.segments[1].x + 1.0f) / 2.0f), chordMid);
    const LuminanceCurve lowered = buildLuminanceCurve(0.0f, 1.0f, 0.3f, 0.4f, 0.8f, 0, -50);
    const float lowChord = (lowered.segments[1].y + lowered.segments[2].y) / 2.0f;
    EXPECT_LT(lowered.evaluate((lowered.segments[1].x + lowered.segments[2].x) / 2.0f), lowChord);
    // The pivot's height: (9385 k / 32768 + 1) x1.
    EXPECT_FLOAT_EQ(lifted.segments[1].y, (9385.0f * 0.5f / 32768.0f + 1.0f) * 0.3f);

    // A median above 0.5 moves the pivot to hi - mean.
    EXPECT_FLOAT_EQ(buildLuminanceCurve(0.0f, 1.0f, 0.3f, 0.6f, 0.8f, 0, 0).segments[1].x, 0.7f);

    // A bend of no width (x2 = x1) stays finite.
    const LuminanceCurve pinched = buildLuminanceCurve(0.0f, 1.0f, 0.5f, 0.4f, 0.5f, 0, 30);
    for (float v = 0.0f; v <= 1.0f; v += 0.05f)
        EXPECT_TRUE(std::isfinite(pinched.evaluate(v))) << v;
}

TEST(BasicDetailCurves, LuminanceTableOfAFlatImageIsTheIdentity)
{
    const Lut1D id = identityTable();
    Lut1D table;
    buildLuminanceTable(buildLuminanceCurve(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 40, 40), id, id, 0.5f, 0.5f, table);
    for (float x : {0.0f, 0.5f, 0.9f, 2.0f})
        EXPECT_NEAR(table.Lookup(x), x, 1e-6f);
    buildLuminanceTable(buildLuminanceCurve(0, 0, 0, 0, 0, 0, 0), id, id, NAN, NAN, table);
    EXPECT_NEAR(table.Lookup(0.3f), 0.3f, 1e-6f);
}

TEST(BasicDetailCurves, SoftClipValues)
{
    Lut1D table;
    // L = 2: c = 0.19999999 / 1.2.
    buildSoftClipTable(0.0f, 2.0f, 2.0f, table);
    EXPECT_EQ(table.size(), 4097);
    EXPECT_NEAR(table.Lookup(2.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(table.Lookup(0.8f), 0.775f, 1e-6f);
    EXPECT_NEAR(table.Lookup(0.5f), 0.5f, 1e-6f);
    EXPECT_GT(table.Lookup(2.5f), 1.0f); // beyond L still on the line

    // L <= 1: three samples, clamped.
    buildSoftClipTable(-0.5f, 1.5f, 0.9f, table);
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.values[0], 0.0f);
    EXPECT_EQ(table.values[1], 0.5f);
    EXPECT_EQ(table.values[2], 1.0f);

    // A flat image still gets a table.
    buildSoftClipTable(0.7f, 0.7f, 0.7f, table);
    EXPECT_NEAR(table.Lookup(0.7f), 0.7f, 1e-6f);
}
