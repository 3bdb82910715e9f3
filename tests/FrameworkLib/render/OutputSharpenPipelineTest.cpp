#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/OutputSharpenPipeline.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"

namespace {

std::shared_ptr<KSImageBuffer> rgb8(const IntRect& r, bool edge)
{
    auto img = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), r, 1, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c)
                img->PixelAddress(x, y)[c] = (unsigned char)(edge ? (x < 20 ? 40 + c * 10 : 200 + c * 20) : 100 + c);
    return img;
}

MediaParams withAmount(int amount, float radius = 1.75f)
{
    MediaParams p;
    p.displayParams().outputSharpeningForWrite().amount = amount;
    p.displayParams().outputSharpeningForWrite().radius = radius;
    return p;
}

} // namespace

TEST(OutputSharpen, StrengthsSigmasAndMargins)
{
    EXPECT_EQ(outputSharpenStrength(0), 0.0f);
    EXPECT_EQ(outputSharpenStrength(1), 1.0f);
    EXPECT_EQ(outputSharpenStrength(2), 3.0f);
    EXPECT_EQ(outputSharpenStrength(3), 6.0f);
    EXPECT_EQ(outputSharpenStrength(7), 0.0f);
    struct Case
    {
        int longSide;
        float radius;
        float sigma;
        int margin;
    };
    for (const Case& c : {Case{7000, 1.75f, 1.3125f, 4}, Case{1000, 4.5f, 0.35f, 4}, Case{1000, 1.0f, 0.35f, 4},
                          Case{20000, 3.25f, 6.9643f, 14}}) {
        const float s = outputSharpenSigma(c.longSide, 1.0, c.radius);
        EXPECT_NEAR(s, c.sigma, 1e-4) << c.longSide;
        EXPECT_EQ(outputSharpenMargin(s), c.margin) << c.longSide;
    }
}

TEST(OutputSharpen, NoneFlatAndEdges)
{
    auto flat = rgb8(IntRect(0, 0, 40, 30), false);
    EXPECT_EQ(outputSharpenImageBuffer(flat, flat->bounds, 4, withAmount(0), nullptr), flat);
    auto same = outputSharpenImageBuffer(flat, flat->bounds, 4, withAmount(3), nullptr);
    ASSERT_TRUE(same);
    ASSERT_NE(same, flat);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(same->PixelAddress(x, y)[c], flat->PixelAddress(x, y)[c]);

    auto edge = rgb8(IntRect(0, 0, 40, 30), true);
    auto one = outputSharpenImageBuffer(edge, edge->bounds, 1, withAmount(3), nullptr);
    auto many = outputSharpenImageBuffer(edge, edge->bounds, 9, withAmount(3), nullptr);
    ASSERT_TRUE(one && many);
    EXPECT_LT(one->PixelAddress(19, 10)[0], 40); // dark side darker
    EXPECT_EQ(one->PixelAddress(20, 10)[2], 255); // bright side capped at full scale
    EXPECT_EQ(one->PixelAddress(0, 10)[0], 40); // far from the edge unchanged
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(one->PixelAddress(x, y)[c], many->PixelAddress(x, y)[c]);
}

TEST(OutputSharpen, AbortGivesNothing)
{
    auto edge = rgb8(IntRect(0, 0, 40, 30), true);
    auto progress = std::make_shared<ProgressAbortDelegate>();
    progress->setAborted(true);
    EXPECT_FALSE(outputSharpenImageBuffer(edge, edge->bounds, 4, withAmount(2), progress));
}

TEST(OutputSharpen, OverRangePremultipliedMeanIsHeldAtFullScale)
{
    // Left half: colour 100 over alpha 10, whose premultiplied mean (2550) is beyond 8 bits;
    // right half: opaque white. Both means are full scale, so the mean image is flat and
    // nothing may change.
    PixelOrganization org(ColorModelRGB, 3, true);
    org.opacityKind = 0; // premultiplied
    const IntRect r(0, 0, 2000, 4); // wide enough for a blur that reaches across the edge
    auto img = std::make_shared<KSImageBuffer>(org, r, 1, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            unsigned char* px = img->PixelAddress(x, y);
            const bool left = x < 1000;
            px[0] = px[1] = px[2] = left ? 100 : 255;
            px[3] = left ? 10 : 255;
        }
    auto out = outputSharpenImageBuffer(img, r, 1, withAmount(3, 100.0f), nullptr);
    ASSERT_TRUE(out);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(out->PixelAddress(x, y)[c], img->PixelAddress(x, y)[c]) << x << "," << y << " " << c;
}
