// The histogram record: its readers, merging and clearing.

#include <gtest/gtest.h>

#include <QVariant>

#include "Rendering/Legacy/HistogramData.h"

namespace {

HistogramData::Bins bins(std::initializer_list<uint64_t> head, int length = 256)
{
    HistogramData::Bins list(length, 0);
    int i = 0;
    for (uint64_t v : head)
        list[i++] = v;
    return list;
}

} // namespace

TEST(HistogramDataTest, DefaultAndClearedRecordsAreEmpty)
{
    HistogramData filled;
    for (int c = 1; c <= 3; ++c)
        filled.setHistogram(c, bins({1, 2}));
    filled.setFromThumbnail(true);
    ASSERT_EQ(filled.binCount(), 256);
    HistogramData cleared = filled;
    cleared.clear();
    EXPECT_EQ(filled.binCount(), 256); // the copy was detached before clearing
    for (const HistogramData& record : {HistogramData(), cleared}) {
        EXPECT_EQ(record.binCount(), 0);
        EXPECT_TRUE(record.histogram(1).isEmpty());
        EXPECT_EQ(record.maximum(1), 0u);
        double mean = -1, deviation = -1;
        record.meanAndDeviation(1, mean, deviation);
        EXPECT_EQ(mean, 0.0);
        EXPECT_EQ(deviation, 0.0);
        EXPECT_FALSE(record.fromThumbnail());
    }
}

TEST(HistogramDataTest, BinCountNeedsThreeChannelsOfOneLength)
{
    HistogramData two;
    two.setHistogram(1, bins({}));
    two.setHistogram(2, bins({}));
    EXPECT_EQ(two.binCount(), 0);
    HistogramData unequal = two;
    unequal.setHistogram(3, bins({}, 255));
    EXPECT_EQ(unequal.binCount(), 0);
    HistogramData three = two;
    three.setHistogram(3, bins({}));
    EXPECT_EQ(three.binCount(), 256);
}

TEST(HistogramDataTest, SetHistogramKeepsListAndMaximum)
{
    HistogramData record;
    const auto list = bins({0, 256000, 7});
    record.setHistogram(2, list);
    EXPECT_EQ(record.histogram(2), list);
    EXPECT_EQ(record.maximum(2), 256000u);
    record.setHistogram(2, bins({0, UINT64_MAX}));
    EXPECT_EQ(record.maximum(2), UINT64_MAX); // unsigned comparison
}

TEST(HistogramDataTest, MeanAndDeviationOfNonZeroBins)
{
    struct Case
    {
        HistogramData::Bins list;
        double mean, deviation;
    };
    const Case cases[] = {
        {bins({0, 10, 0, 30}), 20.0, 10.0},
        {bins({0, 0, 1000}), 1000.0, 0.0},
        {bins({}), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        HistogramData record;
        record.setHistogram(1, c.list);
        double mean = -1, deviation = -1;
        record.meanAndDeviation(1, mean, deviation);
        EXPECT_DOUBLE_EQ(mean, c.mean);
        EXPECT_DOUBLE_EQ(deviation, c.deviation);
    }
}

TEST(HistogramDataTest, AddSumsChannelsAndCopiesNewOnes)
{
    HistogramData total, part;
    total.setHistogram(1, bins({10, 20, 30}));
    total.setFromThumbnail(true);
    part.setHistogram(1, bins({1, 2, 3}));
    part.setHistogram(2, bins({5, 9}));
    total.add(part);
    EXPECT_EQ(total.histogram(1), bins({11, 22, 33}));
    EXPECT_EQ(total.maximum(1), 33u);
    EXPECT_EQ(total.histogram(2), bins({5, 9}));
    EXPECT_EQ(total.maximum(2), 9u);
    EXPECT_TRUE(total.fromThumbnail());
    EXPECT_EQ(part.histogram(1), bins({1, 2, 3})); // untouched

    // A shorter list is refused rather than read past, and a longer one rather than written past.
    for (int length : {4, 300}) {
        HistogramData other;
        other.setHistogram(1, bins({1, 1, 1}, length));
        total.add(other);
        EXPECT_EQ(total.histogram(1), bins({11, 22, 33})) << length;
    }
}

TEST(HistogramDataTest, TravelsInAVariantUnderItsName)
{
    const int id = registerHistogramDataType();
    EXPECT_EQ(QMetaType::type("HistogramData"), id);
    HistogramData record;
    record.setHistogram(3, bins({4}));
    const QVariant v = QVariant::fromValue(record);
    EXPECT_EQ(v.value<HistogramData>().histogram(3), bins({4}));
}
