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

#include <cmath>
#include <limits>
#include <vector>

#include "kslib/KSImage.h"

TEST(WorkingSpaceWhiteBalance, RobertsonWorkedExamples)
{
    struct Case
    {
        float temperature, tint, x, y;
    };
    const Case cases[] = {
        {6500.0f, 0.0f, 0.3135f, 0.3235f},
        {5000.0f, 0.0f, 0.3451f, 0.3516f},
        {5000.0f, 10.0f, 0.3457f, 0.3588f},
    };
    for (const Case& c : cases) {
        const ChromaticityXY xy = temperatureTintToXy(c.temperature, c.tint);
        EXPECT_NEAR(xy.x, c.x, 5e-5f) << c.temperature << " " << c.tint;
        EXPECT_NEAR(xy.y, c.y, 5e-5f) << c.temperature << " " << c.tint;
    }
    // Hostile inputs never reach the DNG layer's program-error checks.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ChromaticityXY a = temperatureTintToXy(nan, nan);
    const ChromaticityXY b = temperatureTintToXy(-5.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y));
    EXPECT_EQ(a.x, b.x);
}

TEST(WorkingSpaceWhiteBalance, MatrixTakesTheCameraWhiteToProPhotoWhite)
{
    std::vector<float> m(12, -7.0f), w(5, -7.0f);
    whiteBalanceMatrix(1103, m, w, 3200.0f, 10.0f);
    ASSERT_EQ(m.size(), 12u); // longer vectors keep their length
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(m[9], -7.0f);
    EXPECT_EQ(w[3], -7.0f);
    EXPECT_FLOAT_EQ(std::fmax(w[0], std::fmax(w[1], w[2])), 1.0f);
    // A warm white: its blue response is the weakest.
    EXPECT_LT(w[2], w[0]);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(m[3 * r] * w[0] + m[3 * r + 1] * w[1] + m[3 * r + 2] * w[2], 1.0f, 2e-3f) << r;

    std::vector<float> s, sw;
    whiteBalanceMatrix(1000, s, sw, 6500.0f, 0.0f);
    ASSERT_EQ(s.size(), 9u);
    ASSERT_EQ(sw.size(), 3u);
}

TEST(WorkingSpaceWhiteBalance, WritesFloatTilesByTheBufferMaximum)
{
    Image<float> src(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 3, 1));
    const float values[9] = {1.0f, 1.5f, -0.2f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 0, 0, 0};
    std::copy(values, values + 9, src.Data());
    Image<unsigned short> dst(PixelOrganization(ColorModelRGB, 3, true), IntRect(0, 0, 3, 1));
    std::fill(dst.Data(), dst.Data() + 12, (unsigned short)9);
    writeFloatRgbTile(src, dst, IntRect(0, 0, 1, 1), true); // one pixel: ignored
    const unsigned short* d = dst.Data();
    EXPECT_EQ(d[0], 32768); // the buffer's maximum, not 65535
    EXPECT_EQ(d[1], 32768);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], 9); // alpha left alone
    EXPECT_EQ(d[4], 16384);
    EXPECT_EQ(d[5], 0); // NaN
    EXPECT_EQ(d[6], 8192);

    Image<float> fl(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 3, 1));
    writeFloatRgbTile(src, fl, IntRect(1, 0, 3, 1), true);
    EXPECT_EQ(fl.Data()[3], 0.5f);
    EXPECT_EQ(fl.Data()[4], 0.0f);
    writeFloatRgbTile(src, fl, IntRect(), false);
    EXPECT_EQ(fl.Data()[1], 1.5f); // unchanged without the clamp
}
