#include <gtest/gtest.h>

#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"

TEST(WorkingSpaceWhiteBalance, MixRgbClipsAndRestoresLuminance)
{
    const float levels[3] = {1.0f, 1.0f, 1.0f};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // In place: the outputs are the inputs.
    float r[3] = {0.9f, 2.0f, -0.5f}, g[3] = {0.5f, 0.5f, 0.2f}, b[3] = {0.25f, 0.25f, 0.1f};
    mixRgbPreservingHighlights(r, g, b, r, g, b, 3, levels, identity);
    // Below the levels: the matrix alone.
    EXPECT_FLOAT_EQ(r[0], 0.9f);
    EXPECT_FLOAT_EQ(g[0], 0.5f);
    EXPECT_FLOAT_EQ(b[0], 0.25f);
    // Above: (1, 0.5, 0.25) scaled by 0.925 / 0.625; nothing limited from above.
    EXPECT_FLOAT_EQ(r[1], 1.48f);
    EXPECT_FLOAT_EQ(g[1], 0.74f);
    EXPECT_FLOAT_EQ(b[1], 0.37f);
    // A result at or below 0 becomes 0.
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_FLOAT_EQ(g[2], 0.2f);

    const float mix[9] = {0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1};
    float rr = 0.4f, gg = 0.2f, bb = 0.1f, o0, o1, o2;
    mixRgbPreservingHighlights(&rr, &gg, &bb, &o0, &o1, &o2, 1, levels, mix);
    EXPECT_FLOAT_EQ(o0, 0.3f);
    EXPECT_FLOAT_EQ(rr, 0.4f);
}
