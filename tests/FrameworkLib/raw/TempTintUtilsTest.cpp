#include "FrameworkLib/raw/TempTintUtils.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngProPhotoSpace.h"

using namespace TempTintUtils;

namespace {

// A 16-bit ProPhoto region filled with one colour (0..32768 scale).
KSImageBuffer region(int w, int h, uint16_t r, uint16_t g, uint16_t b)
{
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), IntRect(0, 0, w, h), 2, false);
    image.maxValue = 32768;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return image;
}

} // namespace

TEST(TempTintUtils, SliderPositionsOfWorkedPairs)
{
    struct Case
    {
        float temperature, tint, position, tintPosition;
    };
    const Case cases[] = {
        {5000.0f, 0.0f, 0.0f, 0.0f},        {2000.0f, -150.0f, -100.0f, -100.0f},
        {50000.0f, 150.0f, 100.0f, 100.0f}, {1500.0f, 0.0f, -100.0f, 0.0f},
        {90000.0f, 300.0f, 100.0f, 100.0f}, {12500.0f, 75.0f, 50.0f, 50.0f}, // 80 mired: index 8
    };
    for (const Case& c : cases) {
        const auto p = sliderPositionsForTempTint(c.temperature, c.tint);
        EXPECT_NEAR(p.first, c.position, 1e-4f) << c.temperature;
        EXPECT_NEAR(p.second, c.tintPosition, 1e-4f) << c.tint;
    }
    // A NaN temperature lies in no interval: index 12, position +16.67.
    EXPECT_NEAR(sliderPositionsForTempTint(NAN, 0.0f).first, 200.0f / 12.0f, 1e-4f);
}

TEST(TempTintUtils, TemperatureFromPositionReadsTheMiredColumn)
{
    struct Case
    {
        float position, temperature;
    };
    // Index 14 - 12 p / 100: 14 -> 200 mired, 2 -> 20, 26 -> 500, 8 -> 80, 13 -> 150 + 0.5 x 25.
    const Case cases[] = {{0.0f, 5000.0f},
                          {100.0f, 50000.0f},
                          {-100.0f, 2000.0f},
                          {50.0f, 12500.0f},
                          {100.0f / 12.0f, 1e6f / 175.0f},
                          {-250.0f, 2000.0f},
                          {400.0f, 50000.0f},
                          {50.0f / 12.0f, 1e6f / 187.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(tempTintForSliderPositions(c.position, 0.0f).first, c.temperature, c.temperature * 1e-6f)
            << c.position;
    EXPECT_FLOAT_EQ(tempTintForSliderPositions(0.0f, -100.0f).second, -150.0f);
}

TEST(TempTintUtils, RelativeMovesReachTheEnds)
{
    struct Case
    {
        double tp, np, temperature, tint;
    };
    const Case cases[] = {
        {100.0, 0.0, 50000.0, 0.0}, {-100.0, -100.0, 2000.0, -150.0}, {250.0, 250.0, 50000.0, 150.0},
        {-250.0, 0.0, 2000.0, 0.0}, {0.0, 0.0, 5000.0, 0.0},
    };
    for (const Case& c : cases) {
        TempTint pair{5000.0, 0.0};
        applyTempTintSliders(pair, c.tp, c.np);
        EXPECT_NEAR(pair.temperature, c.temperature, c.temperature * 1e-6) << c.tp;
        EXPECT_NEAR(pair.tint, c.tint, 1e-4) << c.np;
    }
    // 0 % still clamps through slider space.
    TempTint hot{80000.0, 400.0};
    applyTempTintSliders(hot, 0.0, 0.0);
    EXPECT_NEAR(hot.temperature, 50000.0, 0.05);
    EXPECT_NEAR(hot.tint, 150.0, 1e-4);
}

TEST(TempTintUtils, PercentsBetweenRoundTrip)
{
    const TempTint start{5000.0, 0.0};
    const TempTint targets[] = {{4000.0, 25.0}, {2000.0, -150.0}, {50000.0, 150.0}, {6500.0, -10.0}};
    for (const TempTint& t : targets) {
        const auto percents = sliderPercentsBetween(start, t);
        TempTint moved = start;
        applyTempTintSliders(moved, percents.first, percents.second);
        EXPECT_NEAR(moved.temperature, t.temperature, 1e-3) << t.temperature;
        EXPECT_NEAR(moved.tint, t.tint, 1e-3) << t.tint;
    }
}

TEST(TempTintUtils, PickWhiteBalanceOfAGreyRegion)
{
    const DngInfoRecord empty;
    float t = 123.0f, n = 456.0f;
    const KSImageBuffer grey = region(5, 5, 9000, 9000, 9000);
    ASSERT_TRUE(pickWhiteBalance(grey, empty, t, n));
    // ProPhoto's white is D50; the slider positions lie near the middle of the scale.
    EXPECT_LT(std::fabs(t), 5.0f);
    EXPECT_LT(std::fabs(n), 15.0f);

    // A pixel far from the centre colour does not count.
    KSImageBuffer mixed = region(5, 5, 9000, 9000, 9000);
    auto* corner = reinterpret_cast<uint16_t*>(mixed.PixelAddress(0, 0));
    corner[0] = 30000;
    corner[1] = 100;
    corner[2] = 100;
    float t2 = 0.0f, n2 = 0.0f;
    ASSERT_TRUE(pickWhiteBalance(mixed, empty, t2, n2));
    EXPECT_EQ(t2, t);
    EXPECT_EQ(n2, n);

    // A warm region moves the temperature slider towards the warm end.
    float tw = 0.0f, nw = 0.0f;
    ASSERT_TRUE(pickWhiteBalance(region(3, 3, 12000, 9000, 6000), empty, tw, nw));
    EXPECT_LT(tw, t - 5.0f);
}

TEST(TempTintUtils, PickWhiteBalanceRefusals)
{
    const DngInfoRecord empty;
    struct Case
    {
        const char* what;
        uint16_t value;
    };
    const Case cases[] = {{"all black", 0}, {"blown out", 32768}};
    for (const Case& c : cases) {
        float t = 7.0f, n = 8.0f;
        EXPECT_FALSE(pickWhiteBalance(region(4, 4, c.value, c.value, c.value), empty, t, n)) << c.what;
        EXPECT_EQ(t, 7.0f) << c.what;
        EXPECT_EQ(n, 8.0f) << c.what;
    }

    float t = 7.0f, n = 8.0f;
    KSImageBuffer nothing(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), IntRect(0, 0, 0, 0), 2,
                          false);
    EXPECT_FALSE(pickWhiteBalance(nothing, empty, t, n));

    // Double samples have no colour transform.
    KSImageBuffer doubles(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), IntRect(0, 0, 2, 2), 8,
                          false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                reinterpret_cast<double*>(doubles.PixelAddress(x, y))[c] = 0.3;
    EXPECT_FALSE(pickWhiteBalance(doubles, empty, t, n));
    EXPECT_EQ(t, 7.0f);
}

namespace {

// A camera whose channels are linear ProPhoto (one D50 illuminant), shot at D50.
DngInfoRecord proPhotoCameraRecord()
{
    using namespace platform::dng;
    DngCameraProfile profile;
    profile.setCalibrationIlluminant1(kIlluminantD50);
    profile.setColorMatrix1(DngProPhotoSpace::fromPCS());
    DngNegative negative;
    negative.setColorChannels(3);
    DngInfoRecord record;
    record.setNegativeInfo(negative);
    record.setCameraProfile(profile);
    record.setWhiteXY(0.3457, 0.3585);
    return record;
}

} // namespace

TEST(TempTintUtils, RawNeutralsGivePercentagesFromTheRecordsWhite)
{
    const DngInfoRecord record = proPhotoCameraRecord();
    struct Case
    {
        const char* what;
        float neutral[3];
        bool warmer;
    };
    const Case cases[] = {{"the shot white", {0.5f, 0.5f, 0.5f}, false}, {"a bluish grey", {0.4f, 0.5f, 0.7f}, true}};
    for (const Case& c : cases) {
        float t = 0.0f, n = 0.0f;
        ASSERT_TRUE(sliderValuesForNeutral(c.neutral, kColorSpaceLinearProPhoto, record, t, n)) << c.what;
        if (c.warmer) {
            EXPECT_GT(t, 5.0f) << c.what; // neutralising blue needs a warmer white
        } else {
            EXPECT_NEAR(t, 0.0f, 0.5f) << c.what;
            EXPECT_NEAR(n, 0.0f, 0.5f) << c.what;
        }
    }
    // A zero channel has no white: refused, outputs untouched.
    const float dark[3] = {0.0f, 0.3f, 0.3f};
    float t = 3.0f, n = 4.0f;
    EXPECT_FALSE(sliderValuesForNeutral(dark, kColorSpaceLinearProPhoto, record, t, n));
    EXPECT_EQ(t, 3.0f);

    // The eyedropper on camera data answers percentages too.
    KSImageBuffer camera(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearCamera), IntRect(0, 0, 3, 3), 2,
                         false);
    camera.maxValue = 32768;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int ch = 0; ch < 3; ++ch)
                reinterpret_cast<uint16_t*>(camera.PixelAddress(x, y))[ch] = 8000;
    ASSERT_TRUE(pickWhiteBalance(camera, record, t, n));
    EXPECT_NEAR(t, 0.0f, 0.5f);
    EXPECT_NEAR(n, 0.0f, 0.5f);
}
