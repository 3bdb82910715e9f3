#include "GenFilter/filters/BasicToneSetup.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "GenFilter/filters/BasicToneTables.h"

namespace {

MediaParams paramsWith(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    MediaParams p;
    for (const auto& v : values) {
        const char* k = v.first;
        p.setValue(int((uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16)
                       | (uint32_t(uint8_t(k[2])) << 8) | uint32_t(uint8_t(k[3]))),
                   v.second);
    }
    return p;
}

bool allOnes(const std::vector<float>& t)
{
    return std::all_of(t.begin(), t.end(), [](float v) { return v == 1.0f; });
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST(BasicToneSetup, EncodingCurveWorkedValues)
{
    struct Case
    {
        float x, e, tolerance;
    };
    const Case cases[] = {{0.18f, 0.392f, 1e-3f},      {0.5f, 0.812f, 1e-3f}, {1.0f, 1.0f, 1e-3f},
                          {0.196078f, 0.4196f, 1e-3f}, {-0.5f, 0.0f, 0.0f},   {3.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(toneEncodingCurve(c.x), c.e, c.tolerance) << c.x;
    // The two pieces meet.
    EXPECT_NEAR(toneEncodingCurve(0.1960779f), toneEncodingCurve(0.1960781f), 1e-5f);
}

TEST(BasicToneSetup, AmountsByEngineAndLimit)
{
    const DngInfoRecord none;
    struct Case
    {
        const char* what;
        MediaParams params;
        float highlights, shadows, contrast;
    };
    const Case cases[] = {
        {"opening limited", paramsWith({{"DPve", 1}, {"CFcs", 100}, {"CFch", -100}, {"CFbc", -50}}), -60.0f, 60.0f,
         -30.0f},
        {"engine 2 ignores the earlier keys", paramsWith({{"DPve", 2}, {"CFcs", 40}, {"CFch", 30}, {"DPhb", 20}}),
         20.0f, 0.0f, 0.0f},
        {"engine 2 drops positive shadows and negative highlights",
         paramsWith({{"DPve", 2}, {"DPsb", 30}, {"DPhb", -30}}), 0.0f, 0.0f, 0.0f},
        {"engine 0 with earlier keys", paramsWith({{"CFch", -20}, {"DPhb", 50}, {"DPsb", -50}}), -20.0f, 0.0f, 0.0f},
        {"engine 0 without them", paramsWith({{"DPhb", 50}, {"DPsb", -50}}), 50.0f, -50.0f, 0.0f},
        // 30 x 3 + 50 + 50 = 190 closes too far: the positive moves shrink by 150 / 190.
        {"closing limited", paramsWith({{"DPve", 1}, {"CFex", 3.0}, {"CFch", 50}, {"CFbc", 50}, {"CFcs", -10}}),
         50.0f * 150.0f / 200.0f, -10.0f * 150.0f / 200.0f, 50.0f * 150.0f / 200.0f},
    };
    for (const Case& c : cases) {
        const BasicToneAmounts a = basicToneAmounts(c.params, none, false);
        EXPECT_NEAR(a.highlights, c.highlights, 1e-4f) << c.what;
        EXPECT_NEAR(a.shadows, c.shadows, 1e-4f) << c.what;
        EXPECT_NEAR(a.contrast, c.contrast, 1e-4f) << c.what;
    }
}

TEST(BasicToneSetup, BasicOffKeepsTheRecordsNeutrals)
{
    DngInfoRecord record;
    record.setNeutralExposure(0.5);
    record.setNeutralContrast(10.0);
    record.setNeutralSaturation(20.0);
    const MediaParams p = paramsWith({{"BScn", false}, {"CFex", 2.0}, {"CFbw", 30}, {"BAsa", 50}, {"CFvb", 40}});
    const BasicToneAmounts raw = basicToneAmounts(p, record, true);
    EXPECT_FLOAT_EQ(raw.exposure, 0.5f);
    EXPECT_FLOAT_EQ(raw.contrast, 10.0f);
    EXPECT_FLOAT_EQ(raw.saturation, 1.2f);
    EXPECT_EQ(raw.whites, 0.0f);
    EXPECT_EQ(raw.vibrance, 0.0f);
    // A rendered image takes no neutral saturation.
    EXPECT_FLOAT_EQ(basicToneAmounts(p, record, false).saturation, 1.0f);

    const BasicToneAmounts on = basicToneAmounts(paramsWith({{"CFex", 2.0}, {"BAsa", 50}}), record, true);
    EXPECT_FLOAT_EQ(on.exposure, 2.5f);
    EXPECT_FLOAT_EQ(on.saturation, 1.2f * 1.5f);
}

TEST(BasicToneSetup, DefaultsLeaveTheGainTablesAlone)
{
    BasicToneTables tone;
    float percentiles[5];
    const BasicToneAmounts a
        = setUpBasicTone(MediaParams(), DngInfoRecord(), nullptr, kIdentity, tone, percentiles, false);
    EXPECT_EQ(a.rolloffWhitePoint, 1.0f);
    EXPECT_TRUE(allOnes(tone.curveOutputA));
    EXPECT_TRUE(allOnes(tone.curveOutputB));
    EXPECT_EQ(tone.saturationFactor, 1.0f);
    const float expected[5] = {0.0f, 1.0f, 0.5f, 0.3f, 0.7f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(percentiles[i], expected[i]);

    // An exposure changes them.
    setUpBasicTone(paramsWith({{"CFex", 1.0}}), DngInfoRecord(), nullptr, kIdentity, tone, percentiles, false);
    EXPECT_FALSE(allOnes(tone.curveOutputA));
}

TEST(BasicToneSetup, RolloffFollowsHeadroomAndHighestLevel)
{
    // Luminance levels spread up to 1.5 (bin 49152).
    GlobalStatistics stats;
    int* luminance = stats.histogram.data() + 3 * GlobalStatistics::kHistogramBins;
    for (int i = 0; i <= 49152; i += 64)
        luminance[i] = 10;
    stats.sampleCount = 0;
    for (int i = 0; i < GlobalStatistics::kHistogramBins; ++i)
        stats.sampleCount += luminance[i];

    struct Case
    {
        float rowSum, whitePoint;
    };
    // P = 1 for a matrix without headroom, else min(L, g, 2).
    const Case cases[] = {{1.0f, 1.0f}, {1.25f, 1.25f}, {1.8f, 1.5f}};
    for (const Case& c : cases) {
        const float m[9] = {c.rowSum, 0, 0, 0, 1, 0, 0, 0, 1};
        BasicToneTables tone;
        float percentiles[5];
        const BasicToneAmounts a = setUpBasicTone(MediaParams(), DngInfoRecord(), &stats, m, tone, percentiles, false);
        EXPECT_FLOAT_EQ(a.rolloffWhitePoint, c.whitePoint) << c.rowSum;
        if (c.whitePoint > 1.0f)
            EXPECT_LE(percentiles[1], 1.0f) << c.rowSum; // rolled off into range
        else
            EXPECT_GT(percentiles[1], 1.4f) << c.rowSum; // no rolloff: the level stands
    }
}

TEST(BasicToneSetup, CompressHighlights)
{
    float r[3] = {-0.5f, 0.5f, 1.5f}, g[3] = {0.25f, NAN, 2.0f}, b[3] = {1.0f, 0.0f, 0.75f};
    compressHighlights(r, g, b, 3, {}, 1.0f);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[2], 1.0f);
    EXPECT_EQ(g[1], 0.0f);
    EXPECT_EQ(g[2], 1.0f);

    // A ramp table over 0..2 halves every level.
    std::vector<float> ramp(65536);
    for (int i = 0; i < 65536; ++i)
        ramp[size_t(i)] = float(i) / 65535.0f;
    float x[2] = {1.0f, 3.0f}, y[2] = {0.5f, -1.0f}, z[2] = {0.25f, 0.0f};
    compressHighlights(x, y, z, 2, ramp, 2.0f);
    EXPECT_NEAR(x[0], 0.5f, 1e-6f);
    EXPECT_NEAR(y[0], 0.25f, 1e-6f);
    EXPECT_EQ(x[1], 1.0f);
    EXPECT_EQ(y[1], 0.0f);
    // A table of another size changes nothing.
    float u = 1.5f, v = 1.5f, w = 1.5f;
    compressHighlights(&u, &v, &w, 1, std::vector<float>(10), 2.0f);
    EXPECT_EQ(u, 1.5f);
}
