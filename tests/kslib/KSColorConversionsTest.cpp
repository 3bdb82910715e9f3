#include <gtest/gtest.h>

#include <cmath>

#include "kslib/KSColorConversions.h"
#include "kslib/KSPixel.h"

namespace {

template <typename T> void expectTriple(const ColorTriple<T>& got, double a, double b, double c, double tol)
{
    EXPECT_NEAR(got.c0, a, tol);
    EXPECT_NEAR(got.c1, b, tol);
    EXPECT_NEAR(got.c2, c, tol);
}

} // namespace

TEST(ColorConversions, HsvAndHsl)
{
    ColorTripled rgb;
    hsvToRgb(ColorTripled{1, 1, 1}, rgb);
    expectTriple(rgb, 1, 0, 0, 0);
    for (double h : {-0.5, 1.5}) {
        ColorTripled untouched{0.25, 0.5, 0.75};
        hsvToRgb(ColorTripled{h, 1, 1}, untouched);
        expectTriple(untouched, 0.25, 0.5, 0.75, 0);
    }
    hsvToRgb(ColorTripled{0.3, 0, 0.4}, rgb);
    expectTriple(rgb, 0.4, 0.4, 0.4, 1e-15);
    float r = -1, g = -1, b = -1;
    hsvToRgb(1.0f / 3.0f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_NEAR(r, 0, 1e-6);
    EXPECT_NEAR(g, 1, 1e-6);
    EXPECT_NEAR(b, 0, 1e-6);

    struct Case
    {
        double r, g, b, h, s, v;
    };
    const Case cases[]
        = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 1}, {0, 0, 1, 2.0 / 3, 1, 1}, {1, 0, 0.5, 11.0 / 12, 1, 1}};
    for (const Case& c : cases) {
        ColorTripled hsv;
        rgbToHsv(ColorTripled{c.r, c.g, c.b}, hsv);
        expectTriple(hsv, c.h, c.s, c.v, 1e-15);
        ColorTriplef hsvf;
        rgbToHsv(ColorTriplef{float(c.r), float(c.g), float(c.b)}, hsvf);
        expectTriple(hsvf, c.h, c.s, c.v, 1e-6);
    }
    // The record form clamps, the pointer form does not.
    ColorTripled clamped, plain;
    rgbToHsv(ColorTripled{2, -1, 0}, clamped);
    rgbToHsv(ColorTripled{1, 0, 0}, plain);
    expectTriple(clamped, plain.c0, plain.c1, plain.c2, 0);
    double h, s, v;
    rgbToHsv(2.0, -1.0, 0.0, &h, &s, &v);
    EXPECT_EQ(v, 2);

    ColorTripled hsl;
    rgbToHsl(ColorTripled{0.2, 0.2, 0.2}, hsl);
    expectTriple(hsl, 0, 0, 0.2, 1e-15);
    hslToRgb(ColorTripled{0, 1, 0.5}, rgb);
    expectTriple(rgb, 1, 0, 0, 1e-15);
    // Round trip through HSL in both precisions.
    const ColorTripled start{0.8, 0.3, 0.55};
    rgbToHsl(start, hsl);
    hslToRgb(hsl, rgb);
    expectTriple(rgb, 0.8, 0.3, 0.55, 1e-12);
    ColorTriplef hslf, rgbf;
    rgbToHsl(ColorTriplef{0.1f, 0.9f, 0.4f}, hslf);
    hslToRgb(hslf, rgbf);
    expectTriple(rgbf, 0.1, 0.9, 0.4, 1e-6);
}

TEST(ColorConversions, LabThroughSrgb)
{
    struct Case
    {
        double r, g, b, L, a, bb, tol;
    };
    const Case cases[] = {{0, 0, 0, 0, 0, 0, 1e-9},
                          {1, 1, 1, 100, 0, 0, 1e-4},
                          {0.5, 0.5, 0.5, 53.39, 0, 0, 0.01},
                          {1, 0, 0, 54.29, 80.81, 69.89, 0.01},
                          {0, 0, 1, 29.57, 68.30, -112.03, 0.01}};
    for (const Case& c : cases) {
        ColorTripled lab;
        rgbToLab(ColorTripled{c.r, c.g, c.b}, lab);
        expectTriple(lab, c.L, c.a, c.bb, c.tol);
        ColorTriplef labf;
        rgbToLab(ColorTriplef{float(c.r), float(c.g), float(c.b)}, labf);
        expectTriple(labf, c.L, c.a, c.bb, std::max(c.tol, 2e-3));
    }
    for (const ColorTripled start :
         {ColorTripled{0.2, 0.6, 0.4}, ColorTripled{0.9, 0.85, 0.1}, ColorTripled{0.01, 0.02, 0.03}}) {
        ColorTripled lab, back;
        rgbToLab(start, lab);
        labToRgb(lab, back);
        expectTriple(back, start.c0, start.c1, start.c2, 1e-5);
    }
    // The sRGB decode is continuous at 0.04045.
    ColorTripled below, above;
    rgbToXyz(ColorTripled{0.04045 - 1e-12, 0, 0}, below, kSrgbToXyzD50);
    rgbToXyz(ColorTripled{0.04045 + 1e-12, 0, 0}, above, kSrgbToXyzD50);
    EXPECT_NEAR(below.c0, above.c0, 1e-8); // the two pieces meet to about 1e-6 relative
}

TEST(ColorConversions, LinearRgbLuvLchAndCmyk)
{
    ColorTripled xyz;
    linearRgbToXyz(ColorTripled{1, 1, 1}, xyz);
    expectTriple(xyz, 0.950456, 1.0, 1.0, 1e-6);
    ColorTripled luv;
    xyzToLuv(ColorTripled{0.5, 1, 0.5}, luv);
    EXPECT_NEAR(luv.c0, 100, 1e-12);

    // Black: 0 / 0 in the chromaticity used to give NaN.
    xyzToLuv(ColorTripled{0, 0, 0}, luv);
    expectTriple(luv, 0, 0, 0, 0);
    linearRgbToLuv(ColorTripled{0, 0, 0}, luv);
    expectTriple(luv, 0, 0, 0, 0);
    ColorTripled rgb{9, 9, 9};
    luvToXyz(ColorTripled{0, 12, -7}, xyz);
    expectTriple(xyz, 0, 0, 0, 0);
    luvToLinearRgb(ColorTripled{0, 12, -7}, rgb);
    expectTriple(rgb, 0, 0, 0, 0);

    // Luv round trip for an in-gamut colour.
    const ColorTripled start{0.3, 0.5, 0.2};
    linearRgbToLuv(start, luv);
    luvToLinearRgb(luv, rgb);
    expectTriple(rgb, 0.3, 0.5, 0.2, 1e-6);

    ColorTripled lch, lab;
    labToLch(ColorTripled{50, 0, 10}, lch);
    expectTriple(lch, 50, 10, M_PI / 2, 1e-12);
    lchToLab(ColorTripled{50, 10, M_PI}, lab);
    expectTriple(lab, 50, -10, 0, 1e-6);
    lchToLab(ColorTripled{50, 10, 4}, lab);
    expectTriple(lab, 50, 10 * std::cos(4.0), 10 * std::sin(4.0), 1e-9);
    labToLch(ColorTripled{50, 3, -1e-300}, lch);
    EXPECT_LT(lch.c2, 6.283185308);

    double cmyk[4];
    EXPECT_EQ(rgbToCmyk(ColorTripled{1, 0, 0}, cmyk), 1);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[1], 1);
    EXPECT_EQ(cmyk[2], 1);
    EXPECT_EQ(cmyk[3], 0);
    EXPECT_EQ(rgbToCmyk(ColorTripled{0, 0, 0}, cmyk), 0);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[3], 1);

    struct Case
    {
        double c, m, y, k, r, g, b;
    };
    const Case cases[] = {{0, 0, 0, 1, 0, 0, 0}, {0.5, 0, 0, 0, 0.5, 1, 1}, {2, 0, 0, 0, 0, 1, 1}};
    for (const Case& c : cases) {
        double r, g, b;
        cmykToRgb(c.c, c.m, c.y, c.k, &r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

TEST(ColorConversions, PixelOperations)
{
    const PixelOrganization rgb(ColorModelRGB, 3, false);
    struct Case
    {
        double r, g, b, want;
    };
    const Case cases[] = {{200, 10, 10, 0}, {100, 200, 200, 0}, {20, 200, 30, 255}, {127, 0, 0, 255}};
    for (const Case& c : cases) {
        Pixel<double> src(rgb), dst(rgb);
        src[0] = c.r;
        src[1] = c.g;
        src[2] = c.b;
        contrastingGray(src, dst);
        EXPECT_EQ(dst[0], c.want);
        EXPECT_EQ(dst[1], c.want);
        EXPECT_EQ(dst[2], c.want);
        invertColorSamples(src, dst);
        EXPECT_EQ(dst[0], 255 - c.r);
        EXPECT_EQ(dst[2], 255 - c.b);
    }

    // Opacity first: the colour channels follow it.
    PixelOrganization alphaFirst(ColorModelRGB, 3, true);
    alphaFirst.opacityLast = 0;
    Pixel<double> a(alphaFirst), b(alphaFirst);
    a[0] = 77;
    a[1] = 20;
    a[2] = 200;
    a[3] = 30;
    b[0] = 5;
    contrastingGray(a, b);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[1], 255);

    Pixel<unsigned char> p8(PixelOrganization(ColorModelRGB, 3, true));
    setOpaque(p8);
    EXPECT_EQ(p8[3], 255);
    Pixel<unsigned short> p16(alphaFirst);
    setOpaque(p16);
    EXPECT_EQ(p16[0], 32768);
    EXPECT_EQ(p16[3], 0);
    Pixel<unsigned char> noAlpha(rgb);
    setOpaque(noAlpha);
    EXPECT_EQ(noAlpha[0] + noAlpha[1] + noAlpha[2], 0);
}
