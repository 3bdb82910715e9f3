#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GenFilter/filters/TestImageComparison.h"
#include "GenFilter/filters/TestImageFixtures.h"
#include "kslib/KSImageBuffer.h"

namespace {

std::shared_ptr<KSImageBuffer> image(int w, int h, int bytes, int channels = 3, bool alpha = false)
{
    return std::make_shared<KSImageBuffer>(
        PixelOrganization(channels == 1 ? ColorModelGray : ColorModelRGB, channels, alpha), IntRect(0, 0, w, h), bytes,
        false);
}

template <typename T> void fill(KSImageBuffer& img, T value)
{
    for (int y = 0; y < img.bounds.Height(); ++y)
        for (int x = 0; x < img.bounds.Width(); ++x)
            for (int k = 0; k < img.organization.channelCount; ++k)
                *reinterpret_cast<T*>(img.SampleAddress(x, y, k)) = value;
}

float& at(KSImageBuffer& img, int x, int y, int k)
{
    return *reinterpret_cast<float*>(img.SampleAddress(x, y, k));
}

} // namespace

TEST(ImageComparison, SelfAndCrossDepthComparisonsAreExact)
{
    TestImageSpec spec;
    auto a = image(4, 3, 4);
    fill(*a, 0.3f);
    float maxError = 1, deviation = 1, fraction = 1;
    int x = 9, y = 9;
    ASSERT_TRUE(maxImageDifference(&spec, *a, *a, 0.005f, maxError, x, y, deviation, fraction));
    EXPECT_EQ(maxError, 0.0f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(deviation, 0.0f);
    EXPECT_EQ(fraction, 0.0f);

    auto bytes = image(4, 3, 1);
    auto shorts = image(4, 3, 2);
    fill<unsigned char>(*bytes, 255);
    fill<unsigned short>(*shorts, 32768);
    ASSERT_TRUE(maxImageDifference(&spec, *bytes, *shorts, 0.005f, maxError, x, y, deviation, fraction));
    EXPECT_EQ(maxError, 0.0f);
    EXPECT_TRUE(imagesWithinTolerance(&spec, *bytes, *shorts, 0.005f, fraction));
}

TEST(ImageComparison, OneDifferentSample)
{
    TestImageSpec spec;
    auto a = image(3, 1, 4);
    auto b = image(3, 1, 4);
    fill(*a, 0.5f);
    fill(*b, 0.5f);
    at(*b, 2, 0, 1) = 0.75f;
    float maxError = 0, deviation = 0, fraction = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(maxImageDifference(&spec, *a, *b, 0.005f, maxError, x, y, deviation, fraction));
    EXPECT_FLOAT_EQ(maxError, 0.25f);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 0);
    EXPECT_NEAR(deviation, 0.083333f, 1e-6f);
    EXPECT_FLOAT_EQ(fraction, 1.0f / 9.0f);

    // Equal largest differences keep the first; a difference equal to the tolerance counts
    // neither as above it nor as within it.
    at(*b, 0, 0, 2) = 0.25f;
    ASSERT_TRUE(maxImageDifference(&spec, *a, *b, 0.25f, maxError, x, y, deviation, fraction));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_FALSE(imagesWithinTolerance(&spec, *a, *b, 0.25f, fraction));
}

TEST(ImageComparison, MismatchedImagesAreRefusedWithoutWriting)
{
    TestImageSpec spec;
    auto rgb = image(3, 2, 4);
    auto grey = image(3, 2, 4, 1);
    auto smaller = image(2, 2, 4);
    fill(*rgb, 0.1f);
    fill(*grey, 0.1f);
    fill(*smaller, 0.1f);
    float maxError = 7, deviation = 7, fraction = 7;
    int x = 7, y = 7;
    EXPECT_FALSE(maxImageDifference(&spec, *rgb, *grey, 0.01f, maxError, x, y, deviation, fraction));
    EXPECT_FALSE(maxImageDifference(&spec, *rgb, *smaller, 0.01f, maxError, x, y, deviation, fraction));
    EXPECT_FALSE(maxImageDifference(&spec, *smaller, *rgb, 0.01f, maxError, x, y, deviation, fraction));
    EXPECT_EQ(maxError, 7.0f);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(deviation, 7.0f);
    EXPECT_EQ(fraction, 7.0f);
    EXPECT_FALSE(imagesWithinTolerance(&spec, *rgb, *smaller, 0.01f, fraction));
}

TEST(ImageComparison, OneChannel)
{
    TestImageSpec spec;
    auto a = image(2, 2, 4, 3, true);
    auto b = image(2, 2, 4, 3, true);
    fill(*a, 1.0f);
    fill(*b, 1.0f);
    at(*b, 1, 1, 3) = 0.5f;
    float maxError = 9, deviation = 9, fraction = 9;
    int x = 9, y = 9;
    ASSERT_TRUE(maxChannelDifference(&spec, 3, *a, *b, 0.1f, maxError, x, y, deviation, fraction));
    EXPECT_EQ(maxError, 0.5f);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_FLOAT_EQ(deviation, 0.25f);
    EXPECT_FLOAT_EQ(fraction, 0.25f);

    auto c = image(2, 2, 4);
    auto d = image(2, 2, 4);
    fraction = 9;
    ASSERT_TRUE(maxChannelDifference(&spec, 3, *c, *d, 0.1f, maxError, x, y, deviation, fraction));
    EXPECT_EQ(maxError, 0.0f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(deviation, 0.0f);
    EXPECT_EQ(fraction, 9.0f);
}

TEST(ImageComparison, NaNSearchesAndChannelCopies)
{
    TestImageSpec spec;
    auto bytes = image(6, 4, 1);
    int row = -1, column = -1, channel = -1;
    EXPECT_FALSE(findNaNInImage(&spec, *bytes, row, column, channel));
    auto floats = image(6, 4, 4);
    fill(*floats, 0.0f);
    EXPECT_FALSE(findNaNInImage(&spec, *floats, row, column, channel));
    at(*floats, 5, 2, 1) = std::numeric_limits<float>::quiet_NaN();
    at(*floats, 1, 3, 0) = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(findNaNInImage(&spec, *floats, row, column, channel));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(channel, 1);
    const float values[4] = {1.0f, 2.0f, std::nanf(""), 4.0f};
    size_t index = 0;
    ASSERT_TRUE(findNaN(&spec, values, 4, index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(findNaN(&spec, values, 2, index));

    auto source = image(2, 2, 4);
    fill(*source, 0.25f);
    auto same = copyImageChannels(&spec, *source, 3);
    EXPECT_EQ(same->organization.channelCount, 3);
    EXPECT_EQ(at(*same, 1, 1, 2), 0.25f);
    auto wider = copyImageChannels(&spec, *source, 4);
    EXPECT_EQ(wider->organization.colorChannels, 4);
    EXPECT_EQ(at(*wider, 1, 1, 0), 0.0f);
    auto withAlpha = image(2, 2, 4, 3, true);
    auto whole = copyImageChannels(&spec, *withAlpha, 0);
    EXPECT_EQ(whole->organization.colorChannels, 4);
    EXPECT_TRUE(whole->organization.hasOpacity);
}
