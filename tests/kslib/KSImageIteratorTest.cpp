#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kslib/KSImage.h"

namespace {

struct RecordingSink : ProgressUpdateSink
{
    std::vector<double> values;
    void SetProgress(double f) override { values.push_back(f); }
};

template <typename T> class KSImageIteratorTyped : public ::testing::Test
{};
typedef ::testing::Types<unsigned char, unsigned short, float> SampleTypes;
TYPED_TEST_SUITE(KSImageIteratorTyped, SampleTypes);

} // namespace

TYPED_TEST(KSImageIteratorTyped, WalksSubRectanglesRowByRowWithProgress)
{
    typedef TypeParam T;
    // Width 5 of RGB pads each 8-bit row; the walked rectangle sits inside the image.
    Image<T> image(PixelOrganization(ColorModelRGB, 3, false), IntRect(10, 20, 15, 24));
    for (int y = 20; y < 24; ++y)
        for (int x = 10; x < 15; ++x)
            image.PixelPtr(x, y)[1] = T((y - 20) * 5 + (x - 10));

    RecordingSink sink;
    std::vector<std::pair<int, int>> visited;
    std::vector<bool> rowStarts;
    typename Image<T>::LeftToRightTopToBottomConstIterator it(image);
    for (it.Start(IntRect(11, 21, 15, 23), &sink, 0.0, 1.0); it.Iterating(); it++) {
        visited.emplace_back(it.x, it.y);
        rowStarts.push_back(it.AtRowStart());
        EXPECT_EQ(it.current.samples[1], T((it.y - 20) * 5 + (it.x - 10)));
    }
    EXPECT_EQ(visited.size(), 8u);
    EXPECT_EQ(visited.front(), std::make_pair(11, 21));
    EXPECT_EQ(visited[4], std::make_pair(11, 22));
    EXPECT_EQ(rowStarts, (std::vector<bool>{true, false, false, false, true, false, false, false}));
    EXPECT_EQ(sink.values, (std::vector<double>{0.5, 1.0}));

    // The writing iterator and the column walker over the same rectangle.
    sink.values.clear();
    typename Image<T>::LeftToRightTopToBottomIterator w(image);
    int count = 0;
    for (w.Start(IntRect(10, 20, 11, 23), &sink, 0.2, 0.5); w.Iterating(); w++)
        ++count;
    EXPECT_EQ(count, 3);
    ASSERT_EQ(sink.values.size(), 3u); // one-pixel rows: every step ends a row
    EXPECT_DOUBLE_EQ(sink.values[2], 0.5);

    sink.values.clear();
    typename Image<T>::TopToBottomLeftToRightIterator c(image);
    visited.clear();
    for (c.Start(IntRect(11, 20, 15, 22), &sink, 0.0, 1.0); c.Iterating(); c++) {
        visited.emplace_back(c.x, c.y);
        EXPECT_EQ(c.current.samples[1], T((c.y - 20) * 5 + (c.x - 10)));
    }
    EXPECT_EQ(visited[1], std::make_pair(11, 21));
    EXPECT_EQ(visited[2], std::make_pair(12, 20));
    EXPECT_EQ(sink.values, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(KSImageIterator, EmptyRectanglesNeverIterateNorReport)
{
    Image<unsigned char> image(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 4, 4));
    SingleChannelImage<float> mask(IntRect(0, 0, 4, 4));
    RecordingSink sink;
    const IntRect empties[] = {IntRect(1, 1, 1, 3), IntRect(1, 2, 3, 2)};
    for (const IntRect& r : empties) {
        Image<unsigned char>::LeftToRightTopToBottomIterator a(image);
        Image<unsigned char>::LeftToRightTopToBottomConstIterator b(image);
        Image<unsigned char>::TopToBottomLeftToRightIterator c(image);
        SingleChannelImage<float>::LeftToRightTopToBottomIterator d(mask);
        SingleChannelImage<float>::LeftToRightTopToBottomConstIterator e(mask);
        ImageIteratorInterface* writers[] = {&a, &c, &d};
        ImageConstIteratorInterface* readers[] = {&b, &e};
        for (auto* i : writers) {
            i->Start(r, &sink, 0, 1);
            EXPECT_FALSE(i->Iterating());
        }
        for (auto* i : readers) {
            i->Start(r, &sink, 0, 1);
            EXPECT_FALSE(i->Iterating());
        }
    }
    EXPECT_TRUE(sink.values.empty());
}

TEST(KSImageIterator, SingleChannelWalkOfWholeBoundsReportsEachRow)
{
    SingleChannelImage<double> img(IntRect(-2, -2, 1, 2));
    img.Fill(1.5, img.bounds);
    RecordingSink sink;
    SingleChannelImage<double>::LeftToRightTopToBottomConstIterator it(img);
    double sum = 0;
    for (it.Start(&sink, 0.2, 0.6); it.Iterating(); it++)
        sum += *it.current;
    EXPECT_DOUBLE_EQ(sum, 18.0);
    ASSERT_EQ(sink.values.size(), 4u);
    const double want[] = {0.3, 0.4, 0.5, 0.6};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sink.values[size_t(i)], want[i], 1e-12);
}

TEST(KSImageIterator, FillSetsEverySampleOfTheRectangle)
{
    Image<unsigned char> img(PixelOrganization(ColorModelRGB, 3, true), IntRect(0, 0, 4, 4));
    img.Fill(0, img.bounds);
    img.Fill(200, IntRect(1, 1, 3, 4));
    int set = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                set += img.PixelPtr(x, y)[k] == 200;
    EXPECT_EQ(set, 24);
}

#include "kslib/KSRectIterator.h"

TEST(KSImageIterator, RectIteratorVisitsPositions)
{
    RecordingSink sink;
    RectIterator it;
    int n = 0;
    for (it.Start(IntRect(-1, 0, 1, 2), &sink); it.Iterating(); it++)
        n += it.x + 10 * it.y;
    EXPECT_EQ(n, -1 + 0 + 9 + 10);
    EXPECT_EQ(sink.values, (std::vector<double>{0.5, 1.0}));
    it.Start(IntRect(0, 0, 0, 5));
    EXPECT_FALSE(it.Iterating());
}
