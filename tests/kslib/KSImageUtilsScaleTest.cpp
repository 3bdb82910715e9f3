#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSImageUtilsScale.h"

using namespace KSImageUtils;

namespace {

struct RecordingSink : ProgressUpdateSink
{
    std::vector<double> values;
    void SetProgress(double v) override { values.push_back(v); }
};

struct StopTester : AbortTester
{
    bool IsAborted() override { return true; }
};

Image<unsigned char> Gray8(const IntRect& bounds, unsigned char value)
{
    Image<unsigned char> image(PixelOrganization(ColorModelGray, 1, false), bounds);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        std::memset(image.PixelPtr(bounds.left, y), value, size_t(bounds.Width()));
    return image;
}

} // namespace

TEST(ScaleWholeImage, EqualSizesCopyByOffset)
{
    Image<unsigned char> src = Gray8({100, 50, 104, 53}, 0);
    for (int y = 50; y < 53; ++y)
        for (int x = 100; x < 104; ++x)
            *src.PixelPtr(x, y) = (unsigned char)(x + 10 * y);
    Image<unsigned char> dst = Gray8({0, 0, 4, 3}, 0);
    RecordingSink sink;
    EXPECT_EQ(ScaleImage(src, dst, nullptr, &sink, 0.0, 1.0), 0);
    EXPECT_EQ(*dst.PixelPtr(3, 2), (unsigned char)(103 + 520));
    ASSERT_FALSE(sink.values.empty());
    EXPECT_EQ(sink.values.back(), 1.0);
}

TEST(ScaleWholeImage, StretchIsCornerAligned)
{
    Image<unsigned char> src = Gray8({0, 0, 2, 2}, 0);
    *src.PixelPtr(0, 0) = 255;
    *src.PixelPtr(1, 1) = 255;
    Image<unsigned char> dst = Gray8({0, 0, 3, 3}, 9);
    EXPECT_EQ(ScaleImage(src, dst, nullptr, nullptr, 0.0, 1.0), 0);
    EXPECT_EQ(*dst.PixelPtr(0, 0), 255);
    EXPECT_EQ(*dst.PixelPtr(2, 0), 0);
    EXPECT_EQ(*dst.PixelPtr(2, 2), 255);
    EXPECT_EQ(*dst.PixelPtr(1, 1), 127);

    // One source column repeats along the whole row.
    Image<unsigned char> column = Gray8({0, 0, 1, 4}, 0);
    for (int y = 0; y < 4; ++y)
        *column.PixelPtr(0, y) = (unsigned char)(40 * y);
    Image<unsigned char> wide = Gray8({0, 0, 50, 4}, 0);
    EXPECT_EQ(ScaleImage(column, wide, nullptr, nullptr, 0.0, 1.0), 0);
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(*wide.PixelPtr(x, 3), 120);
}

TEST(ScaleWholeImage, EveryPathKeepsAConstant)
{
    const IntRect outputs[] = {{0, 0, 80, 20}, {0, 0, 20, 80}, {0, 0, 10, 20}, {0, 0, 40, 16},
                               {0, 0, 90, 40}, {0, 0, 13, 40}, {0, 0, 1, 1}};
    const Image<unsigned char> src = Gray8({5, 5, 45, 45}, 201);
    for (const IntRect& o : outputs) {
        Image<unsigned char> dst = Gray8(o, 0);
        EXPECT_EQ(ScaleImage(src, dst, nullptr, nullptr, 0.0, 1.0), 0) << o.Width() << "x" << o.Height();
        for (int y = 0; y < o.bottom; ++y)
            for (int x = 0; x < o.right; ++x)
                ASSERT_EQ(*dst.PixelPtr(x, y), 201) << o.Width() << "x" << o.Height();
    }
}

TEST(ScaleWholeImage, TwoPassProgressAndAbort)
{
    const Image<unsigned char> src = Gray8({0, 0, 40, 40}, 50);
    for (const IntRect& o : {IntRect(0, 0, 80, 20), IntRect(0, 0, 20, 80), IntRect(0, 0, 10, 20)}) {
        Image<unsigned char> dst = Gray8(o, 0);
        RecordingSink sink;
        EXPECT_EQ(ScaleImage(src, dst, nullptr, &sink, 0.2, 0.6), 0);
        bool firstHalf = false, secondHalf = false;
        for (double v : sink.values) {
            EXPECT_GE(v, 0.2 - 1e-12);
            EXPECT_LE(v, 0.6 + 1e-12);
            firstHalf |= v < 0.4 - 1e-9;
            secondHalf |= v > 0.4 + 1e-9;
        }
        EXPECT_TRUE(firstHalf && secondHalf) << o.Width();
        // The reduction reports at the start of each line, so its last report is short of 0.6.
        EXPECT_GT(sink.values.back(), 0.55);

        StopTester stop;
        Image<unsigned char> untouched = Gray8(o, 7);
        EXPECT_EQ(ScaleImage(src, untouched, &stop, nullptr, 0.0, 1.0), 1);
        EXPECT_EQ(*untouched.PixelPtr(o.right - 1, o.bottom - 1), 7);
    }
    StopTester stop;
    Image<unsigned char> dst = Gray8({0, 0, 60, 60}, 7);
    EXPECT_EQ(StretchImage(src, dst, &stop, nullptr, 0.0, 1.0), 1);
    EXPECT_EQ(*dst.PixelPtr(0, 0), 7);
}

TEST(ScaleWholeImage, EmptyImages)
{
    const Image<unsigned char> src = Gray8({0, 0, 10, 10}, 50);
    Image<unsigned char> empty = Gray8({0, 0, 0, 5}, 0);
    EXPECT_EQ(ScaleImage(src, empty, nullptr, nullptr, 0.0, 1.0), 0);
    Image<unsigned char> dst = Gray8({0, 0, 5, 5}, 3);
    EXPECT_EQ(ScaleImage(Gray8({0, 0, 0, 0}, 0), dst, nullptr, nullptr, 0.0, 1.0), -1);
    EXPECT_EQ(*dst.PixelPtr(2, 2), 3);
    // A one-axis step whose other axis differs is refused.
    EXPECT_EQ(ScaleImageVertical(src, dst, nullptr, nullptr, 0.0, 1.0), -1);
}
