#include "GenFilter/filters/LensDefringe.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "DefringeFixtures.h"
#include "GenFilter/filters/DefringeSettings.h"

using namespace defringetest;

namespace {

constexpr float kDegree = 0.0174532924f;

// An engine at a radius with settings given as JSON.
void configure(LensDefringe& engine, float radius, const char* json)
{
    DefringeSettings settings;
    ASSERT_TRUE(settings.fromJsonString(QString::fromUtf8(json)));
    engine.setRadius(radius);
    engine.configureFromSettings(settings);
}

} // namespace

TEST(LensDefringe, ThresholdsKernelsAndMargins)
{
    LensDefringe engine;
    EXPECT_NEAR(engine.edgeThreshold(), 0.73f, 1e-6f);
    for (const auto& c : {std::pair<float, float>{0.2f, 0.82f}, {1.0f, 0.1f}, {0.0f, 1.0f}}) {
        engine.setSensitivity(c.first);
        EXPECT_NEAR(engine.edgeThreshold(), c.second, 1e-6f) << c.first;
    }
    for (const auto& c : {std::pair<float, int>{3.0f, 19}, {10.0f, 61}, {0.5f, 3}, {0.0f, 1}})
        EXPECT_EQ(LensDefringe::kernelSizeFor(c.first), c.second) << c.first;
    engine.setRadius(3.0f);
    EXPECT_EQ(engine.border(), 10);
    EXPECT_EQ(LensDefringe::maximumMargin(), 33.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        double size, scale;
        float radius;
    };
    for (const Case& c : {Case{3, 1, 3}, Case{3, 2, 1.5f}, Case{7, 0.5, 10}, Case{10, 0.01, 10}, Case{3, 0, 0},
                          Case{3, -1, 0}, Case{3, nan, 0}, Case{3, std::numeric_limits<double>::infinity(), 0}})
        EXPECT_EQ(LensDefringe::radiusForScale(c.size, c.scale), c.radius) << c.size << " / " << c.scale;
}

TEST(LensDefringe, StandardColoursAndSwatches)
{
    LensDefringe engine;
    EXPECT_EQ(engine.colorNames(),
              QStringList({QStringLiteral("Purple"), QStringLiteral("Green"), QStringLiteral("Red"),
                           QStringLiteral("Cyan"), QStringLiteral("Orange"), QStringLiteral("Yellow")}));
    struct Case
    {
        int index;
        float shift, hue;
    };
    for (const Case& c : {Case{-3, 0, 315}, Case{9, 0, 98}, Case{2, -30, 356}, Case{0, 46, 1}, Case{0, 45, 360}})
        EXPECT_FLOAT_EQ(LensDefringe::swatchHue(c.index, c.shift), c.hue) << c.index << " " << c.shift;

    uint8_t r, g, b;
    engine.colorSwatch(1, r, g, b, 0.0f); // green
    EXPECT_GT(g, r);
    EXPECT_GT(g, b);
    engine.colorSwatch(-3, r, g, b, 0.0f); // purple
    EXPECT_GT(r, g);
    EXPECT_GT(b, g);
}

TEST(LensDefringe, ColourRangesAndHueWeights)
{
    LensDefringe engine;
    EXPECT_EQ(engine.hueWeight(1.0f), 1.0f); // no zones: every hue

    engine.addColorRange(350.0f, 0.0f, 60.0f);
    ASSERT_EQ(engine.colorRanges().size(), 1u);
    const HuePoints& hue = engine.colorRanges()[0].hue;
    const float expected[4] = {320.0f, 330.0f, 10.0f, 20.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(hue.point(i), expected[i] * kDegree, 1e-5f) << i;

    LensDefringe green;
    green.addGreenRange();
    green.buildZones();
    ASSERT_EQ(green.zoneCount(), 1);
    EXPECT_NEAR(green.hueWeight(132.0f * kDegree), 1.0f, 1e-4f);
    EXPECT_NEAR(green.hueWeight(157.0f * kDegree), 0.5f, 2e-3f);
    EXPECT_EQ(green.hueWeight(170.0f * kDegree), 0.0f);
    EXPECT_EQ(green.hueWeight(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    green.releaseZones();
    EXPECT_EQ(green.zoneCount(), 0);

    engine.addRedRange();
    engine.setStandardColors();
    EXPECT_EQ(engine.colorRanges().size(), 6u);
    engine.addColorRangePoints(LumPoints(), SatPoints(), HuePoints());
    EXPECT_EQ(engine.colorRanges().size(), 6u);

    // Settings turn each active entry into one range.
    configure(engine, 3.0f,
              R"({"entries":[{"hue":315,"hueRange":60},{"hue":132,"isActive":false},{"hue":26,"hueShift":-30}]})");
    EXPECT_EQ(engine.colorRanges().size(), 2u);
}

// A dark purple side and a bright green-heavy side: the pixels next to the step lose chroma by
// the saturation, pixels beyond the mask's reach keep their values exactly (even above 1).
TEST(LensDefringe, LowersChromaNextToEdgesOnly)
{
    const IntRect bounds(0, 0, 48, 20);
    auto source = floatImage(bounds);
    stepEdge(*source, 24);
    const Lch before = lchOf(pixel(*source, 23, 10));
    ASSERT_GT(before.c, 0.1f);

    struct Case
    {
        const char* json;
        float chromaFactor;
    };
    const Case cases[] = {
        {R"({"enabled":true,"saturation":0})", 0.0f},
        {R"({"enabled":true,"saturation":0.5})", 0.5f},
        {R"({"enabled":true,"saturation":0,"entries":[{"hue":315,"hueRange":60}]})", 0.0f}, // purple: matches
        {R"({"enabled":true,"saturation":0,"entries":[{"hue":132,"hueRange":60}]})", 1.0f}, // green: does not
    };
    for (const Case& c : cases) {
        LensDefringe engine;
        configure(engine, 1.0f, c.json);
        auto out = floatImage(bounds);
        ASSERT_TRUE(engine.process(*source, bounds, *out)) << c.json;
        const Lch after = lchOf(pixel(*out, 23, 10));
        EXPECT_NEAR(after.c, before.c * c.chromaFactor, 4e-3f) << c.json;
        EXPECT_NEAR(after.l, before.l, 4e-3f) << c.json;
        for (int x : {0, 10, 30, 47})
            EXPECT_EQ(0, std::memcmp(pixel(*out, x, 10), pixel(*source, x, 10), 3 * sizeof(float))) << x;
    }
}

// Weight 1: the frame's centre keeps its colour, 0.75 of the half diagonal and beyond get the
// full effect, and the weight follows the frame, not the tile.
TEST(LensDefringe, RadialWeightFollowsTheFrame)
{
    const IntRect frame(0, 0, 40, 80); // centre (20, 40), 0.75 × half diagonal ≈ 33.5
    auto source = floatImage(frame);
    stepEdge(*source, 20);
    LensDefringe engine;
    configure(engine, 1.0f, R"({"enabled":true,"saturation":0,"radialWeight":1})");
    auto whole = floatImage(frame);
    ASSERT_TRUE(engine.process(*source, frame, *whole));

    EXPECT_EQ(0, std::memcmp(pixel(*whole, 20, 40), pixel(*source, 20, 40), 3 * sizeof(float)));
    EXPECT_LT(lchOf(pixel(*whole, 20, 2)).c, 4e-3f);
    EXPECT_LT(lchOf(pixel(*whole, 19, 2)).c, 4e-3f);
    const float half = lchOf(pixel(*whole, 19, 64)).c / lchOf(pixel(*source, 19, 64)).c;
    EXPECT_GT(half, 0.3f);
    EXPECT_LT(half, 0.8f);

    for (const IntRect& tile : {IntRect(0, 0, 40, 7), IntRect(0, 37, 40, 44), IntRect(0, 70, 40, 80)}) {
        auto own = floatImage(tile);
        ASSERT_TRUE(engine.process(*source, frame, *own));
        for (int y = tile.top; y < tile.bottom; ++y)
            ASSERT_EQ(0, std::memcmp(pixel(*own, 0, y), pixel(*whole, 0, y), size_t(40) * 3 * sizeof(float))) << y;
    }
}

// Tiles no wider than the window (K = 19 at radius 3, 61 at radius 10) are processed, and equal
// the same columns of a whole-width tile.
TEST(LensDefringe, NarrowTilesMatchTheWholeWidth)
{
    const IntRect bounds(0, 0, 90, 40);
    auto source = floatImage(bounds);
    blocks(*source);
    for (float radius : {3.0f, 10.0f}) {
        LensDefringe engine;
        configure(engine, radius, R"({"enabled":true,"saturation":0,"sensitivity":0.6})");
        auto whole = floatImage(bounds);
        ASSERT_TRUE(engine.process(*source, bounds, *whole));
        for (const IntRect& tile : {IntRect(0, 5, 10, 30), IntRect(40, 0, 59, 40), IntRect(85, 10, 90, 11)}) {
            auto own = floatImage(tile);
            ASSERT_TRUE(engine.process(*source, bounds, *own)) << radius;
            for (int y = tile.top; y < tile.bottom; ++y)
                ASSERT_EQ(0,
                          std::memcmp(pixel(*own, tile.left, y), pixel(*whole, tile.left, y),
                                      size_t(tile.Width()) * 3 * sizeof(float)))
                    << "radius " << radius << " row " << y;
        }
    }
}

TEST(LensDefringe, WritesSixteenBitTilesAndAlpha)
{
    const IntRect row(0, 0, 4, 1);
    KSImageBuffer tile(PixelOrganization(ColorModelRGB, 3, true, kColorSpaceProPhoto), row, 2, false);
    tile.maxValue = 65535;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float rgb[12] = {0.99999f, 1.5f, -0.5f, nan, 0.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0f, 0.0f, 0.0f};
    LensDefringe::writeTileRow(rgb, tile, 0);
    const auto* s = reinterpret_cast<const uint16_t*>(tile.data);
    const uint16_t expected[6] = {65534, 65535, 0, 0, 0, 65535};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s[i + i / 3], expected[i]) << i;

    auto opaqueless = floatImage(row);
    LensDefringe::copyAlphaRow(*opaqueless, tile, 0);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(s[4 * x + 3], 65535) << x;

    auto floatTile = floatImage(row, true);
    LensDefringe::copyAlphaRow(*opaqueless, *floatTile, 0);
    EXPECT_EQ(pixel(*floatTile, 2, 0)[3], 1.0f);

    // 16-bit sources read in units of their maximum, negatives impossible.
    KSImageBuffer source(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), row, 2, false);
    std::memset(source.data, 0, size_t(source.rowBytes));
    reinterpret_cast<uint16_t*>(source.data)[0] = 16384;
    float read[12];
    LensDefringe::readSourceRow(source, row, 0, read);
    EXPECT_EQ(read[0], 0.5f);
    EXPECT_EQ(read[1], 0.0f);
}

TEST(LensDefringe, RefusesWhatItCannotRead)
{
    LensDefringe engine;
    configure(engine, 2.0f, R"({"enabled":true})");
    const IntRect bounds(0, 0, 30, 10);
    auto source = floatImage(bounds);
    stepEdge(*source, 15);
    KSImageBuffer bytes(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), bounds, 1, false);
    auto out = floatImage(bounds);
    EXPECT_FALSE(engine.process(bytes, bounds, *out));
    auto grey = std::make_shared<KSImageBuffer>(PixelOrganization(), bounds, 4, false);
    EXPECT_FALSE(engine.process(*grey, bounds, *out));
    auto outside = floatImage(IntRect(20, 0, 40, 10));
    EXPECT_FALSE(engine.process(*source, bounds, *outside));
    EXPECT_TRUE(engine.process(*source, bounds, *out));
}

// The smoothed variants blur the edges instead of dilating them and need the source to cover
// the tile's largest border within the frame.
TEST(LensDefringe, SmoothedMaskVariants)
{
    const IntRect frame(0, 0, 48, 20);
    auto source = floatImage(frame);
    stepEdge(*source, 24);
    LensDefringe engine;
    configure(engine, 3.0f, R"({"enabled":true,"saturation":0,"sensitivity":0.5})");

    auto smooth = floatImage(frame);
    ASSERT_TRUE(engine.processSmooth(*source, frame, *smooth));
    auto mask = floatImage(frame, true);
    ASSERT_TRUE(engine.processMaskImage(*source, frame, *mask));
    // Saturation 0 and no ranges: the chroma keeps 1 − the mask.
    for (int x : {20, 22, 23})
        EXPECT_NEAR(lchOf(pixel(*smooth, x, 10)).c, (1.0f - pixel(*mask, x, 10)[0]) * lchOf(pixel(*source, x, 10)).c,
                    4e-3f)
            << x;
    EXPECT_GT(pixel(*mask, 23, 10)[0], 0.3f);
    EXPECT_GT(pixel(*mask, 20, 10)[0], 0.05f); // blurred, not a bare edge map
    EXPECT_EQ(0, std::memcmp(pixel(*smooth, 2, 10), pixel(*source, 2, 10), 3 * sizeof(float)));

    KSImageBuffer mask16(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), frame, 2, false);
    mask16.maxValue = 65535;
    ASSERT_TRUE(engine.processMaskImage(*source, frame, mask16));
    for (int x : {2, 21, 23, 24, 30}) {
        const float* m = pixel(*mask, x, 10);
        EXPECT_TRUE(m[0] >= 0.0f && m[0] <= 1.0f && m[0] == m[1] && m[1] == m[2]) << x;
        EXPECT_EQ(m[3], 1.0f);
        const auto* s = reinterpret_cast<const uint16_t*>(mask16.PixelAddress(x, 10));
        EXPECT_EQ(s[0], uint16_t(m[0] * 65535.0f)) << x;
    }
    EXPECT_EQ(pixel(*mask, 2, 10)[0], 0.0f);

    // Coverage: a source cut inside the frame does not cover a tile at its edge.
    const IntRect inner(0, 0, 48, 20);
    const IntRect big(-40, -40, 88, 60);
    auto wide = floatImage(big);
    stepEdge(*wide, 24);
    EXPECT_TRUE(LensDefringe::hasSourceCoverage(*source, frame, IntRect(0, 0, 10, 5)));
    EXPECT_FALSE(LensDefringe::hasSourceCoverage(*source, big, IntRect(0, 0, 10, 5)));
    EXPECT_TRUE(LensDefringe::hasSourceCoverage(*wide, big, IntRect(0, 0, 10, 5)));
    auto tile = floatImage(IntRect(0, 0, 10, 5));
    EXPECT_FALSE(engine.processSmooth(*source, big, *tile));
    EXPECT_FALSE(engine.processMaskImage(*source, big, *tile));

    // Nothing to remove: done at once, the tile untouched.
    LensDefringe idle;
    configure(idle, 3.0f, R"({"enabled":true,"saturation":1})");
    fill(*tile, [](int, int, float* p) { p[0] = p[1] = p[2] = -1.0f; });
    EXPECT_TRUE(idle.processSmooth(*source, big, *tile));
    EXPECT_EQ(pixel(*tile, 0, 0)[0], -1.0f);
}

TEST(LensDefringe, DiagnosticImages)
{
    const IntRect frame(0, 0, 30, 12);
    auto source = floatImage(frame);
    stepEdge(*source, 15); // green 0.1 → 1.6
    LensDefringe engine;
    configure(engine, 1.0f, R"({"enabled":true})");
    auto edges = floatImage(frame);
    ASSERT_TRUE(engine.edgeImage(*source, *edges));
    for (int x : {14, 15}) {
        const float* e = pixel(*edges, x, 6);
        EXPECT_NEAR(e[0], 3.0f * 1.5f, 1e-5f) << x; // Prewitt: three taps of the step
        EXPECT_EQ(e[0], e[1]);
        EXPECT_EQ(e[0], e[2]);
    }
    EXPECT_NEAR(pixel(*edges, 5, 6)[0], 0.0f, 1e-6f);
    auto blurred = floatImage(frame);
    ASSERT_TRUE(engine.blurImage(*source, *blurred));
    EXPECT_NEAR(pixel(*blurred, 1, 6)[1], 0.1f, 1e-5f);
    EXPECT_GT(pixel(*blurred, 14, 6)[1], 0.2f);
    EXPECT_LT(pixel(*blurred, 14, 6)[1], 1.5f);
}

TEST(LensDefringe, ConfigurationFromSettingsAndRowHelpers)
{
    DefringeSettings settings;
    ASSERT_TRUE(settings.fromJsonString(
        QStringLiteral(R"({"enabled":true,"size":7,"saturation":0.3,"entries":[{"hue":100,"hueRange":40}]})")));
    LensDefringe engine;
    EXPECT_EQ(LensDefringe::radiusForSize(settings), 7.0f);
    EXPECT_EQ(LensDefringe::radiusForSize(settings, 2.0), 3.5f);
    EXPECT_TRUE(engine.isActiveAt(settings, 2.0));
    EXPECT_TRUE(engine.colorRanges().empty());
    EXPECT_FALSE(engine.isActiveAt(settings, 20.0)); // radius 0.35
    EXPECT_TRUE(engine.configureFromSettingsAt(settings, 1.0));
    EXPECT_EQ(engine.colorRanges().size(), 1u);
    EXPECT_NEAR(engine.saturation(), 0.3f, 1e-6f);
    int width = 0, height = 0;
    EXPECT_EQ(engine.inputRegionFor(IntRect(10, 10, 20, 15), settings, width, height),
              IntRect(10, 10, 20, 15).Expanded(22));
    EXPECT_EQ(width, 54);
    EXPECT_EQ(height, 49);
    EXPECT_EQ(LensDefringe::maximumBorder(), 31);

    DefringeSettings off;
    ASSERT_TRUE(off.fromJsonString(QStringLiteral(R"({"enabled":false,"entries":[{"hue":10}]})")));
    LensDefringe untouched;
    EXPECT_FALSE(untouched.configureFromSettingsAt(off, 1.0));
    EXPECT_TRUE(untouched.colorRanges().empty());

    for (float s : {0.0f, 0.35f, 1.0f}) {
        engine.setSensitivity(s);
        EXPECT_NEAR(engine.sensitivity(), s, 1e-6f);
    }
    engine.setSensitivity(0.2f); // threshold 0.82
    float row[4] = {0.5f, 0.82f, 0.83f, 2.0f};
    engine.thresholdRow(row, 4);
    EXPECT_EQ(std::vector<float>(row, row + 4), std::vector<float>({0, 0, 1, 1}));

    LCHpod plain;
    LCHpod green;
    green.hue.setPoints(1.9f, 2.0f, 2.4f, 2.5f);
    LensDefringe ranges;
    ranges.addColorRanges({plain, green, plain});
    ASSERT_EQ(ranges.colorRanges().size(), 1u);
    EXPECT_EQ(ranges.colorRanges()[0], green);
}
