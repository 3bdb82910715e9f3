#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DetailSharpening.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

std::shared_ptr<KSImageBuffer> yuvTile(int w, int h, float y, float u = 0.0f, float v = 0.0f)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003), IntRect(0, 0, w, h),
                                                 4, false);
    auto* p = reinterpret_cast<float*>(image->data);
    for (int i = 0; i < w * h; ++i) {
        p[3 * i] = y;
        p[3 * i + 1] = u;
        p[3 * i + 2] = v;
    }
    return image;
}

float* at(KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y));
}

} // namespace

TEST(SharpenKernel, ClampsAndNormalises)
{
    struct Case
    {
        int radius;
        float sigma;
        int expectedRadius;
        float expectedSigma;
    };
    for (const Case& c : {Case{0, 0.0f, 1, 0.1f}, Case{15, 8.0f, 10, 5.0f}, Case{3, 1.0f, 3, 1.0f}}) {
        const SharpenKernel k(100, c.radius, c.sigma, 0, 1);
        EXPECT_EQ(k.radius, c.expectedRadius);
        EXPECT_EQ(k.sigma, c.expectedSigma);
        const size_t n = size_t(2 * k.radius + 1);
        EXPECT_NEAR(std::accumulate(k.taps.begin(), k.taps.begin() + long(n), 0.0f), 1.0f, 1e-6f);
        for (int d = 1; d <= k.radius; ++d)
            EXPECT_EQ(k.taps[size_t(k.radius - d)], k.taps[size_t(k.radius + d)]);
    }
    const SharpenKernel sharp(100, 2, 0.1f, 0, 1);
    EXPECT_EQ(sharp.taps[2], 1.0f);
    EXPECT_LT(sharp.taps[1], 1e-21f);
}

TEST(SharpenLuminance, WorkedChanges)
{
    // A pixel 0.5 above (or below) its neighbourhood: with a wide kernel on a 21 x 21 tile
    // the smoothed value of the centre stays close to the background.
    struct Case
    {
        float threshold;
        float centre;
        float background;
        float expectedDelta;
    };
    const Case cases[] = {
        {0.0f, 0.8f, 0.3f, 0.2f}, // brightening capped at 0.2, I >= 0.1
        {0.0f, 0.8f, 1.3f, -0.1f}, // darkening halved
        {0.01f, 0.8f, 1.3f, -0.2f}, // with a threshold, darkening at full strength
    };
    for (const Case& c : cases) {
        auto tile = yuvTile(21, 21, c.background);
        at(*tile, 10, 10)[0] = c.centre;
        // A wide kernel: the smoothed centre stays within a few hundredths of the background.
        SharpenKernel wide(100, 10, 5.0f, c.threshold, 1);
        sharpenLuminance(wide, *tile);
        // The cap at 0.2 makes the change exact.
        EXPECT_NEAR(at(*tile, 10, 10)[0] - c.centre, c.expectedDelta, 1e-5f);
    }
    // A uniform tile is only converted; a pixel at or below 0 is never changed.
    auto flat = yuvTile(9, 9, 0.5f, 0.1f, -0.1f);
    sharpenLuminance(SharpenKernel(100, 3, 1.0f, 0, 1), *flat);
    const float r = (0.1f * (-3.945707e-5f) + 0.5f) + (-0.1f) * 1.139828f;
    EXPECT_NEAR(at(*flat, 0, 0)[0], r, 1e-6f);
    EXPECT_NEAR(at(*flat, 4, 4)[0], r, 1e-6f);
}

TEST(SharpenLuminance, SmallTilesShrinkTheRadius)
{
    // A 5 x 5 tile cannot hold a radius-3 kernel: it is smoothed with radius 2, so a uniform
    // tile keeps no detail instead of treating its whole luma as detail.
    auto tile = yuvTile(5, 5, 0.5f);
    sharpenLuminance(SharpenKernel(100, 3, 2.0f, 0, 1), *tile);
    EXPECT_NEAR(at(*tile, 2, 2)[0], 0.5f, 1e-6f);
    auto line = yuvTile(2, 7, 0.5f);
    sharpenLuminance(SharpenKernel(100, 3, 2.0f, 0, 1), *line);
    EXPECT_NEAR(at(*line, 1, 3)[0], 0.5f, 1e-6f);
}

TEST(SharpenLuminance, ShapingExponent)
{
    // e = 0.1 shaped with exponent 0.75: (1 - 0.5^(4/3)) * 0.2.
    auto tile = yuvTile(21, 21, 0.5f);
    at(*tile, 10, 10)[0] = 0.6f;
    SharpenKernel k(100, 10, 5.0f, 0, 0.75f);
    sharpenLuminance(k, *tile);
    EXPECT_GT(at(*tile, 10, 10)[0], 0.6f + 0.1f);
}

TEST(SharpenPreview, GreyPictures)
{
    DummyAbortTester never;
    DummyProgressUpdateSink quiet;
    struct Case
    {
        int mode;
        float amount, radius, masking;
        float expected;
    };
    const Case cases[] = {
        {paramKey("PVsr"), 1.0f, 2.0f, 0.0f, 0.5f}, // flat detail is mid-grey
        {paramKey("PVsa"), 0.0f, 2.0f, 0.0f, 0.4f}, // amount 0: the luma
        {paramKey("PVsm"), 1.0f, 2.0f, 0.0f, 1.0f}, // masking 0: every pixel is edge
        {paramKey("PVsm"), 1.0f, 2.0f, 0.1f, 0.0f}, // masking 10 on a flat tile: black
    };
    for (const Case& c : cases) {
        auto source = yuvTile(12, 10, 0.4f);
        auto destination = yuvTile(12, 10, 7.0f);
        renderSharpenPreview(*source, *destination, c.mode, quiet, never, c.amount, c.radius, c.masking);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const float* p = at(*destination, x, y);
                ASSERT_NEAR(p[0], c.expected, 1e-5f) << x << "," << y;
                ASSERT_EQ(p[0], p[1]);
                ASSERT_EQ(p[1], p[2]);
            }
    }
    SingleChannelImage<float> edge(IntRect(0, 0, 3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            *edge.SamplePtr(x, y) = x == 2 ? 1.0f : 0.0f;
    EXPECT_EQ(sharpenEdgeWeight(edge, IntRect(0, 0, 3, 3), 1, 1, 0.01f, 0.0f), 1.0f);
    EXPECT_EQ(sharpenEdgeWeight(edge, IntRect(0, 0, 3, 3), 0, 0, 0.01f, 0.0f), 0.0f);
}
