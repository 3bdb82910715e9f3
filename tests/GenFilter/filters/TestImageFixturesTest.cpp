#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "GenFilter/filters/TestImageFixtures.h"
#include "kslib/KSImageBuffer.h"

namespace {

template <typename T> T sample(const KSImageBuffer& image, int x, int y, int k)
{
    return *reinterpret_cast<const T*>(image.SampleAddress(x, y, k));
}

// A description of a custom size (side 1, so that any size is allowed).
TestImageSpec customSpec(int w, int h, int channels = 3)
{
    TestImageSpec spec;
    spec.side = 1;
    spec.channels = channels;
    spec.setCustomSize(w, h);
    return spec;
}

} // namespace

TEST(TestImageSpec, PresetsAndCustomSizes)
{
    TestImageSpec fresh;
    EXPECT_EQ(fresh.width, 5000);
    EXPECT_EQ(fresh.height, 3000);
    EXPECT_EQ(fresh.channels, 3);
    EXPECT_FALSE(fresh.alpha);

    struct Case
    {
        uint32_t preset;
        int w, h;
    };
    const Case cases[]
        = {{0, 32, 32},     {1, 1024, 768},  {2, 1000, 1000}, {3, 1500, 1000}, {4, 3840, 2160}, {5, 5000, 3000},
           {6, 5120, 2880}, {7, 5616, 3744}, {8, 6720, 4480}, {9, 8688, 4480}, {10, 640, 480},  {11, 640, 480}};
    for (const Case& c : cases) {
        TestImageSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.preset = c.preset;
        spec.resolveSize();
        int w = 0, h = 0;
        spec.size(w, h);
        EXPECT_EQ(w, c.w) << c.preset;
        EXPECT_EQ(h, c.h) << c.preset;
    }
    TestImageSpec custom;
    custom.setCustomSize(10, 5000);
    EXPECT_EQ(custom.preset, 10u);
    EXPECT_EQ(custom.width, 32);
    EXPECT_EQ(custom.height, 5000);
}

TEST(TestImageFixtures, RandomImagesStayInRangeAndDependOnlyOnTheirDescription)
{
    TestImageSpec a = customSpec(40, 30);
    a.low = 0.25f;
    a.high = 0.5f;
    TestImageSpec b = a;
    auto first = makeTestImage(&a, 10, 1);
    std::srand(12345); // the process-wide generator has no say
    (void)std::rand();
    auto second = makeTestImage(&b, 10, 1);
    ASSERT_TRUE(first && second);
    std::set<int> seen;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = sample<unsigned char>(*first, x, y, k);
                ASSERT_GE(v, 63);
                ASSERT_LE(v, 127);
                ASSERT_EQ(v, sample<unsigned char>(*second, x, y, k));
                seen.insert(v);
            }
    EXPECT_GT(seen.size(), 50u);
    EXPECT_EQ(makeTestImage(&a, 10, 3), nullptr);
}

TEST(TestImageFixtures, CheckerboardClampsAndStartsWithA)
{
    TestImageSpec spec = customSpec(40, 40);
    auto image = makeCheckerboardImage(&spec, 10, 20, 1, 0.0f, 300.0f);
    EXPECT_EQ(sample<unsigned char>(*image, 0, 0, 0), 0);
    EXPECT_EQ(sample<unsigned char>(*image, 20, 0, 1), 255);
    EXPECT_EQ(sample<unsigned char>(*image, 0, 20, 2), 255);
    EXPECT_EQ(sample<unsigned char>(*image, 20, 20, 0), 0);
    EXPECT_EQ(sample<unsigned char>(*image, 19, 39, 0), 255);
}

TEST(TestImageFixtures, Ramps)
{
    TestImageSpec spec = customSpec(5, 3);
    auto horizontal = makeHorizontalRampImage(&spec, 10, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_FLOAT_EQ(sample<float>(*horizontal, x, y, 1), 0.25f * float(x));
    auto vertical = makeVerticalRampImage(&spec, 10, 4);
    EXPECT_FLOAT_EQ(sample<float>(*vertical, 3, 1, 0), 0.5f);
    auto corner = makeCornerRampImage(&spec, 10, 4);
    EXPECT_FLOAT_EQ(sample<float>(*corner, 1, 2, 0), 1.0f);
    EXPECT_FLOAT_EQ(sample<float>(*corner, 1, 0, 0), 0.25f);

    TestImageSpec steps = customSpec(10, 2);
    auto ramp = makeStepRampImage(&steps, 3, 10, 4);
    const float expected[10] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1.5f};
    for (int x = 0; x < 10; ++x)
        EXPECT_FLOAT_EQ(sample<float>(*ramp, x, 1, 2), expected[x]) << x;

    // More steps than columns: every column a step of its own, no division by zero.
    TestImageSpec narrow = customSpec(4, 1);
    auto many = makeStepRampImage(&narrow, 10, 10, 4);
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(sample<float>(*many, x, 0, 0), float(x) / 9.0f);
}

TEST(TestImageFixtures, ModularPatternRgbAndGrey)
{
    TestImageSpec spec = customSpec(320, 12);
    auto rgb = makeModularPatternImage(&spec, 10, 2, 300, 500, 700);
    EXPECT_EQ(sample<unsigned short>(*rgb, 0, 0, 0), 0);
    EXPECT_EQ(sample<unsigned short>(*rgb, 300, 10, 0), 0);
    EXPECT_EQ(sample<unsigned short>(*rgb, 300, 10, 1), 19660);
    EXPECT_EQ(sample<unsigned short>(*rgb, 300, 10, 2), 14043);

    TestImageSpec grey = customSpec(320, 12, 1);
    auto g = makeModularPatternImage(&grey, 10, 4, 300, 500, 700);
    EXPECT_FLOAT_EQ(sample<float>(*g, 300, 10, 0), 0.587f * 0.6f + 0.114f * (300.0f / 700.0f));
}

TEST(TestImageFixtures, Sweeps)
{
    TestImageSpec spec = customSpec(40000, 1);
    auto columns = makeColumnSweepImage(&spec, 10, 1, 2);
    EXPECT_EQ(sample<unsigned short>(*columns, 32768, 0, 0), 32768);
    EXPECT_EQ(sample<unsigned short>(*columns, 32769, 0, 0), 0);
    EXPECT_EQ(sample<unsigned short>(*columns, 32770, 0, 0), 1);

    TestImageSpec small = customSpec(4, 2);
    auto floats = makeColumnSweepImage(&small, 10, 3, 4);
    const float expected[4] = {0.0f, 0.0002f, 0.0f, 0.0002f};
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(sample<float>(*floats, x, 1, 2), expected[x]);

    TestImageSpec rowsSpec = customSpec(100, 4, 3);
    auto rows = makeRowSweepImage(&rowsSpec, 10, 3, 1);
    EXPECT_EQ(sample<unsigned char>(*rows, 5, 0, 0), 0);
    EXPECT_EQ(sample<unsigned char>(*rows, 5, 1, 1), 100);
    EXPECT_EQ(sample<unsigned char>(*rows, 5, 2, 2), 200);
    EXPECT_EQ(sample<unsigned char>(*rows, 5, 3, 0), 0); // 300 exceeds 255
}

TEST(TestImageFixtures, AlphaFillsNeedFloatWithAlpha)
{
    TestImageSpec spec = customSpec(5, 2);
    auto bytes = makeZeroImage(&spec, 10, 1);
    EXPECT_FALSE(fillAlphaRamp(&spec, *bytes));
    auto noAlpha = makeZeroImage(&spec, 10, 4);
    EXPECT_FALSE(fillAlphaRandom(&spec, *noAlpha));
    spec.alpha = true;
    auto withAlpha = makeZeroImage(&spec, 10, 4);
    ASSERT_TRUE(fillAlphaRamp(&spec, *withAlpha));
    EXPECT_FLOAT_EQ(sample<float>(*withAlpha, 3, 1, 3), 0.75f);
    EXPECT_EQ(sample<float>(*withAlpha, 3, 1, 0), 0.0f);
}

TEST(TestImageFixtures, ChannelFillsAndNoise)
{
    TestImageSpec spec = customSpec(6, 4);
    spec.alpha = true;
    auto image = makeZeroImage(&spec, 10, 2);
    ASSERT_TRUE(fillImageChannels(&spec, *image, 1, 50000.0f));
    EXPECT_EQ(sample<unsigned short>(*image, 2, 2, 1), 32768);
    EXPECT_EQ(sample<unsigned short>(*image, 2, 2, 0), 0);
    ASSERT_TRUE(fillColourChannels(&spec, *image, 1000.0f));
    EXPECT_EQ(sample<unsigned short>(*image, 5, 3, 2), 1000);
    EXPECT_EQ(sample<unsigned short>(*image, 5, 3, 3), 0); // alpha untouched
    ASSERT_TRUE(fillImageChannels(&spec, *image, -2, 7.0f));
    EXPECT_EQ(sample<unsigned short>(*image, 5, 3, 3), 7);
    ASSERT_TRUE(clearColourChannels(&spec, *image));
    EXPECT_EQ(sample<unsigned short>(*image, 0, 0, 0), 0);

    ASSERT_TRUE(fillColourChannels(&spec, *image, 16384.0f));
    ASSERT_TRUE(addGaussianNoise(&spec, *image, 0.01f));
    int changed = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int v = sample<unsigned short>(*image, x, y, 0);
            changed += v != 16384;
            EXPECT_LT(std::abs(v - 16384), 6 * 328); // within six sigma
        }
    EXPECT_GT(changed, 12);
}

TEST(TestImageFixtures, ZonePlateAndFloatConversion)
{
    TestImageSpec spec = customSpec(64, 48);
    auto plate = makeZonePlateImage(&spec, 10, 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sample<float>(*plate, 32, 24, k), 1.0f);
    spec.low = 0.2f;
    spec.high = 0.8f;
    auto remapped = makeZonePlateImage(&spec, 10, 4);
    std::set<float> values;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            values.insert(sample<float>(*remapped, x, y, 0));
    EXPECT_EQ(values, (std::set<float>{0.2f, 0.8f}));
    auto bytes = makeZonePlateImage(&spec, 10, 1);
    EXPECT_EQ(sample<unsigned char>(*bytes, 32, 24, 0), 204);

    TestImageSpec small = customSpec(3, 1);
    auto floats = makeZeroImage(&small, 10, 4);
    const float inputs[3] = {1.0f, 1.5f, -0.1f};
    for (int x = 0; x < 3; ++x)
        *reinterpret_cast<float*>(floats->SampleAddress(x, 0, 0)) = inputs[x];
    auto eight = convertFloatFixture(&small, *floats, 1);
    auto sixteen = convertFloatFixture(&small, *floats, 2);
    EXPECT_EQ(convertFloatFixture(&small, *floats, 4), nullptr);
    const int expected8[3] = {255, 255, 0}, expected16[3] = {32768, 32768, 0};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(sample<unsigned char>(*eight, x, 0, 0), expected8[x]);
        EXPECT_EQ(sample<unsigned short>(*sixteen, x, 0, 0), expected16[x]);
    }
}

TEST(ColorFixtures, ChartLayouts)
{
    struct Case
    {
        int w, h, patch, margin, gap, chartW, chartH;
    };
    const Case cases[] = {
        {5000, 3000, 666, 333, 66, 4992, 3528},
        {1024, 768, 136, 68, 13, 1017, 719},
        {100, 2000, 377, 188, 37, 2823, 1995},
        {32, 32, 100, 50, 10, 750, 530},
    };
    for (const Case& c : cases) {
        const ColorChartLayout l = colorChartLayout(c.w, c.h);
        EXPECT_EQ(l.patch, c.patch) << c.w;
        EXPECT_EQ(l.margin, c.margin) << c.w;
        EXPECT_EQ(l.gap, c.gap) << c.w;
        EXPECT_EQ(l.width, c.chartW) << c.w;
        EXPECT_EQ(l.height, c.chartH) << c.w;
    }
    const ColorChartLayout l = colorChartLayout(1024, 768);
    EXPECT_EQ(l.margin + 1 * (l.patch + l.gap), 217); // patch 7: column 1, row 1
}

TEST(ColorFixtures, ChartPatchesAndBackground)
{
    TestImageSpec spec;
    spec.side = 32;
    auto chart = makeColorChartImage(&spec, 0, 4);
    ASSERT_EQ(spec.width, 750);
    ASSERT_EQ(spec.height, 530);
    ASSERT_EQ(chart->bounds, IntRect(0, 0, 750, 530));
    EXPECT_FLOAT_EQ(sample<float>(*chart, 10, 10, 0), 85 * 0.003921569f);
    ASSERT_EQ(kColorChartPatches.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        const int x = 50 + (i % 6) * 110 + 50, y = 50 + (i / 6) * 110 + 50;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(sample<float>(*chart, x, y, k), kColorChartPatches[size_t(i)][size_t(k)] * 0.003921569f)
                << i;
    }
    EXPECT_EQ(kColorChartPatches[18], (std::array<int, 3>{238, 238, 233}));
    EXPECT_EQ(kColorChartPatches[7], (std::array<int, 3>{78, 74, 140}));
    auto bytes = makeColorChartImage(&spec, 0, 1);
    EXPECT_EQ(sample<unsigned char>(*bytes, 10, 10, 1), 85);
    EXPECT_EQ(sample<unsigned char>(*bytes, 50 + 5 * 110 + 3, 50 + 3 * 110 + 3, 2), 37);
}

TEST(ColorFixtures, LabRampsAndPlanes)
{
    TestImageSpec spec = customSpec(33, 17);
    auto neutral = makeChromaRampImage(&spec, 10, 4, 0.5f, 0.0f, 1.0f);
    for (int x = 1; x < 33; ++x)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(sample<float>(*neutral, x, 3, k), sample<float>(*neutral, 0, 3, k));

    auto hues = makeHueRampImage(&spec, 10, 4, 0.6f, 0.3f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(sample<float>(*hues, 0, 0, k), sample<float>(*hues, 32, 0, k), 1e-4f);

    auto plane = makeLabPlaneImage(&spec, 10, 4, 0.7f);
    EXPECT_LT(sample<float>(*plane, 16, 4, 1), sample<float>(*plane, 15, 4, 1));
    EXPECT_LT(sample<float>(*plane, 4, 8, 1), sample<float>(*plane, 4, 9, 1));

    auto lit = makeOpponentPlaneImage(&spec, 10, 4, 0.5f);
    auto dark = makeOpponentPlaneImage(&spec, 10, 4, 0.0f);
    for (int x = 0; x < 33; ++x)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sample<float>(*lit, x, 8, k), sample<float>(*dark, x, 8, k));
    EXPECT_NE(sample<float>(*lit, 3, 3, 0), sample<float>(*dark, 3, 3, 0));
}

TEST(ColorFixtures, ColourFunctions)
{
    EXPECT_FLOAT_EQ(proPhotoEncode(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(proPhotoEncode(0.001f), 0.016f);
    EXPECT_FLOAT_EQ(proPhotoEncode(2.0f), 1.0f);
    EXPECT_NEAR(proPhotoDecode(proPhotoEncode(0.3f)), 0.3f, 1e-4f);
    const auto polar = labToPolar(0.5f, -0.2f, 0.0f);
    EXPECT_FLOAT_EQ(polar[1], 0.2f);
    EXPECT_FLOAT_EQ(polar[2], 3.14159265f);
    EXPECT_FLOAT_EQ(labToPolar(0.5f, 0.0f, -0.1f)[2], 3.0f * 3.14159265f / 2.0f);
    EXPECT_FLOAT_EQ(labToPolar(0.5f, 0.1f, -0.1f)[2], 7.0f * 3.14159265f / 4.0f);
    const auto xyz = labToXyz(0.6f, 0.1f, -0.2f);
    const auto lab = xyzToLab(xyz[0], xyz[1], xyz[2]);
    EXPECT_NEAR(lab[0], 0.6f, 1e-4f);
    EXPECT_NEAR(lab[1], 0.1f, 1e-4f);
    EXPECT_NEAR(lab[2], -0.2f, 1e-4f);
    // White: encoded ProPhoto of the white point is (1, 1, 1) within rounding.
    const auto white = xyzToProPhoto(0.966797f, 1.0f, 0.82518f);
    for (float v : white)
        EXPECT_NEAR(v, 1.0f, 1e-3f);
}
