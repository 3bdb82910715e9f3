#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>

#include "kslib/KSColor.h"
#include "kslib/KSPixel.h"

namespace {

KSColor make(int space, int c0, int c1, int c2, int c3 = 0)
{
    return KSColor(int32_t(space), int16_t(c0), int16_t(c1), int16_t(c2), int16_t(c3));
}

void expectComponents(const KSColor& c, int space, int c0, int c1, int c2, int c3)
{
    EXPECT_EQ(c.space, space);
    EXPECT_EQ(c.components[0], c0);
    EXPECT_EQ(c.components[1], c1);
    EXPECT_EQ(c.components[2], c2);
    EXPECT_EQ(c.components[3], c3);
}

// A conversion that turns HSB into a fixed RGB, to see that pixels take the converted value.
void fakeConversion(int32_t from, const int16_t src[4], int32_t to, int16_t dst[4])
{
    if (from == to) {
        std::copy(src, src + 4, dst);
    } else if (to == KSColor::RGB) {
        dst[0] = 10;
        dst[1] = 20;
        dst[2] = 30;
    }
}

} // namespace

TEST(KSColor, ConstructionEqualityAndNormalising)
{
    const KSColor def;
    expectComponents(def, 0, 192, 192, 192, 0);
    EXPECT_EQ(def.toString(), QStringLiteral("RGB: 192 192 192 "));
    EXPECT_EQ(def, KSColor(192, 192, 192));
    expectComponents(KSColor(1.0f, 0.5f, -0.2f), 0, 255, 127, 0, 0);
    expectComponents(KSColor(0.999f, 0.0f, 2.0f), 0, 254, 0, 255, 0);
    expectComponents(KSColor(300, -4, 7), 0, 300, -4, 7, 0);
    expectComponents(KSColor(QColor::fromHsv(0, 255, 255)), 0, 255, 0, 0, 0);
    expectComponents(KSColor((unsigned char)1, (unsigned char)2, (unsigned char)3), 0, 1, 2, 3, 0);

    EXPECT_EQ(make(4, 9, 1, 2, 3), make(4, 9, 7, 7, 7));
    EXPECT_NE(make(0, 1, 2, 3), make(1, 1, 2, 3));
    EXPECT_NE(make(2, 1, 2, 3, 4), make(2, 1, 2, 3, 5));

    struct Case
    {
        KSColor in;
        int space, c0, c1, c2, c3;
    };
    const Case cases[] = {{make(1, 400, -3, 300, 9), 1, 359, 0, 255, 0},
                          {make(4, 300, 7, 7, 7), 4, 255, 0, 0, 0},
                          {make(2, -1, 256, 5, 999), 2, 0, 255, 5, 255},
                          {make(9, 1, 2, 3, 4), 0, 192, 192, 192, 0}};
    for (const Case& c : cases) {
        KSColor v = c.in;
        v.normalize();
        expectComponents(v, c.space, c.c0, c.c1, c.c2, c.c3);
    }
}

TEST(KSColor, TextForm)
{
    EXPECT_EQ(KSColor(255, 0, 0).toString(), QStringLiteral("RGB: 255 0 0 "));
    EXPECT_EQ(make(4, 128, 5, 5).toString(), QStringLiteral("Gray: 128 "));
    EXPECT_EQ(make(2, 1, 2, 3, 4).toString(), QStringLiteral("CMYK: 1 2 3 4 "));
    EXPECT_EQ(make(3, -1, 2, 3).toString(), QStringLiteral("Lab: -1 2 3 "));
    EXPECT_EQ(make(7, 1, 2, 3, 4).toString(), QStringLiteral("1 2 3 "));

    struct Case
    {
        const char* text;
        int space, c0, c1, c2, c3;
    };
    const Case cases[] = {
        {"Lab: 10 20 30", 3, 10, 20, 30, 9},
        {"lab: 10 20 30", 0, 1, 2, 3, 9}, // keywords are case-sensitive: unchanged
        {"", 0, 1, 2, 3, 9},
        {"RGB: 1 2", 0, 1, 2, 0, 9},
        {"RGB: 0x1F 010 0b101", 0, 31, 8, 5, 9},
        {"HSB:   -7\t\n12   junk", 1, -7, 12, 0, 9},
        {"Gray: 200 ", 4, 200, 2, 3, 9},
        {"CMYK: 1 2 3 4", 2, 1, 2, 3, 4},
        {"RGB:1 2 3", 0, 1, 2, 3, 9}, // the keyword must stand as a word of its own
        {"RGB: 65537 0 0", 0, 1, 0, 0, 9}, // no range check: stored as 16 bits
    };
    for (const Case& c : cases) {
        KSColor v = make(0, 1, 2, 3, 9);
        v.fromString(QString::fromLatin1(c.text));
        SCOPED_TRACE(c.text);
        expectComponents(v, c.space, c.c0, c.c1, c.c2, c.c3);
    }
    // The text form reads back to the same value.
    for (const KSColor& c : {make(0, 12, 34, 56), make(1, 359, 0, 255), make(2, 1, 2, 3, 4), make(4, 77, 0, 0)}) {
        KSColor back(0, 0, 0);
        back.fromString(c.toString());
        EXPECT_EQ(back, c);
    }
}

TEST(KSColor, LongTextsAreReadOnlyAsFarAsNeeded)
{
    // A colour needs at most five words; the rest of a huge text is never looked at.
    const int size = 8 * 1024 * 1024;
    const QString manyWords = QStringLiteral("RGB: 1 2 3 ").append(QStringLiteral("4 ").repeated(size / 2));
    const QString longNumber = QStringLiteral("Gray: ").append(QString(size / 4, QLatin1Char('7')));
    QElapsedTimer timer;
    timer.start();
    KSColor v = make(0, 0, 0, 0, 9);
    v.fromString(manyWords);
    expectComponents(v, 0, 1, 2, 3, 9);
    v.fromString(longNumber);
    expectComponents(v, 4, -1, 2, 3, 9); // saturated at the 32-bit maximum, then kept as 16 bits
    EXPECT_LT(timer.elapsed(), 400); // reading every word took 750 ms; room for a loaded machine
}

TEST(KSColor, ConversionsGoThroughTheProcessFunction)
{
    EXPECT_EQ(colorConversionFunction(), &identityColorConversion);
    // With the identity-only conversion, anything but RGB reads as black.
    const QColor q = make(1, 100, 200, 50).toQColor();
    EXPECT_EQ(q, QColor(0, 0, 0, 255));
    EXPECT_EQ(KSColor(1, 2, 3).toQColor(), QColor(1, 2, 3));
    unsigned char rgb[3];
    make(0, 0x1FF, 0x100, 0x80).getRgb(rgb);
    EXPECT_EQ(rgb[0], 0xFF);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0x80);
    double f[4];
    make(1, 300, 51, 255).getComponentsF(1, f);
    EXPECT_DOUBLE_EQ(f[0], (300 & 0xFF) / 255.0);
    EXPECT_DOUBLE_EQ(f[1], 0.2);
    unsigned char c4[4];
    make(1, 300, 51, 255).getComponents(0, c4);
    EXPECT_EQ(c4[0] + c4[1] + c4[2] + c4[3], 0);

    setColorConversionFunction(&fakeConversion);
    double r, g, b;
    make(1, 1, 1, 1).getRgbF(r, g, b);
    EXPECT_DOUBLE_EQ(r, 10 / 255.0);
    EXPECT_DOUBLE_EQ(b, 30 / 255.0);
    setColorConversionFunction(&identityColorConversion);
}

TEST(KSColor, ToPixel)
{
    const PixelOrganization rgb(ColorModelRGB, 3, false);
    const KSColor c(255, 1, 128);
    Pixel<unsigned short> p16(rgb);
    c.toPixel(p16);
    EXPECT_EQ(p16[0], 32768);
    EXPECT_EQ(p16[1], 129);
    EXPECT_EQ(p16[2], 16448);

    PixelOrganization alphaFirst(ColorModelRGB, 3, true);
    alphaFirst.opacityLast = 0;
    Pixel<unsigned char> p8(alphaFirst);
    p8[0] = 9;
    c.toPixel(p8);
    EXPECT_EQ(p8[0], 9);
    EXPECT_EQ(p8[1], 255);
    EXPECT_EQ(p8[3], 128);

    Pixel<float> pf(rgb);
    c.toPixel(pf);
    EXPECT_FLOAT_EQ(pf[2], 128 / 255.0f);
    Pixel<double> pd(rgb);
    c.toPixel(pd);
    EXPECT_DOUBLE_EQ(pd[1], 1 / 255.0);
    c.toPixelUnscaled(pd);
    EXPECT_EQ(pd[2], 128);

    // A pixel in another model gets what the conversion gives: zeros here.
    Pixel<double> lab(PixelOrganization(ColorModelLab, 3, false));
    lab[0] = lab[1] = lab[2] = 5;
    c.toPixel(lab);
    EXPECT_EQ(lab[0] + lab[1] + lab[2], 0);

    Pixel<double> src(rgb), dst(rgb);
    src[0] = 10.5;
    src[1] = 2.4;
    src[2] = 1e9;
    KSColor::convertPixel(src, dst);
    EXPECT_EQ(dst[0], 11);
    EXPECT_EQ(dst[1], 2);
    EXPECT_EQ(dst[2], 32767);
}

TEST(KSColor, ContrastingColorAndPercentages)
{
    struct Case
    {
        int r, g, b, wr, wg, wb;
    };
    const Case cases[] = {
        {200, 10, 10, 55, 245, 245}, // bright: inverted
        {50, 60, 70, 205, 195, 185}, // dark: inverted
        {140, 120, 110, 40, 20, 10}, // mid, leaning bright: minus 100
        {110, 130, 120, 210, 230, 220}, // mid, leaning dark: plus 100
    };
    for (const Case& c : cases) {
        KSColor v(c.r, c.g, c.b);
        v.contrastingColor();
        expectComponents(v, 0, c.wr, c.wg, c.wb, 0);
    }
    KSColor hsb = make(1, 10, 20, 30, 40);
    hsb.contrastingColor(); // black under the identity-only conversion, so white
    expectComponents(hsb, 0, 255, 255, 255, 0);

    EXPECT_EQ(KSColor::percentToByte(50), 128);
    EXPECT_EQ(KSColor::percentToInvertedByte(50), 128);
    EXPECT_EQ(KSColor::percentToByte(-1), 0);
    EXPECT_EQ(KSColor::percentToInvertedByte(-1), 255);
    EXPECT_EQ(KSColor::percentToByte(250), 255);
    EXPECT_DOUBLE_EQ(KSColor::byteToPercent(51), 20);
    EXPECT_DOUBLE_EQ(KSColor::byteToPercent(300), 100);
    EXPECT_DOUBLE_EQ(KSColor::invertedByteToPercent(51), 80);
    EXPECT_DOUBLE_EQ(KSColor::invertedByteToPercent(-9), 100);
}
