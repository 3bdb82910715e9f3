#include <gtest/gtest.h>

#include <cmath>

#include "FrameworkLib/color/CIELABColorWheel.h"
#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

const CIELABColorWheel& wheel()
{
    return CIELABColorWheel::instance();
}

CIELABColorWheel::Rgb8 pixel(const KSImageBuffer& image, int x, int y, uint8_t* alpha = nullptr)
{
    const uint8_t* p = image.PixelAddress(x, y);
    if (alpha)
        *alpha = p[3];
    return {p[0], p[1], p[2]};
}

int distance(CIELABColorWheel::Rgb8 a, CIELABColorWheel::Rgb8 b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

} // namespace

TEST(CIELABColorWheel, HueTablesAndColours)
{
    float l, c;
    wheel().lookupHue(1.571f, l, c);
    EXPECT_NEAR(l, 0.9f, 0.02f);
    EXPECT_EQ(c, 1.0f);
    wheel().lookupHue(3.142f, l, c);
    EXPECT_NEAR(l, 0.4f, 0.03f);
    wheel().lookupHue(3.927f, l, c);
    EXPECT_NEAR(l, 0.73f, 0.03f);

    EXPECT_LE(distance(wheel().colorForHue(0.0f), wheel().colorForHue(6.2831855f)), 1);
    // -0.1: the lightness of 2pi - 0.1, the sine and cosine of hue 0.
    float lightness, chroma, r, g, b;
    wheel().lookupHue(6.2831855f - 0.1f, lightness, chroma);
    ColorSpaceConversion::instance().lchToSRGB(lightness, chroma, 0.0f, r, g, b);
    const CIELABColorWheel::Rgb8 expected
        = {uint8_t(std::min(1.0f, std::max(0.0f, r)) * 255.0f), uint8_t(std::min(1.0f, std::max(0.0f, g)) * 255.0f),
           uint8_t(std::min(1.0f, std::max(0.0f, b)) * 255.0f)};
    EXPECT_EQ(distance(wheel().colorForHue(-0.1f), expected), 0);
    // Yellow is light, blue dark.
    const auto yellow = wheel().colorForHue(1.571f), blue = wheel().colorForHue(4.912f);
    EXPECT_GT(yellow.r + yellow.g, blue.r + blue.g);
}

TEST(CIELABColorWheel, WheelImage)
{
    auto image = wheel().makeColorWheel(500, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bounds, IntRect(0, 0, 500, 500));
    EXPECT_EQ(image->sampleBytes, 1);
    EXPECT_EQ(image->organization.colorSpace, kColorSpaceSRGB);
    EXPECT_TRUE(image->organization.hasOpacity);
    for (auto corner :
         {std::make_pair(0, 0), std::make_pair(499, 0), std::make_pair(0, 499), std::make_pair(499, 499)}) {
        uint8_t alpha = 1;
        const auto p = pixel(*image, corner.first, corner.second, &alpha);
        EXPECT_EQ(p.r, 80);
        EXPECT_EQ(p.g, 80);
        EXPECT_EQ(p.b, 80);
        EXPECT_EQ(alpha, 0);
    }
    // Right end of the middle rows (the last pixel inside the disc): hue 0; top of the middle
    // columns: hue pi/2.
    for (int row : {249, 250}) {
        uint8_t alpha = 0;
        EXPECT_LE(distance(pixel(*image, 498, row, &alpha), wheel().colorForHue(0.0f)), 2) << row;
        EXPECT_EQ(alpha, 255);
    }
    for (int column : {249, 250})
        EXPECT_LE(distance(pixel(*image, column, 1), wheel().colorForHue(1.5707964f)), 2) << column;
    // One hue, one colour, whatever the distance from the centre (both on the 45 degree line).
    EXPECT_EQ(distance(pixel(*image, 400, 99), pixel(*image, 300, 199)), 0);

    auto crossed = wheel().makeColorWheel(500, true);
    const auto onCross = pixel(*crossed, 400, 250), offCross = pixel(*crossed, 400, 249);
    EXPECT_LT(onCross.r + onCross.g + onCross.b, offCross.r + offCross.g + offCross.b);

    EXPECT_FALSE(wheel().makeColorWheel(1, false));
    EXPECT_FALSE(wheel().makeColorWheel(0, true));
    EXPECT_TRUE(wheel().makeColorWheel(2, false));
}
