#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "GenFilter/filters/ToneGainKernels.h"
#include "kslib/RandomGenerator.h"

namespace {

// A gain-table pair filled with 1. n = 101 puts the worked inputs (0.05, 0.1, 0.3 ...) on
// the grid, so curve values are read without interpolation.
struct Tables
{
    explicit Tables(int size = 101) : n(size), lower(size_t(size), 1.0f), upper(size_t(size), 1.0f) {}
    // The mapping of one input on the grid: v * gain.
    float at(float v) const
    {
        if (v <= 1.0f)
            return v * lower[size_t(std::lround(v * float(n - 1)))];
        return v * upper[size_t(std::lround((v - 1.0f) * float(n - 1)))];
    }
    int n;
    std::vector<float> lower, upper;
};

struct Rgb
{
    float r, g, b;
};

Rgb apply(const Tables& t, Rgb in)
{
    Rgb out{};
    ToneGainKernels::applyToneGainTables(&in.r, &in.g, &in.b, &out.r, &out.g, &out.b, 1, t.lower.data(), t.upper.data(),
                                         t.n);
    return out;
}

} // namespace

TEST(ToneGainApplication, HueRuleAndHighlightRecovery)
{
    const Tables t(65536);
    const Rgb o = apply(t, {1.5f, 0.5f, 0.2f});
    EXPECT_FLOAT_EQ(o.r, 1.0f);
    EXPECT_NEAR(o.g, 0.684932f, 1e-6);
    EXPECT_NEAR(o.b, 0.590411f, 1e-6);

    // A grey above 1 lands exactly on 1 (L = 1, f = 0).
    const Rgb grey = apply(t, {1.5f, 1.5f, 1.5f});
    EXPECT_EQ(grey.r, 1.0f);
    EXPECT_EQ(grey.g, 1.0f);
    EXPECT_EQ(grey.b, 1.0f);
}

TEST(ToneGainApplication, MedianChannelKeepsItsRelativePosition)
{
    // A bent table: 0.8 -> 0.96, 0.1 -> 0.11, while 0.4 alone would give 0.56.
    Tables t(3);
    t.lower = {1.0f, 1.5f, 1.0f};
    const float hi = 0.96f, lo = 0.11f, mid = (hi - lo) * (0.3f / 0.7f) + lo;
    const float in[3] = {0.8f, 0.4f, 0.1f};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        const Rgb o = apply(t, {in[order[0]], in[order[1]], in[order[2]]});
        const float out[3] = {o.r, o.g, o.b};
        const float expected[3] = {hi, mid, lo};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], expected[order[c]], 1e-6) << "order " << order[0] << order[1] << order[2];
    }
    // Two equal inputs: the recomputed channel equals its table output.
    const Rgb tie = apply(t, {0.4f, 0.4f, 0.1f});
    EXPECT_NEAR(tie.r, 0.56f, 1e-6);
    EXPECT_NEAR(tie.g, 0.56f, 1e-6);
}

TEST(ToneGainApplication, InputSanitisingAndTableEnds)
{
    Tables t(65536);
    t.lower.back() = 0.7f;
    t.upper[0] = t.upper[1] = 0.3f;
    t.upper.back() = 0.4f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Rgb in, out;
    };
    const Case cases[] = {
        {{inf, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}}, // +inf is 0, not 2
        {{-inf, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}}, {{nan, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}},
        {{2.5f, 2.5f, 2.5f}, {0.8f, 0.8f, 0.8f}}, // 2 through the last upper entry
        {{1.0f, 1.0f, 1.0f}, {0.7f, 0.7f, 0.7f}}, // 1 through the last lower entry
    };
    for (const Case& c : cases) {
        const Rgb o = apply(t, c.in);
        EXPECT_NEAR(o.r, c.out.r, 1e-6);
        EXPECT_NEAR(o.g, c.out.g, 1e-6);
        EXPECT_NEAR(o.b, c.out.b, 1e-6);
    }
    const float justAbove = std::nextafter(1.0f, 2.0f);
    EXPECT_NEAR(apply(t, {justAbove, justAbove, justAbove}).g, 0.3f, 1e-5);
}

TEST(ToneGainApplication, LookupGainGrid)
{
    const float table[5] = {10, 20, 30, 40, 50};
    EXPECT_EQ(lookupGain(table, 5, 0.25f), 20.0f);
    EXPECT_NEAR(lookupGain(table, 5, 0.3f), 20.0f * 0.8f + 30.0f * 0.2f, 1e-4);
    EXPECT_EQ(lookupGain(table, 5, std::numeric_limits<float>::quiet_NaN()), 10.0f);
    EXPECT_EQ(lookupGain(table, 5, -3.0f), 10.0f);
    EXPECT_EQ(lookupGain(table, 5, 7.0f), 50.0f);
}

TEST(ToneGainApplication, OutputsStayInRangeForWildTables)
{
    RandomGenerator random(12345);
    Tables t(17);
    for (int i = 0; i < t.n; ++i) {
        t.lower[size_t(i)] = random.nextFloatInRange(-2.0f, 5.0f);
        t.upper[size_t(i)] = random.nextFloatInRange(-2.0f, 5.0f);
    }
    for (int i = 0; i < 2000; ++i) {
        const Rgb o = apply(t,
                            {random.nextFloatInRange(-1.0f, 3.0f), random.nextFloatInRange(-1.0f, 3.0f),
                             random.nextFloatInRange(-1.0f, 3.0f)});
        for (float v : {o.r, o.g, o.b}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

TEST(ToneGainApplication, ZeroCountWritesNothing)
{
    const Tables t;
    float v = 5.0f;
    ToneGainKernels::applyToneGainTables(&v, &v, &v, &v, &v, &v, 0, t.lower.data(), t.upper.data(), t.n);
    EXPECT_EQ(v, 5.0f);
}

TEST(EvCurves, WorkedValues)
{
    enum Form
    {
        Linear,
        Standard
    };
    struct Case
    {
        Form form;
        float ev, x, y;
    };
    const Case cases[] = {
        {Linear, 1.0f, 0.1f, 0.183144f},    {Linear, 1.0f, 0.5f, 0.735745f},    {Linear, 1.0f, 1.0f, 1.0f},
        {Standard, 1.0f, 0.1f, 0.266201f},  {Standard, 1.0f, 0.5f, 0.754526f},  {Standard, 1.0f, 1.0f, 1.0f},
        {Linear, 2.5f, 0.5f, 0.974675f},    {Standard, 2.5f, 0.5f, 0.956595f},  {Linear, -1.0f, 0.3f, 0.151094f},
        {Linear, -1.0f, 0.6f, 0.334992f},   {Linear, -1.0f, 1.0f, 0.95f},       {Linear, -1.0f, 2.0f, 4.72528f},
        {Standard, -1.0f, 0.3f, 0.122429f}, {Standard, -1.0f, 0.6f, 0.323368f}, {Standard, -1.0f, 1.0f, 0.95f},
        {Linear, -1.5f, 1.0f, 0.9025f},     {Standard, -1.5f, 1.0f, 0.74575f},  {Linear, -3.0f, 1.0f, 0.285f},
        {Standard, -3.0f, 1.0f, 0.247f},    {Standard, -3.0f, 0.3f, 0.016613f}, {Linear, -5.0f, 1.0f, 0.0608f},
        {Linear, -7.0f, 1.0f, 0.0608f}, // ev <= -5 uses the last rows
    };
    for (const Case& c : cases) {
        Tables t;
        if (c.form == Linear)
            ToneGainKernels::multiplyEvGainLinear(t.lower.data(), t.upper.data(), t.n, c.ev, 1.0f, 1.0f);
        else
            ToneGainKernels::multiplyEvGainStandard(t.lower.data(), t.upper.data(), t.n, c.ev, 1.0f, 1.0f);
        EXPECT_NEAR(t.at(c.x), c.y, 2e-6 * std::max(1.0f, c.y))
            << (c.form == Linear ? "linear" : "standard") << " ev " << c.ev << " x " << c.x;
        if (c.ev > 0)
            EXPECT_TRUE(std::all_of(t.upper.begin(), t.upper.end(), [](float g) { return g == 1.0f; }));
        else
            EXPECT_EQ(t.lower[0], 0.0f);
    }
}

TEST(EvCurves, NegativeSlopeAtOneOnFullTables)
{
    Tables t(65536);
    ToneGainKernels::multiplyEvGainLinear(t.lower.data(), t.upper.data(), t.n, -1.0f, 1.0f, 1.0f);
    // Above 1 the curve continues with its slope at 1, S1 = 3.77528.
    EXPECT_NEAR(t.at(2.0f) - t.at(1.0f), 3.77528f, 1e-5);
}

TEST(EvCurves, NotANumberLeavesTheTables)
{
    Tables t;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ToneGainKernels::multiplyEvGainLinear(t.lower.data(), t.upper.data(), t.n, nan, 1.0f, 1.0f);
    ToneGainKernels::multiplyEvGainStandard(t.lower.data(), t.upper.data(), t.n, nan, 1.0f, 1.0f);
    EXPECT_TRUE(std::all_of(t.lower.begin(), t.lower.end(), [](float g) { return g == 1.0f; }));
    EXPECT_TRUE(std::all_of(t.upper.begin(), t.upper.end(), [](float g) { return g == 1.0f; }));
}

namespace {

// The curve C itself: amount +-100 blends nothing of the identity.
Tables highlights(float amount, float bright = 0.98f, float mid = 0.5f, float upper = 0.7f)
{
    Tables t;
    ToneGainKernels::multiplyHighlights(t.lower.data(), t.upper.data(), t.n, amount, bright, mid, upper);
    return t;
}

Tables shadows(float amount, float shadow = 0.3f, float mid = 0.5f, float upper = 0.7f)
{
    Tables t;
    ToneGainKernels::multiplyShadows(t.lower.data(), t.upper.data(), t.n, amount, shadow, mid, upper);
    return t;
}

} // namespace

TEST(HighlightShadowCurves, WorkedValues)
{
    struct Case
    {
        const char* name;
        Tables t;
        float x, c;
    };
    const Case cases[] = {
        {"highlights+", highlights(100), 0.25f, 0.275f},
        {"highlights+", highlights(100), 0.6f, 0.67f},
        {"highlights+", highlights(100), 0.7f, 0.79f},
        {"highlights+", highlights(100), 0.85f, 0.914143f},
        {"highlights+", highlights(100), 1.0f, 1.0f},
        {"highlights+ 50", highlights(50), 0.6f, 0.635f},
        {"highlights-", highlights(-100), 0.25f, 0.159359f},
        {"highlights-", highlights(-100), 0.9f, 0.704827f},
        {"highlights-", highlights(-100), 1.0f, 0.8463f},
        {"highlights-", highlights(-100), 2.0f, 3.909134f},
        {"shadows+", shadows(100), 0.05f, 0.258576f},
        {"shadows+", shadows(100), 0.3f, 0.5f},
        {"shadows+", shadows(100), 0.6f, 0.714286f},
        {"shadows+", shadows(100), 1.0f, 1.0f},
        {"shadows+ narrow", shadows(100, 0.3f, 0.4f, 0.5f), 0.3f, 0.37f},
        {"shadows-", shadows(-100), 0.05f, 0.022562f},
        {"shadows-", shadows(-100), 0.3f, 0.200778f},
        {"shadows-", shadows(-100), 0.6f, 0.531852f},
        {"shadows-", shadows(-100), 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.t.at(c.x), c.c, 2e-6 * std::max(1.0f, c.c)) << c.name << " at " << c.x;
}

TEST(HighlightShadowCurves, TablesEachCurveLeavesAlone)
{
    auto ones = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float g) { return g == 1.0f; });
    };
    EXPECT_TRUE(ones(highlights(60).upper));
    EXPECT_FALSE(ones(highlights(-60).upper));
    EXPECT_TRUE(ones(shadows(60).upper));
    EXPECT_TRUE(ones(shadows(-60).upper));
    EXPECT_EQ(highlights(-100).lower[0], 1.0f);
    EXPECT_EQ(shadows(-100).lower[0], 1.0f);
}

TEST(HighlightShadowCurves, TopPieceWithLevelsAtOneStaysFinite)
{
    const Tables t = highlights(-100, 1.0f, 0.5f, 1.0f);
    for (float g : t.upper)
        EXPECT_TRUE(std::isfinite(g));
}

// Pulling highlights down must never map a brighter input below a darker one. Levels as the
// stage measures them: a mostly bright picture (its middle piece ends above the knee, and the
// top piece used to fall by 0.16 down to it and on steeply above 1), also partly blended; a
// dark picture whose end slope is just below 0; one with widely spread upper tones whose
// blended mapping fell gently over the top fifth; and the worked levels, which rise anyway.
TEST(HighlightShadowCurves, NegativeHighlightsNeverFall)
{
    struct Case
    {
        float amount, bright, mid, upper;
    };
    const Case cases[] = {
        {-100, 1.0f, 0.9f, 0.95f},
        {-75, 1.0f, 0.9f, 0.95f},
        {-30, 1.0f, 0.9f, 0.95f},
        {-100, 0.5916138f, 0.1723022f, 0.3119507f},
        {-62, 0.796472f, 0.224122f, 0.600325f},
        {-100, 0.98f, 0.5f, 0.7f},
    };
    for (const Case& c : cases) {
        Tables t(65536);
        ToneGainKernels::multiplyHighlights(t.lower.data(), t.upper.data(), t.n, c.amount, c.bright, c.mid, c.upper);
        // The mapping over 0..2, lower table then upper, against the highest value reached so
        // far, so that a long gentle fall counts as much as a step.
        float highest = 0.0f, deepestFall = 0.0f;
        for (int i = 1; i < 2 * t.n; ++i) {
            const float v = i < t.n ? float(i) / float(t.n - 1) : 1.0f + float(i - t.n) / float(t.n - 1);
            const float mapped = i < t.n ? v * t.lower[size_t(i)] : v * t.upper[size_t(i - t.n)];
            deepestFall = std::max(deepestFall, highest - mapped);
            highest = std::max(highest, mapped);
        }
        EXPECT_LE(deepestFall, 1e-6f) << "amount " << c.amount << ", levels " << c.bright << " " << c.mid << " "
                                      << c.upper;
    }
}

TEST(ContrastCurve, WorkedValues)
{
    struct Case
    {
        float amount, pivot, x, c;
    };
    const Case cases[] = {
        {100, 0.18f, 0.05f, 0.021111f}, {100, 0.18f, 0.1f, 0.064444f},   {100, 0.18f, 0.18f, 0.18f},
        {100, 0.18f, 0.5f, 0.663415f},  {100, 0.18f, 0.9f, 0.981424f},   {100, 0.18f, 1.5f, 1.0f},
        {100, 0.18f, 2.0f, 1.0f},       {100, 0.5f, 0.1f, 0.036f},       {100, 0.5f, 0.5f, 0.5f},
        {100, 0.5f, 0.75f, 0.856413f},  {-100, 0.18f, 0.05f, 0.076904f}, {-100, 0.18f, 0.5f, 0.411859f},
        {-100, 0.18f, 1.0f, 1.0f},      {-100, 0.18f, 1.5f, 1.676405f},  {-100, 0.18f, 2.0f, 2.314266f},
        {-100, 0.5f, 0.1f, 0.166649f},  {-100, 0.5f, 0.75f, 0.692356f},  {-100, 0.5f, 2.0f, 2.324052f},
    };
    for (const Case& c : cases) {
        Tables t;
        t.lower[0] = 0.5f;
        ToneGainKernels::multiplyContrast(t.lower.data(), t.upper.data(), t.n, c.amount, c.pivot);
        EXPECT_NEAR(t.at(c.x), c.c, 2e-6 * std::max(1.0f, c.c)) << c.amount << " pivot " << c.pivot << " x " << c.x;
        EXPECT_EQ(t.lower[0], 0.5f);
    }
    // Amount 50 mixes the curve half and half with the identity.
    Tables half;
    ToneGainKernels::multiplyContrast(half.lower.data(), half.upper.data(), half.n, 50, 0.18f);
    EXPECT_NEAR(half.at(0.5f), (0.5f + 0.663415f) * 0.5f, 2e-6);
    EXPECT_NEAR(half.at(1.5f), (1.5f + 1.0f) * 0.5f, 2e-6);
}

TEST(WhitesBlacksRemap, WorkedValues)
{
    struct Case
    {
        float whites, blacks, v, f;
    };
    const Case cases[] = {
        {50, 0, 0.1f, 0.111546f}, {50, 0, 0.5f, 0.765761f},     {50, 0, 0.7f, 0.987083f},     {50, 0, 0.8f, 1.0f},
        {50, 0, 1.5f, 1.0f},      {-50, 0, 0.2f, 0.2f},         {-50, 0, 0.5f, 0.411961f},    {-50, 0, 0.8f, 0.660654f},
        {-50, 0, 1.0f, 1.0f},     {-50, 0, 1.5f, 1.0f},         {0, 50, 0.01f, 0.020448f},    {0, 50, 0.1f, 0.122583f},
        {0, 50, 0.5f, 0.5f},      {0, -50, 0.01f, 0.0f},        {0, -50, 0.1f, 0.067677f},    {0, -50, 0.5f, 0.483204f},
        {100, -100, 0.05f, 0.0f}, {100, -100, 0.1f, 0.042393f}, {100, -100, 0.2f, 0.417892f}, {100, -100, 0.5f, 1.0f},
        {0, 0, 0.3f, 0.3f},       {0, 0, 1.0f, 1.0f},           {0, 0, 1.7f, 1.0f},
    };
    for (const Case& c : cases) {
        Tables t;
        t.lower[0] = 0.25f;
        ToneGainKernels::remapWhitesBlacks(t.lower.data(), t.upper.data(), t.n, c.whites, c.blacks, 0.02f, 0.9f);
        EXPECT_NEAR(t.at(c.v), c.f, 2e-6) << "whites " << c.whites << " blacks " << c.blacks << " v " << c.v;
        EXPECT_EQ(t.lower[0], 1.0f);
    }
}
