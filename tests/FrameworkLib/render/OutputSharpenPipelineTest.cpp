#include <gtest/gtest.h>

#include <algorithm>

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

namespace {

// Structured pseudo-random pixels: gradients, edges and noise in every channel, so that
// the mask has flat parts, soft ramps and hard edges.
std::shared_ptr<KSImageBuffer> patterned(const PixelOrganization& org, const IntRect& r, int sampleBytes)
{
    auto img = std::make_shared<KSImageBuffer>(org, r, sampleBytes, false);
    const double full = sampleBytes == 1 ? 255.0 : sampleBytes == 2 ? 32768.0 : 1.0;
    unsigned seed = 12345;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < org.channelCount; ++c) {
                seed = seed * 1103515245u + 12345u;
                const double noise = double((seed >> 16) & 0xff) / 255.0;
                double v = ((x / 7 + y / 5 + c) % 3) * 0.3 + 0.05 * noise + ((x * 3 + y) % 200) / 1000.0;
                if (((x + y * 3) % 97) == 0)
                    v = 0.0; // black pixels keep their samples
                if (sampleBytes == 4 && ((x * 7 + y) % 53) == 0)
                    v = -0.1 - v; // negative float samples
                v = std::min(v, 1.0) * full;
                unsigned char* px = img->PixelAddress(x, y) + c * sampleBytes;
                // Through int: a negative value wraps into the integer sample instead of converting
                // undefinedly (left of x 0 the pattern goes negative).
                if (sampleBytes == 1)
                    *px = (unsigned char)int(v);
                else if (sampleBytes == 2)
                    *reinterpret_cast<unsigned short*>(px) = (unsigned short)int(v);
                else
                    *reinterpret_cast<float*>(px) = float(v);
            }
    return img;
}

quint64 digest(const KSImageBuffer& img)
{
    quint64 h = 1469598103934665603ull;
    const size_t row = size_t(img.bounds.Width()) * size_t(img.pixelBytes);
    for (int y = img.bounds.top; y < img.bounds.bottom; ++y) {
        const unsigned char* p = img.PixelAddress(img.bounds.left, y);
        for (size_t i = 0; i < row; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

} // namespace

// Every output sample pinned by a digest, over sample types, opacity layouts, bounds that
// do not start at the origin, tile counts and blur sizes from the smallest sigma to ones
// that take the reduced-resolution blur.
TEST(OutputSharpen, OutputsArePinned)
{
    PixelOrganization rgb(ColorModelRGB, 3, false);
    PixelOrganization alphaFirst(ColorModelRGB, 3, true);
    alphaFirst.opacityLast = false;
    alphaFirst.opacityKind = 0;
    PixelOrganization alphaLast(ColorModelRGB, 3, true);
    alphaLast.opacityKind = 1;
    PixelOrganization gray(ColorModelGray, 1, false);
    struct Case
    {
        const char* name;
        PixelOrganization org;
        int sampleBytes;
        IntRect bounds;
        int tiles;
        int amount;
        float radius;
        quint64 expected;
    };
    const Case cases[] = {
        {"rgb8 small", rgb, 1, IntRect(3, -2, 60, 41), 1, 3, 1.75f, 11442999175738186966ull},
        {"rgb8 tiles", rgb, 1, IntRect(3, -2, 60, 41), 5, 2, 4.5f, 8335162555064877263ull},
        {"rgb16 wide blur", rgb, 2, IntRect(10, 5, 1510, 45), 7, 3, 10.0f, 1575239548365493070ull},
        {"rgba16 premultiplied first", alphaFirst, 2, IntRect(0, 0, 1200, 30), 4, 1, 100.0f, 7232816296425755619ull},
        {"rgba8 straight last", alphaLast, 1, IntRect(-5, 0, 995, 23), 3, 3, 40.0f, 5122733810239076286ull},
        {"float rgb", rgb, 4, IntRect(0, 0, 1300, 27), 6, 2, 12.0f, 2107270851912719025ull},
        {"float premultiplied", alphaFirst, 4, IntRect(1, 1, 80, 50), 2, 3, 1.0f, 4262443356859473773ull},
        {"gray16", gray, 2, IntRect(0, 0, 900, 40), 3, 3, 30.0f, 14091214070116256708ull},
    };
    for (const Case& c : cases) {
        auto img = patterned(c.org, c.bounds, c.sampleBytes);
        auto out = outputSharpenImageBuffer(img, img->bounds, c.tiles, withAmount(c.amount, c.radius), nullptr);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(digest(*out), c.expected) << c.name;
        EXPECT_NE(digest(*out), digest(*img)) << c.name; // something was sharpened
    }
}
