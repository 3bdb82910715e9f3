#include <gtest/gtest.h>

#include "common/TestCrops.h"

#include <cmath>
#include <cstring>

#include "kslib/KSImage.h"
#include "kslib/KSImageUtilsCropRotate.h"
#include "kslib/KSResampleKernels.h"

using namespace KSImageUtils;

namespace {

Image<unsigned short> Gradient(const IntRect& bounds)
{
    Image<unsigned short> image(PixelOrganization(ColorModelRGB, 3, false), bounds);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            for (int c = 0; c < 3; ++c)
                image.PixelPtr(x, y)[c] = (unsigned short)(100 * x + 37 * y + 1000 * c);
    return image;
}

} // namespace

TEST(CropRotateOutput, Rounding)
{
    using namespace KSImageUtils::resample;
    const float in[4] = {-3.2f, 254.5f, 254.49f, 300.0f};
    unsigned char bytes[4];
    StoreRow<unsigned char>(bytes, in, 4, 255.0f);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 254);
    EXPECT_EQ(bytes[3], 255);

    // The vector path of the 16-bit store (eight at a time) against the same rule.
    const float wide[10] = {-1.0f, 0.49999997f, 1.5f, 32767.4f, 32767.6f, 40000.0f, NAN, 12.5f, 7.49f, 65000.0f};
    unsigned short shorts[10];
    StoreRow<unsigned short>(shorts, wide, 10, 32768.0f);
    const unsigned short expected[10] = {0, 0, 2, 32767, 32768, 32768, 32768, 13, 7, 32768};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shorts[i], expected[i]) << i;
    StoreRow<unsigned short>(shorts, wide, 10, 65535.0f);
    EXPECT_EQ(shorts[5], 40000);
    EXPECT_EQ(shorts[9], 65000);

    const float f[3] = {1.7f, 0.25f, -0.1f};
    float out[3];
    StoreRow<float>(out, f, 3, 1.0f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(CropRotate, UnturnedCropIsAPlainResizeOfTheRoundedRect)
{
    const Image<unsigned short> src = Gradient({0, 0, 100, 50});
    const CropAndRotationParameters crop = testutils::crop(-0.0f, 0.1f, 0.2f, 0.6f, 0.8f);
    for (Interpolation kind : {NearestNeighbor, Bicubic, LanczosAdaptive}) {
        Image<unsigned short> a(src.organization, IntRect(0, 0, 25, 15));
        Image<unsigned short> b(src.organization, IntRect(0, 0, 25, 15));
        EXPECT_EQ(ScaleCropAndRotateImage(a, src, src.bounds, IntRect(0, 0, 25, 15), kind, crop, src.bounds), 0);
        ScaleImage(b, src, IntRect(10, 10, 60, 40), IntRect(0, 0, 25, 15), kind);
        for (int y = 0; y < 15; ++y)
            EXPECT_EQ(std::memcmp(a.PixelPtr(0, y), b.PixelPtr(0, y), 25 * 3 * sizeof(unsigned short)), 0) << kind;
    }
}

TEST(CropRotate, TurnedConstantStaysConstantAndTilesAgree)
{
    const IntRect image(0, 0, 120, 80);
    Image<float> flat(PixelOrganization(ColorModelRGB, 3, false), image);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            for (int c = 0; c < 3; ++c)
                flat.PixelPtr(x, y)[c] = 0.375f;
    // Reaching outside the image: border pixels are extrapolated, which keeps a constant.
    const CropAndRotationParameters crop = testutils::crop(7.5f, 0.05f, 0.1f, 0.95f, 0.9f);
    const IntRect output(0, 0, 60, 40);
    Image<float> whole(flat.organization, output);
    ASSERT_EQ(ScaleCropAndRotateImage(whole, flat, image, output, LanczosAdaptive, crop, image), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_NEAR(whole.PixelPtr(x, y)[1], 0.375f, 1e-5f) << x << "," << y;

    // A tile rendered from only the source area it asks for matches the whole render.
    const Image<unsigned short> src = Gradient(image);
    Image<unsigned short> full(src.organization, output);
    ASSERT_EQ(ScaleCropAndRotateImage(full, src, image, output, LanczosAdaptive, crop, image), 0);
    const IntRect tile(20, 10, 45, 30);
    IntRect needed;
    ScaleCropAndRotateImageInputAreaDesired(tile, image, output, LanczosAdaptive, needed, crop, image);
    ASSERT_FALSE(needed.IsEmpty());
    Image<unsigned short> part(src.organization, needed);
    part.CopyFrom(src, needed);
    Image<unsigned short> out(src.organization, tile);
    ASSERT_EQ(ScaleCropAndRotateImage(out, part, needed, output, LanczosAdaptive, crop, image), 0);
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out.PixelPtr(x, y)[c], full.PixelPtr(x, y)[c], 4) << x << "," << y;
}

TEST(CropRotate, TurningMovesContentClockwise)
{
    // A bright pixel right of the centre moves down in the output for a positive angle.
    const IntRect image(0, 0, 101, 101);
    Image<float> src(PixelOrganization(ColorModelGray, 1, false), image);
    std::memset(src.data, 0, size_t(src.rowBytes) * 101);
    for (int y = 48; y <= 52; ++y)
        for (int x = 78; x <= 82; ++x)
            *src.PixelPtr(x, y) = 1.0f;
    const CropAndRotationParameters crop = testutils::crop(10.0f, 0, 0, 1, 1);
    const IntRect output = crop.getFinalRect(image);
    Image<float> dst(src.organization, output);
    ASSERT_EQ(ScaleCropAndRotateImage(dst, src, image, output, LanczosAdaptive, crop, image), 0);
    double sum = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < output.bottom; ++y)
        for (int x = 0; x < output.right; ++x) {
            sum += *dst.PixelPtr(x, y);
            sumX += *dst.PixelPtr(x, y) * x;
            sumY += *dst.PixelPtr(x, y) * y;
        }
    const float bestX = float(sumX / sum), bestY = float(sumY / sum);
    // The output shows the content turned clockwise by the angle about the crop centre
    // (50.5, 50.5): F's (x, y) samples the centre + Turn(x - W / 2, y - H / 2).
    const float c = std::cos(0.17453292f), s = std::sin(0.17453292f);
    const float px = 80.0f - 50.5f, py = 50.0f - 50.5f;
    EXPECT_NEAR(bestX, float(output.Width()) / 2.0f + (px * c - py * s), 0.25f);
    EXPECT_NEAR(bestY, float(output.Height()) / 2.0f + (px * s + py * c), 0.25f);
}

TEST(CropRotate, TinyInputsAreRefusedWithoutWriting)
{
    const CropAndRotationParameters turned = testutils::crop(5, 0, 0, 1, 1);
    const CropAndRotationParameters flat = testutils::crop(0, 0, 0, 1, 1);
    struct Case
    {
        IntRect source, output;
        CropAndRotationParameters crop;
        IntRect image;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 4, 4}, turned, {0, 0, 1, 1}}, // one-pixel source
        {{0, 0, 1, 3}, {0, 0, 4, 4}, flat, {0, 0, 1, 3}}, // one column
        {{0, 0, 20, 20}, {0, 0, 1, 4}, turned, {0, 0, 20, 20}}, // one-column output
        {{0, 0, 20, 20},
         {0, 0, 4, 4},
         testutils::crop(5, 0.5f, 0.5f, 0.52f, 0.9f),
         {0, 0, 20, 20}}, // crop under 2 wide
        {{0, 0, 20, 20}, {0, 0, 4, 4}, testutils::crop(0, 0.5f, 0.5f, 0.52f, 0.9f), {0, 0, 20, 20}},
    };
    for (const Case& c : cases) {
        Image<unsigned char> src(PixelOrganization(ColorModelRGB, 3, false), c.source);
        std::memset(src.data, 100, size_t(src.rowBytes) * size_t(c.source.Height()));
        Image<unsigned char> dst(src.organization, IntRect(0, 0, 4, 4));
        std::memset(dst.data, 7, size_t(dst.rowBytes) * 4);
        EXPECT_EQ(ScaleCropAndRotateImage(dst, src, c.source, c.output, LanczosAdaptive, c.crop, c.image), -1);
        EXPECT_EQ(dst.data[0], 7);
    }
    // Three-byte samples and planar buffers are left alone.
    KSImageBuffer odd(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 8, 8), 3, false);
    KSImageBuffer oddOut(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 4, 4), 3, false);
    std::memset(oddOut.data, 5, size_t(oddOut.rowBytes) * 4);
    EXPECT_EQ(
        ScaleCropAndRotateImage(oddOut, odd, odd.bounds, IntRect(0, 0, 4, 4), LanczosAdaptive, turned, odd.bounds), -1);
    EXPECT_EQ(oddOut.data[0], 5);
    KSImageBuffer planar(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 8, 8), 4, false);
    KSImageBuffer planarOut(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 4, 4), 4, false);
    EXPECT_EQ(ScaleCropAndRotateImage(planarOut, planar, planar.bounds, IntRect(0, 0, 4, 4), LanczosAdaptive, turned,
                                      planar.bounds),
              -1);
}

TEST(CropRotateInputArea, StaysInsideAndMatchesThePlainRuleUnturned)
{
    const IntRect image(0, 0, 400, 300);
    const IntRect output(0, 0, 100, 75);
    // Unturned: the plain input area on the crop, moved by the crop's corner, grown by the margin again.
    const CropAndRotationParameters flat = testutils::crop(0, 0.25f, 0.2f, 0.75f, 0.8f); // 200 x 180 at (100, 60)
    const IntRect tile(10, 10, 30, 30);
    IntRect plain;
    ScaleImageInputAreaDesired(tile, IntRect(0, 0, 200, 180), output, LanczosAdaptive, plain);
    IntRect result;
    ScaleCropAndRotateImageInputAreaDesired(tile, image, output, LanczosAdaptive, result, flat, image);
    const int margin = NumberOfTaps(3, 2.4f, 180) / 2 + 1;
    IntRect expected = plain.OffsetEx({100, 60});
    expected.Expand(margin);
    // Rounding of the corners may move an edge by one pixel.
    EXPECT_NEAR(result.left, expected.left, 1);
    EXPECT_NEAR(result.top, expected.top, 1);
    EXPECT_NEAR(result.right, expected.right, 1);
    EXPECT_NEAR(result.bottom, expected.bottom, 1);

    for (float angle : {-20.0f, 3.0f, 44.0f}) {
        const CropAndRotationParameters turned = testutils::crop(angle, 0, 0, 1, 1);
        const IntRect finalRect = turned.getFinalRect(image);
        ScaleCropAndRotateImageInputAreaDesired(finalRect, image, finalRect, NearestNeighbor, result, turned, image);
        EXPECT_EQ(result, result.Intersection(image)) << angle;
        EXPECT_FALSE(result.IsEmpty()) << angle;
    }
}
