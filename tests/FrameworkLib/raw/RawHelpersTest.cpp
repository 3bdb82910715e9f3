#include <gtest/gtest.h>

#include <libraw/libraw.h>

#include "FrameworkLib/raw/CameraColorValues.h"
#include "FrameworkLib/raw/CameraDefaultCrop.h"
#include "FrameworkLib/raw/RawColorHelpers.h"
#include "FrameworkLib/raw/RawFileAccess.h"

TEST(RawHelpers, PatternFromFilterWord)
{
    struct Case
    {
        uint32_t filters;
        bool keepFourth;
        CfaPattern expected;
    };
    const Case cases[] = {
        {0x94949494, false, {{0, 1}, {1, 2}}}, {0x16161616, false, {{2, 1}, {1, 0}}}, {0, false, {{4, 4}, {4, 4}}},
        {0xb4b4b4b4, false, {{0, 1}, {1, 2}}}, {0xb4b4b4b4, true, {{0, 1}, {3, 2}}},
    };
    for (const auto& c : cases) {
        CfaPattern p(2, std::vector<int32_t>(2, -1));
        cfaPatternFromFilters(c.filters, c.keepFourth, p);
        EXPECT_EQ(p, c.expected) << std::hex << c.filters;
    }
}

TEST(RawHelpers, FourByFourPatternAgreesWithTheDecodersColours)
{
    // Four-colour words (CMYG) differ between the 2 x 2 blocks; every cell must be the colour the
    // decoder itself gives that row and column.
    const uint32_t words[] = {0xe1e4e1e4, 0x1e4e1e4e, 0xb4b4b4b4, 0x4b4b4b4b, 0x61616161};
    for (uint32_t w : words) {
        CfaPattern p(4, std::vector<int32_t>(4, -1));
        cfaPatternFromFilters(w, true, p);
        LibRaw lib;
        lib.imgdata.idata.filters = w;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(p[size_t(r)][size_t(c)], lib.FC(r, c)) << std::hex << w << " " << r << c;
                EXPECT_EQ(filterColor(w, r, c), lib.FC(r, c));
            }
    }
}

TEST(RawHelpers, BayerPhaseCodes)
{
    EXPECT_EQ(bayerPhase({{0, 1}, {1, 2}}, 0, 0), kBayerPhaseRGGB);
    EXPECT_EQ(bayerPhase({{2, 1}, {1, 0}}, 0, 0), kBayerPhaseBGGR);
    EXPECT_EQ(bayerPhase({{1, 0}, {2, 1}}, 0, 0), kBayerPhaseGRBG);
    EXPECT_EQ(bayerPhase({{1, 2}, {0, 1}}, 0, 0), kBayerPhaseGBRG);
    EXPECT_EQ(bayerPhase({{0, 1}, {1, 2}}, 1, 0), kBayerPhaseGRBG);
    EXPECT_EQ(bayerPhase({{0, 2}, {2, 0}}, 0, 0), kBayerPhaseNone);
}

TEST(RawHelpers, ToneAndGainTables)
{
    std::vector<int> t(65536, -1);
    buildToneCurveTable(t, 65536, 0.0f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[65535], 65534);
    std::vector<int> g(65536, -1);
    buildGainTable(g, 65536, 0.0f);
    EXPECT_EQ(g[163], 0);
    EXPECT_EQ(g[200], 2);
    EXPECT_EQ(g[490], 163);
    EXPECT_EQ(g[491], 164);
    EXPECT_EQ(g[492], 165);
    EXPECT_EQ(g[65535], 65535);
    std::vector<int> shortTable(10, -1);
    buildToneCurveTable(shortTable, 11, 0.0f);
    buildGainTable(shortTable, 1, 0.0f);
    EXPECT_EQ(shortTable, std::vector<int>(10, -1));
}

TEST(RawHelpers, VisibleSizeAndTheHalfHeightCamera)
{
    RawSizeProbe r;
    RawFrameSizes s{4100, 3000, 4000, 2900, 50, 0, "Strovan", "X"};
    computeRawVisibleSize(r, s);
    EXPECT_EQ(r.visibleWidth, 4000);
    s.leftMargin = 150;
    computeRawVisibleSize(r, s);
    EXPECT_EQ(r.visibleWidth, 3950);
    RawSizeProbe d;
    RawFrameSizes n{4100, 1000, 4000, 1000, 0, 0, "Nikon", "D1X"};
    computeRawVisibleSize(d, n);
    EXPECT_TRUE(d.heightDoubled);
    EXPECT_EQ(d.visibleHeight, 2000);
    computeRawVisibleSize(d, n);
    EXPECT_EQ(d.visibleHeight, 1000);
}

TEST(RawHelpers, FlipToOrientation)
{
    const std::pair<int, int> cases[]
        = {{5, 8}, {6, 6}, {3, 3}, {0, 1}, {2, 2}, {-1, 1}, {-90, 1}, {90, 6}, {270, 8}, {450, 6}, {45, 1}, {180, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(exifOrientationFromFlip(c.first), c.second) << c.first;
}

TEST(RawHelpers, DefaultCropArea)
{
    const std::vector<ImageSize> sizes = {{500, 500}, {2000, 1000}, {4000, 3000}, {7647, 5454}};
    EXPECT_EQ(CalculateDefaultCropArea(sizes, {2048, 1037}), IntRect(24, 18, 2024, 1018));
    EXPECT_EQ(CalculateDefaultCropArea(sizes, {7800, 5600}), IntRect(76, 73, 7723, 5527));
    EXPECT_EQ(CalculateDefaultCropArea(sizes, {495, 400}), IntRect(1, 1, 494, 399));
    EXPECT_EQ(CalculateDefaultCropArea({}, {1298, 1210}), IntRect(1, 1, 1297, 1209));
    EXPECT_EQ(CalculateDefaultCropArea({{200, 100}, {100, 200}}, {300, 300}), IntRect(100, 50, 200, 250));

    CameraProfile p;
    p.supported = true;
    p.imageSizes = {{6000, 4000}};
    EXPECT_EQ(defaultCropSize(&p, {6024, 4020}), ImageSize(6000, 4000));
    EXPECT_EQ(defaultCropSize(nullptr, {6024, 4020}), ImageSize(6024, 4020));
    p.imageSizes = {{100, 100}, {300, 100}, {200, 150}};
    EXPECT_EQ(nearestImageSize({170, 170}, &p), ImageSize(300, 100));
    p.imageSizes.clear();
    EXPECT_EQ(nearestImageSize({170, 170}, &p), ImageSize(170, 170));
    p.supported = false;
    p.imageSizes = {{1, 1}};
    EXPECT_EQ(nearestImageSize({170, 170}, &p), ImageSize(170, 170));
}

TEST(RawHelpers, InterpolateByIso)
{
    const std::vector<CameraIsoParameters> params
        = {{3200, 2.5, 1.0}, {50, -0.25, 0.5}, {25600, 3.0, 1.0}, {200, 0.5, 0.7}};
    struct Case
    {
        double iso, exposure, shadow;
    };
    const Case cases[] = {{100, -0.25 + (0.5 + 0.25) * 50.0 / 150.0, 0.5 + 0.2 * 50.0 / 150.0},
                          {10, -0.25, 0.5},
                          {31200, 3.0, 1.0},
                          {3200, 2.5, 1.0}};
    for (const auto& c : cases) {
        const CameraIsoParameters p = InterpolateByISO(params, c.iso);
        EXPECT_EQ(p.iso, c.iso);
        EXPECT_NEAR(p.baselineExposure, c.exposure, 1e-12) << c.iso;
        EXPECT_NEAR(p.shadowScale, c.shadow, 1e-12) << c.iso;
    }
    const CameraIsoParameters e = InterpolateByISO({}, 400);
    EXPECT_EQ(e.baselineExposure, 0.0);
    EXPECT_EQ(e.shadowScale, 1.0);
}
