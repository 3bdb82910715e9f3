#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FrameworkLib/lenscorrection/LensfunCorrector.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "LensTestData.h"
#include "kslib/KSImage.h"

namespace {

MediaParams paramsWith(std::initializer_list<std::pair<const char*, int>> values)
{
    MediaParams p;
    for (const auto& v : values) {
        const char* k = v.first;
        const char code[5] = {k[0], k[1], k[2], k[3], 0};
        p.setValue(paramKey(code), v.second);
    }
    return p;
}

PixelOrganization org(int colours, bool alpha)
{
    return PixelOrganization(colours == 3 ? ColorModelRGB : ColorModelGray, colours, alpha, kColorSpaceNone);
}

template <typename T> std::shared_ptr<Image<T>> noiseImage(const IntRect& r, int colours, bool alpha, float scale)
{
    auto img = std::make_shared<Image<T>>(org(colours, alpha), r);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0, scale);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < img->organization.channelCount; ++c)
                img->PixelPtr(x, y)[c] = T(dist(gen));
    return img;
}

template <typename T> bool samePixels(const Image<T>& a, const Image<T>& b)
{
    if (!(a.bounds == b.bounds))
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int x = a.bounds.left; x < a.bounds.right; ++x)
            for (int c = 0; c < a.organization.channelCount; ++c)
                if (std::memcmp(&a.PixelPtr(x, y)[c], &b.PixelPtr(x, y)[c], sizeof(T)) != 0)
                    return false;
    return true;
}

// A lens of the installed data with distortion, TCA and vignetting calibrated.
std::shared_ptr<const XML::Lens> fullyCalibratedLens()
{
    const auto lenses = installedLensesWhere(
        [](const XML::Lens& l) {
            const auto& c = l.calibration;
            return !c.distortionModels.ptlensDistortionForFocal.isEmpty() && !c.tcaModels.linearTCAForFocal.isEmpty()
                && !c.vignettingModels.paVignettingForFocalApertureDistance.isEmpty();
        },
        1);
    return lenses.empty() ? nullptr : lenses.front();
}

const MediaParams kAllFromProfile = paramsWith({{"LCep", 1}, {"LCec", 1}, {"LCev", 1}});

TEST(LensfunCorrector, AllOffCopiesExactlyAndModeOneWithoutProfileIsOff)
{
    const IntRect rect(0, 0, 40, 30);
    for (const MediaParams& p : {paramsWith({{"LCep", 2}, {"LCec", 2}, {"LCev", 2}}), kAllFromProfile}) {
        LensfunCorrector corrector;
        corrector.setWithoutProfile(1.5, 35, 4, 3);
        corrector.configure(p, rect);
        EXPECT_FALSE(corrector.distortionEnabled() || corrector.tcaEnabled() || corrector.vignettingEnabled());
        const auto src = noiseImage<float>(rect, 3, false, 4.0f);
        Image<float> dst(src->organization, rect);
        ASSERT_TRUE(corrector.correct(*src, dst));
        EXPECT_TRUE(samePixels(*src, dst));
    }
}

TEST(LensfunCorrector, ManualSettingsShapeTheModels)
{
    const IntRect rect(0, 0, 60, 40);
    LensfunCorrector corrector;
    corrector.setWithoutProfile(std::nan(""), 0, 0, 0);
    // Manual TCA of zeros gives three equal coordinates; corner 0 gives a table of 1.0.
    corrector.configure(paramsWith({{"LCep", 3}, {"LMdb", 40}, {"LCec", 3}, {"LCev", 3}, {"LMvc", 0}}), rect);
    EXPECT_EQ(int(corrector.tca().model), 13);
    std::vector<LensMapPoint> map;
    corrector.fillRowMap(true, 0, 60, 3, map);
    ASSERT_EQ(map.size(), 180u);
    for (size_t i = 0; i < map.size(); i += 3) {
        EXPECT_EQ(map[i].x, map[i + 1].x);
        EXPECT_EQ(map[i + 2].y, map[i + 1].y);
    }
    for (float v : corrector.vignettingTable())
        ASSERT_EQ(v, 1.0f);

    // A corner below the panel's range is read as 0, not as an arccosine past 1.
    corrector.configure(paramsWith({{"LCev", 3}, {"LMvc", -50}, {"LMvm", -300}}), rect);
    for (float v : corrector.vignettingTable())
        ASSERT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(corrector.vignettingPower(), 1.0f);

    // The strongest corner: no gain below the floor, also extrapolated far past the table.
    for (int midpoint : {100, -100}) {
        corrector.configure(paramsWith({{"LCev", 3}, {"LMvc", 200 - 100 * (midpoint < 0)}, {"LMvm", midpoint}}), rect);
        for (float r : {0.5f, 1.0f, 1.5f, 3.0f, 100.0f})
            EXPECT_GE(corrector.vignettingGain(r * corrector.maxRadius(), corrector.maxRadius()), 0.025f) << r;
        EXPECT_LT(corrector.vignettingGain(corrector.maxRadius(), corrector.maxRadius()), 0.7f);
    }
}

TEST(LensfunCorrector, GeometryOfSmallAndOffsetRectangles)
{
    LensfunCorrector a, b, c;
    for (LensfunCorrector* k : {&a, &b, &c})
        k->setWithoutProfile(1.0, 0, 0, 0);
    const MediaParams p = paramsWith({{"LCep", 3}, {"LMdb", 50}});
    a.configure(p, IntRect(0, 0, 1, 1));
    b.configure(p, IntRect(0, 0, 2, 2));
    EXPECT_TRUE(std::isfinite(a.normScale()));
    EXPECT_EQ(a.normScale(), b.normScale());
    EXPECT_EQ(a.centreX(), b.centreX());
    // The same picture placed elsewhere maps its pixels by the same offset.
    b.configure(p, IntRect(0, 0, 40, 30));
    c.configure(p, IntRect(100, 50, 140, 80));
    std::vector<LensMapPoint> mb, mc;
    b.fillRowMap(false, 0, 40, 3, mb);
    c.fillRowMap(false, 100, 140, 53, mc);
    for (size_t i = 0; i < mb.size(); ++i) {
        EXPECT_NEAR(mc[i].x - 100, mb[i].x, 1e-3);
        EXPECT_NEAR(mc[i].y - 50, mb[i].y, 1e-3);
    }
}

TEST(LensfunCorrector, ProfileAmountsAndRepeatedConfiguration)
{
    const auto lens = fullyCalibratedLens();
    if (!lens)
        GTEST_SKIP() << "no fully calibrated lens installed";
    const LensProfile profile(lens, lens->cropFactor);
    const IntRect rect(0, 0, 300, 200);
    const float focal = float(lens->calibration.distortionModels.ptlensDistortionForFocal.firstKey());

    LensfunCorrector once, twice;
    for (LensfunCorrector* k : {&once, &twice})
        k->setProfile(&profile, focal, 4, 10);
    const MediaParams p = paramsWith({{"LCep", 1}, {"LCpd", 150}, {"LCec", 1}, {"LCvc", 50}, {"LCev", 1}});
    once.configure(p, rect);
    twice.configure(p, rect);
    twice.configure(p, rect);
    EXPECT_EQ(once.distortion().constants, twice.distortion().constants);
    EXPECT_EQ(once.tca().constants, twice.tca().constants);
    EXPECT_EQ(once.autoScale(), twice.autoScale());
    EXPECT_EQ(once.radialTables()[0].values, twice.radialTables()[0].values);
    EXPECT_EQ(once.vignettingTable(), twice.vignettingTable());

    // Amount 0 zeroes the constants but still resamples, through a scale just below 1.
    LensfunCorrector zero;
    zero.setProfile(&profile, focal, 4, 10);
    zero.configure(paramsWith({{"LCep", 1}, {"LCpd", 0}}), rect);
    EXPECT_TRUE(zero.distortionEnabled());
    for (double c : zero.distortion().constants)
        EXPECT_EQ(c, 0.0);
    EXPECT_LT(zero.autoScale(), 1.0f);
    EXPECT_GT(zero.autoScale(), 0.98f);
}

TEST(LensfunCorrector, LensCentreOnTheBorderKeepsTheScale)
{
    const auto lens = fullyCalibratedLens();
    if (!lens)
        GTEST_SKIP() << "no fully calibrated lens installed";
    // The installed lens with its optical centre moved onto the top-left pixel of a square.
    auto moved = std::make_shared<XML::Lens>(*lens);
    moved->center = QPointF(-1, -1);
    const LensProfile profile(moved, lens->cropFactor);
    const float focal = float(lens->calibration.distortionModels.ptlensDistortionForFocal.firstKey());
    LensfunCorrector corrector;
    corrector.setProfile(&profile, focal, 4, 10);
    corrector.configure(paramsWith({{"LCep", 1}, {"LCpd", 0}}), IntRect(0, 0, 50, 50));
    // The border points next to the centre scale down (their source cells are rounded
    // outwards), but the centre itself must not collapse the picture to a point.
    EXPECT_GT(corrector.autoScale(), 0.5f);
    EXPECT_LE(corrector.autoScale(), 1.0f);
    // A single pixel on the centre has no usable border point at all.
    corrector.configure(paramsWith({{"LCep", 1}, {"LCpd", 0}}), IntRect(0, 0, 1, 1));
    EXPECT_EQ(corrector.autoScale(), 1.0f);
}

TEST(LensfunCorrector, VignettingDivisionLimits)
{
    const IntRect rect(0, 0, 64, 48);
    LensfunCorrector corrector;
    corrector.setWithoutProfile(1.0, 0, 0, 0);

    // Float keeps values above 1.0 where the gain is 1 (the corner setting 0).
    corrector.configure(paramsWith({{"LCev", 3}, {"LMvc", 0}}), rect);
    Image<float> f(org(3, false), rect), fo(org(3, false), rect);
    f.Fill(2.5f, rect);
    ASSERT_TRUE(corrector.correct(f, fo));
    EXPECT_EQ(fo.PixelPtr(32, 24)[0], 2.5f);

    // 16-bit brightened past 65535 stops there instead of wrapping.
    corrector.configure(paramsWith({{"LCev", 3}, {"LMvc", 200}}), rect);
    Image<unsigned short> s(org(3, false), rect), so(org(3, false), rect);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                s.PixelPtr(x, y)[c] = 60000;
    ASSERT_TRUE(corrector.correct(s, so));
    unsigned short lowest = 65535, highest = 0;
    for (int y = 1; y < 47; ++y)
        for (int x = 1; x < 63; ++x) {
            lowest = std::min(lowest, so.PixelPtr(x, y)[0]);
            highest = std::max(highest, so.PixelPtr(x, y)[0]);
        }
    EXPECT_GE(lowest, 60000);
    EXPECT_EQ(highest, 65535);
}

TEST(LensfunCorrector, OtherLayoutsAreCopiedAndMixedSampleSizesRefused)
{
    const IntRect rect(0, 0, 20, 10);
    LensfunCorrector corrector;
    corrector.setWithoutProfile(1.0, 0, 0, 0);
    corrector.configure(paramsWith({{"LCep", 3}, {"LMdb", 80}, {"LCec", 3}, {"LMcr", 50}}), rect);
    for (int colours : {1, 2}) {
        const auto src = noiseImage<unsigned short>(rect, colours, false, 30000);
        Image<unsigned short> dst(src->organization, rect);
        ASSERT_TRUE(corrector.correct(*src, dst));
        EXPECT_TRUE(samePixels(*src, dst)) << colours;
    }
    const auto src = noiseImage<unsigned short>(rect, 3, false, 30000);
    Image<float> dst(src->organization, rect);
    dst.Fill(-1.0f, rect);
    EXPECT_FALSE(corrector.correct(*src, dst));
    EXPECT_EQ(dst.PixelPtr(3, 3)[0], -1.0f);
}

template <typename T> void expectTilesIndependent(bool alpha)
{
    const auto lens = fullyCalibratedLens();
    if (!lens)
        GTEST_SKIP() << "no fully calibrated lens installed";
    const LensProfile profile(lens, lens->cropFactor * 1.2);
    const IntRect rect(0, 0, 91, 67);
    LensfunCorrector corrector;
    corrector.setProfile(&profile, float(lens->focal.min > 0 ? lens->focal.min : 50), 4, 10);
    corrector.configure(paramsWith({{"LCep", 1}, {"LCec", 1}, {"LCev", 1}, {"LCpv", 150}}), rect);
    const auto src = noiseImage<T>(rect, 3, alpha, sizeof(T) == 4 ? 1.0f : 250.0f);
    Image<T> whole(src->organization, rect);
    ASSERT_TRUE(corrector.correct(*src, whole));
    for (int split : {2, 3}) {
        Image<T> tiled(src->organization, rect);
        for (int ty = 0; ty < split; ++ty)
            for (int tx = 0; tx < split; ++tx) {
                const IntRect tile(rect.Width() * tx / split, rect.Height() * ty / split,
                                   rect.Width() * (tx + 1) / split, rect.Height() * (ty + 1) / split);
                Image<T> view(tiled, tile);
                ASSERT_TRUE(corrector.correct(*src, view));
            }
        EXPECT_TRUE(samePixels(whole, tiled)) << split * split << " tiles";
    }
}

TEST(LensfunCorrector, TilesGiveTheWholeImage)
{
    expectTilesIndependent<unsigned char>(false);
    expectTilesIndependent<unsigned short>(true);
    expectTilesIndependent<float>(false);
}

TEST(LensfunCorrector, WithoutVignettingEqualsCorrectWithVignettingOff)
{
    const auto lens = fullyCalibratedLens();
    if (!lens)
        GTEST_SKIP() << "no fully calibrated lens installed";
    const LensProfile profile(lens, lens->cropFactor);
    const IntRect rect(0, 0, 64, 48);
    LensfunCorrector corrector;
    corrector.setProfile(&profile, float(lens->focal.min > 0 ? lens->focal.min : 50), 4, 10);
    corrector.configure(paramsWith({{"LCep", 1}, {"LCec", 1}, {"LCev", 0}}), rect);
    const auto src = noiseImage<unsigned short>(rect, 3, false, 60000.0f);
    Image<unsigned short> expected(src->organization, rect), actual(src->organization, rect);
    ASSERT_TRUE(corrector.correct(*src, expected));
    ASSERT_TRUE(corrector.correctWithoutVignetting(*src, actual));
    EXPECT_TRUE(samePixels(expected, actual));

    // The small helpers.
    corrector.setHalfExtents(IntRect(0, 0, 300, 200));
    EXPECT_EQ(corrector.halfWidth(), 150.0f);
    EXPECT_EQ(corrector.maxRadius(), 100.0f);
    corrector.setRadialTableSizeFromDiagonal(IntRect(0, 0, 300, 400));
    EXPECT_EQ(corrector.radialTableSize(), 500);
    EXPECT_FLOAT_EQ(LensfunCorrector::apertureHalfAngle(2.0f), std::atan(0.25f));
    EXPECT_FLOAT_EQ(corrector.manualVignettingAngle(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(corrector.channelScale(1, 2.0f, 0.5f, 1.0f), 2.0f * corrector.distortionFactor(0.5f));
}

} // namespace
