#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

const ColorSpaceConversion& engine()
{
    return ColorSpaceConversion::instance();
}

std::shared_ptr<KSImageBuffer> rgbImage(int bytes, bool alpha, int maximum, const IntRect& bounds = IntRect(0, 0, 4, 3))
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, alpha), bounds, bytes, false);
    image->maxValue = maximum;
    std::memset(image->data, 0, size_t(image->rowBytes) * size_t(bounds.Height()));
    return image;
}

template <class T> T& sample(KSImageBuffer& b, int x, int y, int c)
{
    return reinterpret_cast<T*>(b.PixelAddress(x, y))[c];
}

template <class T> void fill(KSImageBuffer& b, std::initializer_list<double> pixel)
{
    for (int y = b.bounds.top; y < b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x < b.bounds.right; ++x) {
            int c = 0;
            for (double v : pixel)
                sample<T>(b, x, y, c++) = T(v);
        }
}

void expectMatrixNear(const float* a, const float* b, float tolerance, const char* what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << what << " element " << i;
}

} // namespace

TEST(ColorSpaceConversion, TablesAtTheirEndsAndThresholds)
{
    const ColorSpaceConversion& e = engine();
    ASSERT_EQ(e.tableSize, 65536);
    EXPECT_EQ(e.sRGB.decode[0], 0.0f);
    EXPECT_EQ(e.sRGB.decode[65535], 1.0f);
    EXPECT_EQ(e.sRGB.encode[65535], 1.0f);
    EXPECT_EQ(e.sRGB.encode8[65535], 255);
    EXPECT_EQ(e.sRGB.encode8[65534], 254);
    EXPECT_EQ(e.sRGB.encode16[65534], 32766);
    EXPECT_EQ(e.sRGB.encode16[65535], 32767);
    // sRGB decode switches branch at 0.04045: just below it the linear branch x/12.92.
    const int below = int(0.04045 * 65535);
    EXPECT_NEAR(e.sRGB.decode[below], float(below / 65535.0 / 12.92), 1e-9);
    EXPECT_NEAR(e.sRGB.decode[below + 1], float(std::pow(((below + 1) / 65535.0 + 0.055) / 1.055, 2.4)), 1e-8);
    // ProPhoto's two segments do not meet at 1/512: the table steps down there.
    EXPECT_NEAR(e.proPhoto.decode[127], 1.21e-4, 1e-6);
    EXPECT_NEAR(e.proPhoto.decode[128], 1.33e-5, 1e-7);
    EXPECT_EQ(0, std::memcmp(e.adobeRGB.decode.get(), e.wideGamut.decode.get(), sizeof(float) * 65536));
    EXPECT_FLOAT_EQ(e.lab.forward[0], 0.13793f);
    EXPECT_NEAR(e.lab.forward[65535], 1.0f, 1e-6);
    EXPECT_NEAR(e.lab.inverseY[65535], 1.0f, 1e-6);
    EXPECT_NEAR(e.lab.inverseX[65535], 0.966797f, 1e-6);
    EXPECT_NEAR(e.lab.inverseZ[65535], 0.82518f, 1e-6);
    EXPECT_NEAR(e.lab.squareRoot[65535], 4.0f, 1e-6);
    EXPECT_NEAR(e.lab.arctangent[65535], 0.785398185f, 1e-6);
}

TEST(ColorSpaceConversion, RoundTripsThroughTheCurveTables)
{
    const ColorSpaceConversion& e = engine();
    float worstSRGB = 0, worstProPhotoAway = 0;
    for (int i = 0; i <= 10000; ++i) {
        const float v = float(i) / 10000.0f;
        worstSRGB = std::max(worstSRGB, std::fabs(e.lookup(e.sRGB.encode.get(), e.lookup(e.sRGB.decode.get(), v)) - v));
        const float p = e.lookup(e.proPhoto.encode.get(), e.lookup(e.proPhoto.decode.get(), v));
        if (v > 0.01f)
            worstProPhotoAway = std::max(worstProPhotoAway, std::fabs(p - v));
    }
    EXPECT_LT(worstSRGB, 1e-6);
    EXPECT_LT(worstProPhotoAway, 1e-5);
    // Just below 1/512 the unmatched linear segments put ProPhoto about 0.0047 off.
    const float v = 127.0f / 65535.0f;
    EXPECT_NEAR(e.lookup(e.proPhoto.encode.get(), e.lookup(e.proPhoto.decode.get(), v)) - v, 0.0047f, 0.0005f);
}

TEST(ColorSpaceConversion, MatricesAgreeWithEachOther)
{
    using C = ColorSpaceConversion;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Pair
    {
        const float* toXyz;
        const float* fromXyz;
        const char* name;
    } pairs[] = {{C::kProPhotoToXyz, C::kXyzToProPhoto, "ProPhoto"},
                 {C::kSRGBToXyz, C::kXyzToSRGB, "sRGB"},
                 {C::kAdobeRGBToXyz, C::kXyzToAdobeRGB, "Adobe RGB"},
                 {C::kWideGamutToXyz, C::kXyzToWideGamut, "Wide Gamut"}};
    for (const Pair& p : pairs) {
        float product[9];
        C::multiplyMatrices(product, p.fromXyz, p.toXyz);
        expectMatrixNear(product, identity, 2e-5f, p.name);
    }
    // The stored ProPhoto pair matrices against the products through XYZ.
    struct Stored
    {
        int from, to;
        const float* toXyz;
        const float* fromXyz;
        float tolerance;
    } stored[] = {
        {7, 8, C::kProPhotoToXyz, C::kXyzToSRGB, 2.3e-4f},     {8, 7, C::kSRGBToXyz, C::kXyzToProPhoto, 4e-5f},
        {7, 9, C::kProPhotoToXyz, C::kXyzToAdobeRGB, 1.6e-4f}, {9, 7, C::kAdobeRGBToXyz, C::kXyzToProPhoto, 1.1e-4f},
        {7, 10, C::kProPhotoToXyz, C::kXyzToWideGamut, 1e-5f}, {10, 7, C::kWideGamutToXyz, C::kXyzToProPhoto, 1e-5f}};
    for (const Stored& s : stored) {
        float product[9];
        C::multiplyMatrices(product, s.fromXyz, s.toXyz);
        const float* m = C::rgbMatrix(s.from, s.to);
        ASSERT_NE(m, nullptr) << s.from << "->" << s.to;
        expectMatrixNear(m, product, s.tolerance, "pair");
    }
    const float* m = C::rgbMatrix(7, 8);
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(m[3 * row] + m[3 * row + 1] + m[3 * row + 2], 1.0f, 1e-6);
    EXPECT_EQ(C::rgbMatrix(3, 8), C::kProPhotoToSRGB); // an unknown source counts as ProPhoto
    EXPECT_EQ(C::rgbMatrix(8, 9), nullptr);
    EXPECT_EQ(C::rgbMatrix(8, 8), nullptr);
    const ColorSpaceConversion& e = engine();
    EXPECT_EQ(0, std::memcmp(e.sRGB.toXyz, C::kSRGBToXyz, sizeof(float) * 9));
    EXPECT_EQ(0, std::memcmp(e.wideGamut.fromXyz, C::kXyzToWideGamut, sizeof(float) * 9));
    EXPECT_EQ(&e.spaceTables(8), &e.sRGB);
    EXPECT_EQ(&e.spaceTables(9), &e.adobeRGB);
    EXPECT_EQ(&e.spaceTables(10), &e.wideGamut);
    EXPECT_EQ(&e.spaceTables(0), &e.proPhoto);
}

TEST(ColorSpaceConversion, SupportsSpacesAndNominalMaxima)
{
    EXPECT_FALSE(ColorSpaceConversion::supportsSpaces(7, 0));
    EXPECT_FALSE(ColorSpaceConversion::supportsSpaces(1, 8));
    EXPECT_TRUE(ColorSpaceConversion::supportsSpaces(8, 7));
    EXPECT_TRUE(ColorSpaceConversion::supportsSpaces(2, 3));
    EXPECT_TRUE(ColorSpaceConversion::supportsSpaces(-5, 8)); // compared as unsigned
    EXPECT_EQ(ColorSpaceConversion::maxSampleValue(1), 255.0f);
    EXPECT_EQ(ColorSpaceConversion::maxSampleValue(2), 32767.0f);
    EXPECT_EQ(ColorSpaceConversion::maxSampleValue(4), 1.0f);
}

TEST(ColorSpaceConversionImage, DeclinesPairsWithoutProPhotoOnOneSide)
{
    for (auto pair : {std::make_pair(8, 9), std::make_pair(9, 10), std::make_pair(7, 7), std::make_pair(8, 8)}) {
        auto source = rgbImage(1, false, 255), destination = rgbImage(1, false, 255);
        fill<uint8_t>(*source, {10, 20, 30});
        fill<uint8_t>(*destination, {7, 7, 7});
        EXPECT_FALSE(engine().convertImage(*source, pair.first, *destination, pair.second));
        EXPECT_EQ(sample<uint8_t>(*destination, 1, 1, 0), 7);
    }
}

TEST(ColorSpaceConversionImage, EightBitProPhotoToSRGB)
{
    struct Case
    {
        int in, out;
    } cases[] = {{255, 254}, {128, 146}, {0, 0}};
    for (const Case& c : cases) {
        auto source = rgbImage(1, false, 255), destination = rgbImage(1, false, 255);
        fill<uint8_t>(*source, {double(c.in), double(c.in), double(c.in)});
        ASSERT_TRUE(engine().convertImage(*source, 7, *destination, 8));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(sample<uint8_t>(*destination, 2, 1, ch), c.out) << c.in;
    }
    // Float white comes out just below 1: positions are clamped to N-2.
    auto source = rgbImage(4, false, 1), destination = rgbImage(4, false, 1);
    fill<float>(*source, {1, 1, 1});
    ASSERT_TRUE(engine().convertImage(*source, 7, *destination, 8));
    EXPECT_LT(sample<float>(*destination, 0, 0, 1), 1.0f);
    EXPECT_GT(sample<float>(*destination, 0, 0, 1), 1.0f - 1e-4f);
}

TEST(ColorSpaceConversionImage, WritesOnlyTheOverlapAndHandlesAlpha)
{
    // Different bounds: only the intersection is written.
    auto source = rgbImage(1, false, 255, IntRect(0, 0, 4, 4));
    auto destination = rgbImage(1, false, 255, IntRect(2, 2, 6, 6));
    fill<uint8_t>(*source, {128, 128, 128});
    fill<uint8_t>(*destination, {1, 2, 3});
    ASSERT_TRUE(engine().convertImage(*source, 7, *destination, 8));
    EXPECT_EQ(sample<uint8_t>(*destination, 3, 3, 0), 146);
    EXPECT_EQ(sample<uint8_t>(*destination, 4, 3, 0), 1);
    EXPECT_EQ(sample<uint8_t>(*destination, 2, 4, 2), 3);

    // RGB source into RGBA: the destination's alpha is not written.
    auto rgb = rgbImage(1, false, 255), rgba = rgbImage(1, true, 255);
    fill<uint8_t>(*rgb, {50, 60, 70});
    fill<uint8_t>(*rgba, {0, 0, 0, 77});
    ASSERT_TRUE(engine().convertImage(*rgb, 8, *rgba, 7));
    EXPECT_EQ(sample<uint8_t>(*rgba, 1, 1, 3), 77);

    // In place, alpha keeps its values.
    auto self = rgbImage(2, true, 0x8000);
    fill<uint16_t>(*self, {1000, 2000, 3000, 1234});
    ASSERT_TRUE(engine().convertImage(*self, 8, *self, 7));
    EXPECT_EQ(sample<uint16_t>(*self, 3, 2, 3), 1234);

    // 8-bit alpha 128 into a 0x8000 destination.
    auto eight = rgbImage(1, true, 255), sixteen = rgbImage(2, true, 0x8000);
    fill<uint8_t>(*eight, {255, 255, 255, 128});
    ASSERT_TRUE(engine().convertImage(*eight, 8, *sixteen, 7));
    EXPECT_EQ(sample<uint16_t>(*sixteen, 0, 0, 3), 16448);
    // encode16 is on the 0..32767 scale.
    EXPECT_LE(sample<uint16_t>(*sixteen, 0, 0, 0), 32767);
    EXPECT_GT(sample<uint16_t>(*sixteen, 0, 0, 0), 32700);
}

TEST(ColorSpaceConversionImage, DeclinesSixteenBitDestinationsOnTheFullScale)
{
    // Filling a 0..65535 buffer with 0..32767 values would halve its brightness.
    auto source = rgbImage(4, false, 1), destination = rgbImage(2, false, 0xFFFF);
    fill<float>(*source, {1, 1, 1});
    fill<uint16_t>(*destination, {9, 9, 9});
    EXPECT_FALSE(engine().convertImage(*source, 7, *destination, 8));
    EXPECT_EQ(sample<uint16_t>(*destination, 0, 0, 0), 9);
    // Layouts the row loop cannot serve are declined too.
    auto grey
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 2, 2), 1, false);
    EXPECT_FALSE(engine().convertImage(*grey, 7, *destination, 8));
}

TEST(ColorSpaceConversionImage, FloatRoundTripAndBuffersOnEveryDepth)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto source = rgbImage(4, false, 1, IntRect(0, 0, 64, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                sample<float>(*source, x, y, c) = unit(random);
    auto middle = rgbImage(4, false, 1, source->bounds), back = rgbImage(4, false, 1, source->bounds);
    ASSERT_TRUE(engine().convertImage(*source, 8, *middle, 7));
    ASSERT_TRUE(engine().convertImage(*middle, 7, *back, 8));
    float worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(sample<float>(*back, x, y, c) - sample<float>(*source, x, y, c)));
    EXPECT_LT(worst, 1e-5f);
}

TEST(ColorSpaceConversionPixel, LabToLchHues)
{
    const float pi = 3.14159274f;
    struct Case
    {
        float a, b, c, h;
    } cases[] = {{0, 0, 0, 0},
                 {-0.5f, 0, 0.5f, pi},
                 {0, 0.3f, 0.3f, pi / 2},
                 {0, -0.3f, 0.3f, 3 * pi / 2},
                 {0.3f, 0.3f, 0.4242641f, pi / 4},
                 {0.3f, -0.3f, 0.4242641f, 7 * pi / 4},
                 {-0.3f, 0.3f, 0.4242641f, 3 * pi / 4},
                 {-0.2f, -0.1f, 0.2236068f, pi + std::atan(0.5f)},
                 {3, 3, 4.0f, pi / 4}}; // chroma saturates at 4
    for (const Case& c : cases) {
        float chroma = -1, hue = -1;
        engine().labToLch(0.5f, c.a, c.b, chroma, hue);
        EXPECT_NEAR(chroma, c.c, 2e-5) << c.a << "," << c.b;
        EXPECT_NEAR(hue, c.h, 2e-5) << c.a << "," << c.b;
    }
}

TEST(ColorSpaceConversionPixel, LabAndRgbRoundTrips)
{
    const ColorSpaceConversion& e = engine();
    float l, a, b;
    e.xyzToLab(0.966797f, 1.0f, 0.82518f, l, a, b);
    EXPECT_NEAR(l, 1.0f, 1e-5);
    EXPECT_NEAR(a, 0.0f, 1e-5);
    EXPECT_NEAR(b, 0.0f, 1e-5);
    e.xyzToLab(0, 0, 0, l, a, b);
    EXPECT_EQ(l, 0.0f); // just below 0 before the clamp

    // Hues outside the table take its first or last entries.
    float a0, b0, a1, b1;
    e.lchToLab(0.5f, 1.0f, -0.1f, a0, b0);
    EXPECT_FLOAT_EQ(a0, e.lab.cosine[0]);
    EXPECT_FLOAT_EQ(b0, e.lab.sine[0]);
    e.lchToLab(0.5f, 1.0f, 6.28318548f, a1, b1);
    EXPECT_FLOAT_EQ(a1, e.lab.cosine[65535]);
    EXPECT_FLOAT_EQ(b1, e.lab.sine[65535]);

    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const float r = unit(random), g = unit(random), bl = unit(random);
        float x, y, z, r2, g2, b2;
        e.rgbToXyz(e.sRGB, r, g, bl, x, y, z);
        e.xyzToRgb(e.sRGB, x, y, z, r2, g2, b2);
        ASSERT_NEAR(r2, r, 0.002f);
        ASSERT_NEAR(g2, g, 0.002f);
        ASSERT_NEAR(b2, bl, 0.002f);
        float L, C, H;
        e.rgbToLch(r, g, bl, L, C, H);
        e.lchToSRGB(L, C, H, r2, g2, b2);
        ASSERT_NEAR(r2, r, 0.003f) << i;
        ASSERT_NEAR(g2, g, 0.003f) << i;
        ASSERT_NEAR(b2, bl, 0.003f) << i;
    }
}

TEST(ColorSpaceConversionRow, StepsMatchTheSinglePixelBlocksAndCarryTheFourthValue)
{
    const ColorSpaceConversion& e = engine();
    std::vector<float> untouched(8, 9.0f);
    EXPECT_TRUE(e.xyzToLabRow(untouched.data(), untouched.data(), 0, true));
    EXPECT_TRUE(e.lchToLinearProPhotoRow(untouched.data(), untouched.data(), -3, false));
    EXPECT_EQ(untouched, std::vector<float>(8, 9.0f));

    const std::vector<float> xyz = {0.3f, 0.4f, 0.2f, 0.25f, 0.6f, 0.5f, 0.7f, 0.75f};
    std::vector<float> lab(8, -1.0f);
    ASSERT_TRUE(e.xyzToLabRow(xyz.data(), lab.data(), 2, true));
    EXPECT_EQ(lab[3], 0.25f);
    EXPECT_EQ(lab[7], 0.75f);
    float l, a, b;
    e.xyzToLab(0.6f, 0.5f, 0.7f, l, a, b);
    EXPECT_EQ(lab[4], l);
    EXPECT_EQ(lab[5], a);
    EXPECT_EQ(lab[6], b);

    // The first step of proPhotoToLchRow does not carry the fourth value.
    std::vector<float> lch(8, -1.0f);
    ASSERT_TRUE(e.proPhotoToLchRow(xyz.data(), lch.data(), 2, true));
    EXPECT_EQ(lch[3], -1.0f);
    EXPECT_EQ(lch[7], -1.0f);

    // labToLchRow copies L and uses the rounded constants of its own hue.
    const std::vector<float> axes = {0.4f, 0.0f, 0.2f, 0.6f, 0.0f, -0.2f};
    std::vector<float> out(6);
    ASSERT_TRUE(e.labToLchRow(axes.data(), out.data(), 2, false));
    EXPECT_EQ(out[0], 0.4f);
    EXPECT_EQ(out[2], 1.570795f);
    EXPECT_EQ(out[5], 4.712385f);
    EXPECT_NEAR(out[1], 0.2f, 1e-5);

    // In place with four values: linear ProPhoto to LCh and back.
    std::vector<float> pixels = {0.2f, 0.3f, 0.1f, 0.5f, 0.05f, 0.6f, 0.4f, 0.9f, 0.7f, 0.7f, 0.7f, 0.1f};
    const std::vector<float> original = pixels;
    ASSERT_TRUE(e.linearProPhotoToLchRow(pixels.data(), pixels.data(), 3, true));
    ASSERT_TRUE(e.lchToLinearProPhotoRow(pixels.data(), pixels.data(), 3, true));
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_NEAR(pixels[i], original[i], 2e-3) << i;
}
