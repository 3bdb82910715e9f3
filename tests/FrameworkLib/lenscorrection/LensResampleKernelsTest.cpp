#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrameworkLib/lenscorrection/LensResampleKernels.h"
#include "kslib/KSImage.h"

namespace {

PixelOrganization rgb(bool alpha)
{
    return PixelOrganization(ColorModelRGB, 3, alpha, kColorSpaceSRGB);
}

// A 4 x 3 source at (10, 20) whose sample c of pixel (x, y) is base + 10 x + 100 y + c.
template <typename T> Image<T> makeSource(bool alpha, float base = 0)
{
    Image<T> s(rgb(alpha), IntRect(10, 20, 14, 23));
    for (int y = 20; y < 23; ++y)
        for (int x = 10; x < 14; ++x)
            for (int c = 0; c < s.organization.channelCount; ++c)
                s.PixelPtr(x, y)[c] = T(base + float(10 * (x - 10) + 100 * (y - 20) + c));
    return s;
}

template <typename T> class KernelTyped : public ::testing::Test
{};
using SampleTypes = ::testing::Types<unsigned char, unsigned short, float>;
TYPED_TEST_SUITE(KernelTyped, SampleTypes);

TYPED_TEST(KernelTyped, IntegerPositionsReturnTheSampleAndOutsideIsFull)
{
    using T = TypeParam;
    const Image<T> src = makeSource<T>(true);
    Image<T> dst(rgb(true), IntRect(0, 5, 6, 6));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Inside, inside, last column, last row, NaN, far away.
    const std::vector<LensMapPoint> map = {{11, 21}, {12, 20}, {13, 21}, {11, 22}, {nan, 21}, {1e30f, -1e30f}};
    resampleRowWithAlpha<T>(src, 5, map, dst);
    const T full = sizeof(T) == 4 ? T(1) : T(dst.FullScale());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(dst.PixelPtr(0, 5)[c], src.PixelPtr(11, 21)[c]);
        EXPECT_EQ(dst.PixelPtr(1, 5)[c], src.PixelPtr(12, 20)[c]);
        for (int x = 2; x < 6; ++x)
            EXPECT_EQ(dst.PixelPtr(x, 5)[c], full) << "pixel " << x << " channel " << c;
    }
}

TYPED_TEST(KernelTyped, BilinearWeightsAndPerChannelPositions)
{
    using T = TypeParam;
    const Image<T> src = makeSource<T>(false);
    Image<T> dst(rgb(false), IntRect(0, 0, 2, 1));
    // Pixel 0: one shared position a quarter of the way right and half way down.
    resampleRow<T>(src, 0, {{10.25f, 20.5f}, {12.5f, 21.0f}}, dst);
    EXPECT_EQ(dst.PixelPtr(0, 0)[0], T(52.5f + (sizeof(T) == 4 ? 0 : 0.5f)));
    EXPECT_EQ(dst.PixelPtr(1, 0)[2], T(127));

    // Per channel: red outside alone gets the full value, green and blue their own spots.
    resampleRow<T>(src, 0, {{13.5f, 20}, {11, 20}, {10, 21}, {10, 20}, {10, 20}, {12, 21.5f}}, dst);
    const T full = sizeof(T) == 4 ? T(1) : T(dst.FullScale());
    EXPECT_EQ(dst.PixelPtr(0, 0)[0], full);
    EXPECT_EQ(dst.PixelPtr(0, 0)[1], T(11));
    EXPECT_EQ(dst.PixelPtr(0, 0)[2], T(102));
    EXPECT_EQ(dst.PixelPtr(1, 0)[0], T(0));
    EXPECT_EQ(dst.PixelPtr(1, 0)[2], T(172));
}

TEST(LensResampleKernels, IntegerResultsRoundHalfUp)
{
    // Two neighbours 254 and 255 half way: 254.5 stores 255; 16-bit 1000 and 1001 likewise.
    Image<unsigned char> s8(rgb(false), IntRect(0, 0, 2, 2));
    Image<unsigned short> s16(rgb(false), IntRect(0, 0, 2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) {
                s8.PixelPtr(x, y)[c] = (unsigned char)(254 + x);
                s16.PixelPtr(x, y)[c] = (unsigned short)(1000 + x);
            }
    Image<unsigned char> d8(rgb(false), IntRect(0, 0, 1, 1));
    Image<unsigned short> d16(rgb(false), IntRect(0, 0, 1, 1));
    resampleRow<unsigned char>(s8, 0, {{0.5f, 0.0f}}, d8);
    resampleRow<unsigned short>(s16, 0, {{0.5f, 0.0f}}, d16);
    EXPECT_EQ(d8.PixelPtr(0, 0)[0], 255);
    EXPECT_EQ(d16.PixelPtr(0, 0)[1], 1001);
    resampleRow<unsigned char>(s8, 0, {{0.49f, 0.0f}}, d8);
    EXPECT_EQ(d8.PixelPtr(0, 0)[2], 254);
}

TEST(LensResampleKernels, AlphaFollowsGreenAndMapsOfOtherLengthsWriteNothing)
{
    const Image<float> src = makeSource<float>(true);
    Image<float> dst(rgb(true), IntRect(0, 0, 1, 1));
    resampleRowWithAlpha<float>(src, 0, {{20, 20}, {11, 21}, {20, 20}}, dst);
    EXPECT_EQ(dst.PixelPtr(0, 0)[0], 1.0f);
    EXPECT_EQ(dst.PixelPtr(0, 0)[1], 111.0f);
    EXPECT_EQ(dst.PixelPtr(0, 0)[3], 113.0f);
    dst.PixelPtr(0, 0)[0] = -7;
    resampleRowWithAlpha<float>(src, 0, {{11, 21}, {11, 21}}, dst);
    EXPECT_EQ(dst.PixelPtr(0, 0)[0], -7.0f);
}

} // namespace
