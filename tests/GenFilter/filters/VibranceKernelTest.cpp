#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "GenFilter/filters/VibranceKernel.h"

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kFactors[3] = {0.3f, 0.4f, 0.6f};

const std::vector<float>& labTable()
{
    static const std::vector<float> table = makeLabFunctionTable();
    return table;
}

struct Lch
{
    float l, c, h;
};

Lch lchOf(float r, float g, float b)
{
    Lch v{};
    linearProPhotoToLch(r, g, b, labTable().data(), 65536, v.l, v.c, v.h);
    return v;
}

} // namespace

TEST(Vibrance, ChromaCurveWorkedValues)
{
    struct Case
    {
        float c, amount, activity, skin, expected, tolerance;
    };
    const Case cases[] = {
        {30, -1, 0, 1, 11.21f, 0.01f}, // p = 2.5
        {5, -1, 0, 1, 5, 0}, // below 10 kept
        {150, -1, 0, 1, 150, 0}, // above 140 kept
        {140, -1, 0, 1, 140, 1e-4f},
        {30, 1, 1, 1, 52.43f, 0.01f}, // e = 0.5
        {30, 1, 1, 0.6f, 41.40f, 0.01f}, // skin rule 3, e = 0.7
        {20, 1, 1, 1, 40, 1e-4f}, // g(20) for e = 0.5
        {6, 1, 1, 1, 6, 0},
        {110, 1, 1, 1, 110, 0},
        {30, 1, 0, 1, 30, 1e-4f}, // no activity: the identity
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vibranceChroma(c.c, c.amount, c.activity, c.skin), c.expected, c.tolerance)
            << "C " << c.c << " x " << c.amount;

    // The blend zones join the curve.
    const float g90 = vibranceChroma(90, 1, 1, 1);
    EXPECT_NEAR(vibranceChroma(6.001f, 1, 1, 1), 6.0f, 0.01f);
    EXPECT_NEAR(vibranceChroma(19.999f, 1, 1, 1), 40.0f, 0.01f);
    EXPECT_NEAR(vibranceChroma(90.001f, 1, 1, 1), g90, 0.01f);
    EXPECT_NEAR(vibranceChroma(109.999f, 1, 1, 1), 110.0f, 0.01f);
}

TEST(Vibrance, SkinToneRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float l, h, c;
        bool matches;
        float factor;
    };
    const Case cases[] = {
        {95, 1.0f, 12, true, 0.6f}, // rule 1 before rule 5
        {95, 1.0f, 20, true, 0.3f}, // rule 9 (rules 1 and 5 end below 18 and 15)
        {92, 1.0f, 12, true, 0.6f}, // "at least 92" is inclusive
        {50, 1.0f, 62, true, 0.6f}, // rule 3
        {50, 1.0f, 63, false, 0}, // bounds are strict
        {20, 1.0f, 30, true, 0.3f}, // L = 20 is in no rule of 3, 4, 7, 8; rule 13 starts at 20
        {10, 0.5f, 20, true, 0.6f}, // rule 4 (below 20)
        {50, 2.0f, 30, false, 0}, // hue outside every rule
        {50, 1.0f, 7, false, 0},    {nan, 1.0f, 30, false, 0}, {50, nan, 30, false, 0}, {50, 1.0f, nan, false, 0},
    };
    for (const Case& c : cases) {
        float factor = -1;
        EXPECT_EQ(skinToneProtection(kFactors, c.l, c.h, c.c, factor), c.matches) << c.l << " " << c.h << " " << c.c;
        EXPECT_EQ(factor, c.matches ? c.factor : -1.0f) << c.l << " " << c.h << " " << c.c;
    }
}

TEST(Vibrance, GreyPixelsAreLeftBitForBit)
{
    const float nz = -0.0f;
    float r[4] = {0, 1, 0.3f, nz}, g[4] = {0, 1, 0.3f, 0}, b[4] = {0, 1, 0.3f, 0};
    float r0[4], g0[4], b0[4];
    std::memcpy(r0, r, sizeof r);
    std::memcpy(g0, g, sizeof g);
    std::memcpy(b0, b, sizeof b);
    const float wild[9] = {3, -2, 1, 0, 5, 0, -1, 0, 2};
    applyVibrance(r, g, b, 4, labTable(), 1.0f, wild);
    EXPECT_EQ(std::memcmp(r, r0, sizeof r), 0);
    EXPECT_EQ(std::memcmp(g, g0, sizeof g), 0);
    EXPECT_EQ(std::memcmp(b, b0, sizeof b), 0);
    applyVibrance(r, g, b, 0, labTable(), 1.0f, wild); // n = 0 writes nothing
}

TEST(Vibrance, ChromaMovesAlongTheCurveKeepingLightnessAndHue)
{
    struct Case
    {
        float r, g, b, amount;
    };
    const Case cases[]
        = {{0.2f, 0.25f, 0.4f, 1.0f}, {0.2f, 0.25f, 0.4f, -1.0f}, {0.5f, 0.3f, 0.2f, 0.7f}, {0.1f, 0.4f, 0.15f, -0.5f}};
    for (const Case& c : cases) {
        const Lch before = lchOf(c.r, c.g, c.b);
        const float mx = std::fmax(c.r, std::fmax(c.g, c.b)), mn = std::fmin(c.r, std::fmin(c.g, c.b));
        const float s = (mx - mn) / mx;
        const float activity = std::fmin(1.0f, std::fmax(0.0f, 5 * s * (1 - s)));
        float skin = 1;
        skinToneProtection(kFactors, before.l, before.h, before.c, skin);
        const float expected = vibranceChroma(before.c, c.amount, activity, skin);
        float r = c.r, g = c.g, b = c.b;
        applyVibrance(&r, &g, &b, 1, labTable(), c.amount, kIdentity);
        const Lch after = lchOf(r, g, b);
        EXPECT_NEAR(after.c, expected, 0.05f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(after.l, before.l, 0.02f);
        EXPECT_NEAR(after.h, before.h, 0.002f);
        EXPECT_NE(after.c, before.c);
    }
}

TEST(Vibrance, MatrixWeightAndClamping)
{
    // Chroma below 2.5: the matrix has no effect at all.
    const float swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    float r1 = 0.5f, g1 = 0.5f, b1 = 0.501f, r2 = r1, g2 = g1, b2 = b1;
    ASSERT_LT(lchOf(r1, g1, b1).c, 2.5f);
    applyVibrance(&r1, &g1, &b1, 1, labTable(), 0.5f, kIdentity);
    applyVibrance(&r2, &g2, &b2, 1, labTable(), 0.5f, swap);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(b1, b2);

    // A strong colour takes the matrix fully; results outside 0..1 are limited.
    const float boost[9] = {3, 0, 0, 0, -3, 0, 0, 0, 1};
    float r = 0.8f, g = 0.3f, b = 0.1f;
    applyVibrance(&r, &g, &b, 1, labTable(), 0.0f, boost);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_GT(b, 0.0f);

    // NaN and a maximum at or below 0 give finite results in 0..1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float pr[3] = {nan, 0.0f, -0.1f}, pg[3] = {0.5f, -0.1f, -0.2f}, pb[3] = {0.5f, -0.2f, -0.3f};
    applyVibrance(pr, pg, pb, 3, labTable(), 1.0f, kIdentity);
    for (int i = 0; i < 3; ++i)
        for (float v : {pr[i], pg[i], pb[i]}) {
            EXPECT_GE(v, 0.0f) << i;
            EXPECT_LE(v, 1.0f) << i;
        }
}

TEST(Vibrance, LchOfReferenceColours)
{
    const Lch white = lchOf(1, 1, 1);
    EXPECT_NEAR(white.l, 100.0f, 0.01f);
    EXPECT_NEAR(white.c, 0.0f, 0.05f);
    const Lch black = lchOf(0, 0, 0);
    EXPECT_EQ(black.l, 0.0f);
    EXPECT_NEAR(black.c, 0.0f, 1e-4f);
}
