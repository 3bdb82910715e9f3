#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GenFilter/filters/SeparableFilterRB.h"
#include "GenFilter/filters/SpatialFilterRB.h"
#include "RollingFilterFixtures.h"

namespace {

// Writes the newest ring row's centre samples: output row i is source row i + radius, so the
// rows that reach the output show where the ring's rows came from.
class NewestRowFilter : public SpatialFilterRB
{
public:
    explicit NewestRowFilter(int side)
    {
        std::vector<float> ones(size_t(side) * size_t(side), 1.0f);
        setKernel(ones.data(), side, side, false);
    }
    bool filterRow() override
    {
        const float* newest = row(current());
        for (int i = 0; i < width(); ++i)
            outputRow()[i] = newest[i + columns() / 2];
        return true;
    }
};

// Float image whose sample is x + 100 y, so a padded row tells which pixels it holds.
std::unique_ptr<KSImageBuffer> coordinates(const IntRect& bounds)
{
    auto b = rb::image(4, 1, false, bounds);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            rb::set(*b, x, y, 0, float(x + 100 * y));
    return b;
}

} // namespace

TEST(SpatialFilterRB, MirrorsRowsAndColumnsAboutTheOutermostSample)
{
    // Image columns 10 .. 15, rows 20 .. 24.
    const IntRect bounds(10, 20, 16, 25);
    auto input = coordinates(bounds);
    auto output = rb::image(4, 1, false, bounds);
    struct Case
    {
        int side;
        int y;
        int imageRow;
        std::vector<int> columns;
    };
    const std::vector<Case> cases = {
        {3, 20, 20, {11, 10, 11, 12, 13, 14, 15, 14}},         {3, 19, 21, {11, 10, 11, 12, 13, 14, 15, 14}},
        {5, 20, 20, {12, 11, 10, 11, 12, 13, 14, 15, 14, 13}}, {5, 18, 22, {12, 11, 10, 11, 12, 13, 14, 15, 14, 13}},
        {5, 19, 21, {12, 11, 10, 11, 12, 13, 14, 15, 14, 13}}, {5, 23, 23, {12, 11, 10, 11, 12, 13, 14, 15, 14, 13}},
    };
    for (const auto& c : cases) {
        NewestRowFilter filter(c.side);
        ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
        ASSERT_TRUE(filter.loadRow(c.y, 0));
        const float* slot = filter.row(filter.current());
        ASSERT_EQ(filter.paddedLength(), int(c.columns.size()));
        for (size_t j = 0; j < c.columns.size(); ++j)
            EXPECT_EQ(slot[j], float(c.columns[j] + 100 * c.imageRow))
                << "side " << c.side << " y " << c.y << " j " << j;
    }
}

TEST(SpatialFilterRB, FoldsPadsWiderThanTheImage)
{
    // Radius 3 over 2 and 1 columns: every padded index still lands inside the row.
    struct Case
    {
        IntRect bounds;
        std::vector<int> columns;
    };
    const std::vector<Case> cases = {
        {IntRect(0, 0, 2, 2), {1, 0, 1, 0, 1, 0, 1, 0}},
        {IntRect(0, 0, 1, 3), {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto input = coordinates(c.bounds);
        auto output = rb::image(4, 1, false, c.bounds);
        NewestRowFilter filter(7);
        ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
        ASSERT_TRUE(filter.loadRow(-2, 0)); // folds to row 2 of a 3-row image, row 0 of a 2-row one
        const float* slot = filter.row(filter.current());
        const int imageRow = rb::fold(-2, 0, c.bounds.bottom);
        for (size_t j = 0; j < c.columns.size(); ++j)
            EXPECT_EQ(slot[j], float(c.columns[j] + 100 * imageRow));
    }
}

TEST(SpatialFilterRB, BottomRowsComeFromSavedCopiesInPlace)
{
    // In place, output row i is written before source row i + 3 is read; the rows below the
    // image mirror rows that have been overwritten by then.
    const IntRect bounds(0, 0, 4, 6);
    auto image = coordinates(bounds);
    auto view = KSImageBuffer::borrowedView(*image, bounds);
    NewestRowFilter filter(5);
    ASSERT_TRUE(filter.bindImages(image.get(), view.get()));
    ASSERT_TRUE(filter.run());
    // Row 4 shows source row 6 (= row 4), row 5 shows source row 7 (= row 3), both as read
    // before the pass wrote them.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(rb::get(*image, x, 0, 0), float(x + 200));
        EXPECT_EQ(rb::get(*image, x, 4, 0), float(x + 400));
        EXPECT_EQ(rb::get(*image, x, 5, 0), float(x + 300));
    }
}

TEST(SpatialFilterRB, RowsOutsideTheExpandedRectLeaveTheSlot)
{
    auto input = coordinates(IntRect(0, 0, 5, 5));
    auto output = rb::image(4, 1, false, IntRect(0, 1, 5, 3));
    NewestRowFilter filter(3);
    ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
    float* slot = filter.row(filter.current());
    slot[0] = -7.0f;
    EXPECT_TRUE(filter.loadRow(4, 0)); // expanded rows are 0 .. 3
    EXPECT_EQ(slot[0], -7.0f);
    EXPECT_EQ(filter.sourceRow(), 4);
}

TEST(SpatialFilterRB, StoreRowClampsTruncatesAndZeroesNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int bytes;
        std::vector<float> row;
        std::vector<float> stored;
    };
    const std::vector<Case> cases = {
        {1, {1.0f, 1.2f, -0.1f, 0.5f, nan}, {255, 255, 0, 127, 0}},
        {2, {1.0f, 1.2f, -0.1f, 0.5f, nan}, {32768, 32768, 0, 16384, 0}},
        {4, {1.0f, 1.5f, -0.1f, 0.5f, 0.25f}, {1.0f, 1.5f, -0.1f, 0.5f, 0.25f}},
    };
    for (const auto& c : cases) {
        auto input = rb::image(c.bytes, 1, false, IntRect(0, 0, 5, 1));
        auto output = rb::image(c.bytes, 1, false, IntRect(0, 0, 5, 1));
        NewestRowFilter filter(1);
        ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
        std::vector<float> row = c.row;
        ASSERT_TRUE(filter.setOutputRow(row.data()));
        ASSERT_TRUE(filter.storeRow(0, 0));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(rb::get(*output, i, 0, 0), c.stored[size_t(i)]) << c.bytes << " bytes, column " << i;
        EXPECT_FALSE(filter.storeRow(1, 0)); // below the output
        EXPECT_FALSE(filter.storeRow(0, 1)); // no such channel
    }
}

TEST(SpatialFilterRB, AlphaFollowsTheColourPass)
{
    struct Case
    {
        int inBytes, inColours;
        bool inAlpha;
        int outBytes;
        float inAlphaValue;
        float expected;
    };
    const std::vector<Case> cases = {
        {2, 1, true, 2, 1234, 1234}, // grey + alpha: copied row by row during the colour pass
        {1, 3, true, 1, 77, 77}, // RGBA: copied after the three colours
        {2, 1, false, 2, 0, 32768}, // no input alpha: opaque
        {1, 3, false, 4, 0, 1.0f},   {2, 1, true, 1, 16384, 127}, // 16-bit into 8-bit: through the two maxima
        {1, 3, true, 2, 255, 32768}, {1, 1, true, 4, 51, 0.2f},
    };
    for (const auto& c : cases) {
        const IntRect bounds(3, 4, 9, 8);
        auto input = rb::image(c.inBytes, c.inColours, c.inAlpha, bounds);
        auto output = rb::image(c.outBytes, c.inColours, true, bounds);
        if (c.inAlpha)
            for (int y = bounds.top; y < bounds.bottom; ++y)
                for (int x = bounds.left; x < bounds.right; ++x)
                    rb::set(*input, x, y, c.inColours, c.inAlphaValue);
        NewestRowFilter filter(3);
        ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
        ASSERT_TRUE(filter.run());
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                EXPECT_FLOAT_EQ(rb::get(*output, x, y, c.inColours), c.expected);
    }
}

TEST(SpatialFilterRB, RefusesChannelsAndImagesItCannotServe)
{
    auto input = rb::image(2, 3, false, IntRect(0, 0, 6, 6));
    auto grey = rb::image(2, 1, false, IntRect(0, 0, 6, 6));
    NewestRowFilter filter(3);
    EXPECT_FALSE(filter.loadRow(0, 0)); // nothing bound
    ASSERT_TRUE(filter.bindImages(input.get(), grey.get()));
    rb::set(*grey, 2, 2, 0, 999);
    EXPECT_FALSE(filter.filterChannel(1, 1)); // the output has no channel 1
    EXPECT_EQ(rb::get(*grey, 2, 2, 0), 999.0f);
    EXPECT_FALSE(filter.filterChannel(-1, 0));
    EXPECT_FALSE(filter.prime(3)); // prime reports the failed reads
    EXPECT_FALSE(filter.run()); // fails at channel 1, after writing channel 0
    // An output reaching below the input's rows cannot be served from saved rows.
    auto tall = rb::image(2, 1, false, IntRect(0, 2, 6, 7));
    EXPECT_FALSE(filter.bindImages(input.get(), tall.get()));
    EXPECT_FALSE(filter.bindImages(nullptr, grey.get()));
}

TEST(SpatialFilterRB, KernelsRefuseBadSumsAndPadEvenSizesWithZero)
{
    NewestRowFilter filter(1);
    const std::vector<float> zeroSum = {1.0f, -1.0f, 0.0f};
    EXPECT_FALSE(filter.setKernel(zeroSum.data(), 1, 3, true));
    const std::vector<float> infinite = {std::numeric_limits<float>::infinity(), 1.0f, 1.0f};
    EXPECT_FALSE(filter.setKernel(infinite.data(), 1, 3, true));
    EXPECT_EQ(filter.rows(), 1); // refused: unchanged
    EXPECT_EQ(filter.columns(), 1);

    // Exactly four values on the heap, so a read past them shows under the sanitizers.
    const std::vector<float> even = {1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(filter.setKernel(even.data(), 2, 2, true));
    EXPECT_EQ(filter.rows(), 3);
    EXPECT_EQ(filter.columns(), 3);
    EXPECT_EQ(filter.current(), 2);
    const std::vector<float> expected = {0.1f, 0.2f, 0.0f, 0.3f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_FLOAT_EQ(filter.kernel()[k], expected[k]);
    ASSERT_TRUE(filter.setVerticalKernel(even.data(), 4, false));
    EXPECT_EQ(filter.verticalKernel(), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 0.0f}));
    EXPECT_EQ(filter.rows(), 5);
}

TEST(SpatialFilterRB, KernelChangeAsksForANewSetUp)
{
    auto input = rb::image(4, 1, false, IntRect(0, 0, 8, 8));
    auto output = rb::image(4, 1, false, IntRect(0, 0, 8, 8));
    GaussianFilterRB filter(21, 1.0f, 1.0f);
    ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
    ASSERT_TRUE(filter.setSigma(21, 3.0f, 3.0f)); // a larger window than the ring holds
    EXPECT_FALSE(filter.run());
    ASSERT_TRUE(filter.bindImages(input.get(), output.get()));
    EXPECT_TRUE(filter.run());
}
