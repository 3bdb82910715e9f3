#include <gtest/gtest.h>

#include <cmath>

#include <lcms2.h>

#include "FrameworkLib/raw/ColorConversionContext.h"
#include "FrameworkLib/raw/RawColorHelpers.h"

TEST(ColorConversionContext, AdaptationBetweenSpaces)
{
    ColorSpaceMatrixTable t;
    static_assert(sizeof(ColorSpaceMatrixTable) == 144 * sizeof(double), "144 doubles");
    const auto same = t.adaptationBetweenSpaces(1000, 1000);
    EXPECT_EQ(same, (ColorSpaceMatrixTable::Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    for (int to : {1103, 1005}) {
        const auto m = t.adaptationBetweenSpaces(1003, to);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[size_t(i)], i % 4 == 0 ? 1.0 : 0.0, 1e-7);
    }
    const double expected[9]
        = {1.0478111, 0.0228878, -0.050118, 0.0295455, 0.9904779, -0.0170465, -0.0092322, 0.0150395, 0.7521858};
    const auto d65ToD50 = t.adaptationBetweenSpaces(1000, 1003);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(d65ToD50[size_t(i)], expected[i], 5e-7) << i;
    // Any other code is sRGB with D65 white.
    const auto other = t.adaptationBetweenSpaces(5000, 1002);
    const auto srgb = t.adaptationBetweenSpaces(1000, 1002);
    EXPECT_EQ(other, srgb);
    EXPECT_EQ(colorSpaceConversionMatrix(t, 1003, 1003), same);
    // sRGB white converts to ProPhoto white.
    const auto m = colorSpaceConversionMatrix(t, 1000, 1003);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[size_t(i * 3)] + m[size_t(i * 3 + 1)] + m[size_t(i * 3 + 2)], 1.0, 2e-4);
}

TEST(ColorConversionContext, HueStableTone)
{
    float r = 0.1f, g = 0.77f, b = 0.9f;
    ColorConversionContext::hueStableTone(r, g, b, 0.2f, 0.5f, 0.8f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    r = 0.3f, g = 0.4f, b = 0.5f;
    ColorConversionContext::hueStableTone(r, g, b, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(g, 0.4f);
    r = 0.7f, g = 0.0f, b = 0.2f;
    ColorConversionContext::hueStableTone(r, g, b, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(g, 0.7f);
}

TEST(ColorConversionContext, ReferenceProfilesHaveTheirColorimetry)
{
    const ColorConversionContext ctx;
    struct Case
    {
        const std::vector<unsigned char>* bytes;
        bool gray;
        double white[3];
        double red[3];
        double gamma; // 0: the sRGB curve
    };
    const Case cases[] = {
        {&ctx.proPhotoProfile, false, {0.9642, 1.0, 0.8249}, {0.7977, 0.2880, 0.0}, 461.0 / 256.0},
        {&ctx.sRgbProfile, false, {0.9505, 1.0, 1.0891}, {0.4361, 0.2225, 0.0139}, 0.0},
        {&ctx.adobeRgbProfile, false, {0.9505, 1.0, 1.0891}, {0.6097, 0.3111, 0.0195}, 563.0 / 256.0},
        {&ctx.grayGamma18Profile, true, {0.9505, 1.0, 1.0891}, {}, 461.0 / 256.0},
        {&ctx.grayGamma22Profile, true, {0.9505, 1.0, 1.0891}, {}, 563.0 / 256.0},
    };
    for (const auto& c : cases) {
        const auto& b = *c.bytes;
        ASSERT_GT(b.size(), 128u);
        EXPECT_EQ(size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3], b.size());
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "acsp");
        cmsHPROFILE p = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
        ASSERT_TRUE(p);
        EXPECT_EQ(cmsGetDeviceClass(p), cmsSigDisplayClass);
        const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigMediaWhitePointTag));
        ASSERT_TRUE(white);
        EXPECT_NEAR(white->X, c.white[0], 1e-4);
        EXPECT_NEAR(white->Z, c.white[2], 1e-4);
        const auto* curve
            = static_cast<const cmsToneCurve*>(cmsReadTag(p, c.gray ? cmsSigGrayTRCTag : cmsSigRedTRCTag));
        ASSERT_TRUE(curve);
        const double expected = c.gamma > 0 ? std::pow(0.5, c.gamma) : std::pow((0.5 + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), expected, 2e-4);
        if (!c.gray) {
            const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigRedColorantTag));
            ASSERT_TRUE(red);
            EXPECT_NEAR(red->X, c.red[0], 1e-4);
            EXPECT_NEAR(red->Y, c.red[1], 1e-4);
        }
        cmsCloseProfile(p);
    }
    // The ProPhoto matrix maps white to the D50 white.
    const auto& m = ctx.proPhotoToXyzD50;
    EXPECT_NEAR(m[0] + m[1] + m[2], 0.9642f, 1e-6);
    EXPECT_NEAR(m[3] + m[4] + m[5], 1.0f, 1e-6);
}
