#include "GenFilter/filters/VignetteOperator.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "StageTestSupport.h"

using namespace stagetest;

namespace {

// A rough, deterministic stand-in for the lattice noise: a few pixels of jitter.
struct JitterField
{
    float scale = 1.0f;
    float valueAt(const int point[2]) const { return scale * float((point[0] * 7 + point[1] * 13) % 11 - 5) * 0.6f; }
};

struct ProgressLog : ProgressUpdateSink
{
    std::vector<double> values;
    void SetProgress(double f) override { values.push_back(f); }
};

using Variant = void (*)(const KSImageBuffer&, KSImageBuffer&, const IntRect&, const JitterField&, const JitterField&,
                         const VignetteShape&, bool, const VignetteTone&, ProgressUpdateSink*, AbortTester*);

struct Named
{
    const char* name;
    Variant run;
    bool darken;
    bool alpha;
};

const Named kVariants[] = {
    {"darken", &VignetteOperator::darken<JitterField>, true, false},
    {"darkenWithAlpha", &VignetteOperator::darkenWithAlpha<JitterField>, true, true},
    {"lighten", &VignetteOperator::lighten<JitterField>, false, false},
    {"lightenWithAlpha", &VignetteOperator::lightenWithAlpha<JitterField>, false, true},
};

// The caller's shape for an output rectangle with the edit's defaults but amount.
VignetteShape shapeFor(const IntRect& out, float amount, float size = 20.0f)
{
    VignetteShape s;
    const float factor = VignetteOperator::sizeFactor(size);
    s.centerX = out.left + int(std::floor(0.5f * float(out.Width()) + 0.5f));
    s.centerY = out.top + int(std::floor(0.5f * float(out.Height()) + 0.5f));
    s.scaleX = factor / (0.5f * float(out.Width()));
    s.scaleY = factor / (0.5f * float(out.Height()));
    s.softness = 90 * 0.01f * 0.99f + 0.01f;
    s.amount = amount;
    s.roundness = 0.6f;
    return s;
}

std::shared_ptr<KSImageBuffer> image(const IntRect& r, bool alpha, float v)
{
    auto img = floatImage(r, 3, alpha, kColorSpaceProPhoto);
    fillFloat(*img, [v](int, int, int) { return v; });
    return img;
}

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b)
{
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y) {
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(a.bounds.left, y),
                        size_t(a.bounds.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(VignetteOperator, FalloffSetUp)
{
    EXPECT_FLOAT_EQ(VignetteOperator::sizeFactor(-100), 2.0f);
    EXPECT_FLOAT_EQ(VignetteOperator::sizeFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(VignetteOperator::sizeFactor(100), 1.0f / 1.8f);

    // Default softness 90: E = 0.90298, lo about 0.097.
    const IntRect out(0, 0, 300, 200);
    const VignetteShape shape = shapeFor(out, 0.5f, 0.0f);
    const VignetteFalloff fo = VignetteOperator::falloff(shape, out);
    EXPECT_NEAR(fo.hi - 1.0f, 0.90298f, 1e-6f);
    EXPECT_NEAR(fo.lo, 0.09702f, 1e-6f);

    // Roundness on a 3:2 frame: 0 an ellipse with the frame, 1 a circle, -1 and below the
    // squarest rounded rectangle.
    struct Case
    {
        float roundness, p;
        bool circle;
    };
    const Case cases[] = {{0.0f, 2, false}, {1.0f, 2, true}, {-0.5f, 5, false}, {-1.0f, 8, false}, {-3.0f, 8, false}};
    for (const Case& c : cases) {
        VignetteShape s = shape;
        s.roundness = c.roundness;
        const VignetteFalloff f = VignetteOperator::falloff(s, out);
        EXPECT_FLOAT_EQ(f.p, c.p) << c.roundness;
        if (c.circle)
            EXPECT_FLOAT_EQ(f.sx, f.sy);
        else
            EXPECT_FLOAT_EQ(f.sx * 300.0f, f.sy * 200.0f) << c.roundness; // stretched with the frame
    }
    EXPECT_EQ(VignetteOperator::mask(fo, NAN), 0.0f);
    EXPECT_EQ(VignetteOperator::mask(fo, 0.0f), 0.0f);
    EXPECT_EQ(VignetteOperator::mask(fo, 5.0f), 1.0f);
}

TEST(VignetteOperator, SamplesPerVariant)
{
    // The centre pixel (t = 0) and a corner far outside the band (t = 1) of a full-strength
    // vignette, and the centre with amount 0. Darkening: max(in, 0) with fmax, so NaN -> 0,
    // and f = 0 at the corner; lightening: (in - 1) f + 1, keeping negatives and NaN.
    const IntRect out(0, 0, 60, 40);
    struct Case
    {
        float in, amount;
        int x, y;
        float dark, light; // NaN: NaN expected
    };
    const Case cases[] = {
        {0.5f, 1.0f, 30, 20, 0.5f, 0.5f},  {-0.25f, 1.0f, 30, 20, 0.0f, -0.25f}, {NAN, 1.0f, 30, 20, 0.0f, NAN},
        {0.5f, 1.0f, 0, 0, 0.0f, 1.0f},    {NAN, 1.0f, 0, 0, 0.0f, NAN},         {-2.0f, 1.0f, 0, 0, 0.0f, 1.0f},
        {1e-9f, 0.0f, 0, 0, 1e-9f, 1e-9f}, {-1.0f, 0.0f, 0, 0, 0.0f, -1.0f},
    };
    const JitterField none;
    for (const Named& v : kVariants) {
        for (const Case& c : cases) {
            auto src = image(out, v.alpha, c.in);
            auto dst = image(out, v.alpha, 7.0f);
            VignetteShape shape = shapeFor(out, v.darken ? c.amount : -c.amount, -100.0f);
            shape.roundness = 1.0f; // a circle: the corner lies beyond the band
            const VignetteTone tone{3, 0.5f};
            v.run(*src, *dst, out, none, none, shape, false, tone, nullptr, nullptr);
            const float expected = v.darken ? c.dark : c.light;
            const float got = floatPixel(*dst, c.x, c.y)[1];
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << v.name << " in " << c.in;
            else
                EXPECT_EQ(got, expected) << v.name << " in " << c.in << " at " << c.x << "," << c.y;
        }
    }
}

TEST(VignetteOperator, AlphaIsCopiedOrNeverWritten)
{
    const IntRect out(0, 0, 20, 10);
    const JitterField none;
    for (const Named& v : kVariants) {
        // Both buffers have a fourth sample; the variants without alpha must leave it alone.
        auto src = image(out, true, 0.5f);
        fillFloat(*src, [](int x, int, int c) { return c == 3 ? 0.125f * float(x) : 0.5f; });
        auto dst = image(out, true, -3.0f);
        v.run(*src, *dst, out, none, none, shapeFor(out, v.darken ? 0.8f : -0.8f), false, VignetteTone{3, 0.5f},
              nullptr, nullptr);
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(floatPixel(*dst, x, 5)[3], v.alpha ? 0.125f * float(x) : -3.0f) << v.name << " " << x;
    }
}

TEST(VignetteOperator, TilesEqualTheWholeImage)
{
    const IntRect out(10, 20, 130, 100);
    const JitterField noiseX{1.0f}, noiseY{-1.5f};
    for (const Named& v : kVariants) {
        for (bool distort : {false, true}) {
            auto src = floatImage(out, 3, v.alpha, kColorSpaceProPhoto);
            fillFloat(*src, [](int x, int y, int c) { return 0.002f * float(x * (c + 1) + y) - 0.1f; });
            const VignetteShape shape = shapeFor(out, v.darken ? 0.7f : -0.7f);
            const VignetteTone tone{3, 0.3f};
            auto whole = image(out, v.alpha, 0.0f);
            v.run(*src, *whole, out, noiseX, noiseY, shape, distort, tone, nullptr, nullptr);
            auto tiled = image(out, v.alpha, 0.0f);
            for (const IntRect& strip : out.DivideIntoHorizontalStrips(7)) {
                auto view = KSImageBuffer::borrowedView(*tiled, strip);
                v.run(*src, *view, out, noiseX, noiseY, shape, distort, tone, nullptr, nullptr);
            }
            EXPECT_TRUE(samePixels(*whole, *tiled)) << v.name << " distort " << distort;
            // The vignette does something: the corner differs from the centre's treatment.
            EXPECT_NE(floatPixel(*whole, 10, 20)[0], floatPixel(*src, 10, 20)[0]) << v.name;
        }
    }
}

TEST(VignetteOperator, NothingWrittenWithoutOverlapOrMatchingLayouts)
{
    const JitterField none;
    const IntRect out(0, 0, 8, 8);
    auto src = image(out, false, 0.5f);

    ProgressLog progress;
    auto apart = image(IntRect(20, 0, 28, 8), false, 9.0f);
    VignetteOperator::darken(*src, *apart, out, none, none, shapeFor(out, 1.0f), false, VignetteTone{3, 0.5f},
                             &progress, nullptr);
    EXPECT_TRUE(progress.values.empty());
    EXPECT_EQ(floatPixel(*apart, 20, 0)[0], 9.0f);

    // A destination with alpha beside a source without: pixel steps differ.
    CapturedLog log;
    auto wider = image(out, true, 9.0f);
    VignetteOperator::darken(*src, *wider, out, none, none, shapeFor(out, 1.0f), false, VignetteTone{3, 0.5f},
                             &progress, nullptr);
    EXPECT_EQ(floatPixel(*wider, 0, 0)[0], 9.0f);
    EXPECT_EQ(floatPixel(*wider, 7, 7)[0], 9.0f);
    EXPECT_EQ(log.count("layouts differ"), 1);

    // Progress per row: the last row reports (rows - 1) / rows.
    auto dst = image(out, false, 0.0f);
    VignetteOperator::lighten(*src, *dst, out, none, none, shapeFor(out, -1.0f), false, VignetteTone{3, 0.5f},
                              &progress, nullptr);
    ASSERT_EQ(progress.values.size(), 8u);
    EXPECT_DOUBLE_EQ(progress.values.back(), double(7.0f / 8.0f));
}
