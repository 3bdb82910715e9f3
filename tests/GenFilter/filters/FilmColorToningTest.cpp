#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "GenFilter/filters/FilmColorToning.h"
#include "kslib/KSColorConversions.h"
#include "kslib/KSImageBuffer.h"

namespace {

float lightness(const float* p)
{
    return (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2.0f;
}

} // namespace

TEST(ColorInkToning, TintKeepsLightness)
{
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, true, 1003), IntRect(0, 0, 3, 1), 4, false);
    auto* p = reinterpret_cast<float*>(image.data);
    const float pixels[3][4] = {{0.7f, 0.5f, 0.3f, 0.25f}, {0.1f, 0.1f, 0.1f, 1.0f}, {0.6f, 0.6f, 0.6f, 0.5f}};
    std::copy(&pixels[0][0], &pixels[0][0] + 12, p);
    const float ink1[3] = {1.0f, 0.5f, 0.2f}, ink2[3] = {0.2f, 0.3f, 1.0f};
    KSImageBuffer out(PixelOrganization(ColorModelRGB, 3, true, 1003), image.bounds, 4, false);
    // Ink 1 alone at full strength on a pixel at its position: tint 1 + (i1 - 1) k, k = 0.85.
    splitToneImage(image, out, ink1, ink2, 1.0f, 0.0f, 0.6f, 0.15f);
    const auto* o = reinterpret_cast<const float*>(out.data);
    const float k = 0.85f;
    ColorTriplef tinted{0.6f * (1.0f + (ink1[0] - 1.0f) * k), 0.6f * (1.0f + (ink1[1] - 1.0f) * k),
                        0.6f * (1.0f + (ink1[2] - 1.0f) * k)},
        hsl, expected;
    rgbToHsl(tinted, hsl);
    hsl.c2 = 0.6f;
    hslToRgb(hsl, expected);
    EXPECT_NEAR(o[8], expected.c0, 1e-6f);
    EXPECT_NEAR(o[9], expected.c1, 1e-6f);
    EXPECT_NEAR(o[10], expected.c2, 1e-6f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lightness(o + 4 * i), lightness(pixels[i]), 1e-6f) << i;
        EXPECT_EQ(o[4 * i + 3], pixels[i][3]);
    }
    // No strength: the HSL round trip only.
    splitToneImage(image, out, ink1, ink2, 0.0f, 0.0f, 0.6f, 0.15f);
    EXPECT_NEAR(o[0], 0.7f, 1e-6f);
    EXPECT_NEAR(o[2], 0.3f, 1e-6f);
}

TEST(ColorInkToning, GradientWidths)
{
    std::vector<unsigned char> bytes(768, 1);
    makeSplitToningGradient(100, 15, 0, 0, QString(), QString(), 256, bytes.data());
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(bytes[size_t(3 * j + 1)], j);
    // Ink 2 at 0.15 already weighs s(0.7) = 0.784 at black.
    const QString blue = QStringLiteral("RGB: 0 0 255 ");
    unsigned char one[3] = {9, 9, 9};
    makeSplitToningGradient(100, 15, 0, 100, blue, blue, 1, one);
    EXPECT_EQ(one[0], 0); // n = 1: the toning of black, no division by 0
    unsigned char untouched[3] = {9, 9, 9};
    makeSplitToningGradient(100, 15, 0, 100, blue, blue, 0, untouched);
    makeSplitToningGradient(100, 15, 0, 100, blue, blue, -4, untouched);
    EXPECT_EQ(untouched[0], 9);
}
