#include <gtest/gtest.h>

#include <vector>

#include "GenFilter/filters/SaturationRows.h"
#include "GenFilter/filters/VibranceKernel.h"

TEST(SaturationRows, ScalesWithinZeroToOne)
{
    struct Case
    {
        float factor;
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {2.0f, {0.6f, 0.5f, 0.4f}, {0.7f, 0.5f, 0.3f}},
        {2.0f, {0.9f, 0.5f, 0.1f}, {1.0f, 0.5f, 0.0f}}, // limited at 1.25
        {0.0f, {0.9f, 0.5f, 0.1f}, {0.5f, 0.5f, 0.5f}},
        {3.0f, {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}},
        // Mean above 1: the limit would be -0.5 and invert the colour (0.9, 1, 1); grey instead.
        {2.0f, {1.4f, 1.2f, 0.6f}, {1.0f, 1.0f, 1.0f}},
    };
    const std::vector<float> noTable;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Case& c : cases) {
        float r = c.in[0], g = c.in[1], b = c.in[2];
        applySaturationAndVibrance(&r, &g, &b, 1, noTable, identity, c.factor, 0.0f);
        EXPECT_NEAR(r, c.out[0], 1e-6f) << c.factor;
        EXPECT_NEAR(g, c.out[1], 1e-6f) << c.factor;
        EXPECT_NEAR(b, c.out[2], 1e-6f) << c.factor;
    }
}

TEST(SaturationRows, FactorOneAndNoVibranceLeaveThePlanesAlone)
{
    const std::vector<float> table = makeLabFunctionTable();
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float r[2] = {1.7f, 0.2f}, g[2] = {-0.3f, 0.4f}, b[2] = {0.5f, 0.9f};
    applySaturationAndVibrance(r, g, b, 2, table, identity, 1.0f, 0.0f);
    EXPECT_EQ(r[0], 1.7f);
    EXPECT_EQ(g[0], -0.3f);

    // With a vibrance amount the vibrance kernel runs on the same planes.
    float vr[1] = {0.6f}, vg[1] = {0.4f}, vb[1] = {0.3f};
    float er[1] = {0.6f}, eg[1] = {0.4f}, eb[1] = {0.3f};
    applySaturationAndVibrance(vr, vg, vb, 1, table, identity, 1.0f, 0.5f);
    applyVibrance(er, eg, eb, 1, table, 0.5f, identity);
    EXPECT_EQ(vr[0], er[0]);
    EXPECT_EQ(vb[0], eb[0]);
    EXPECT_NE(vr[0], 0.6f);
}
