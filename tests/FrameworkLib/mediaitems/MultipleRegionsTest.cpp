#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MultipleRegions.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"

#include <vector>

namespace {

const QString kTwo = QStringLiteral("2 %1 1 0 0 0.2 0.2 0 0.4 3 0 0 50 0.1 0 1");

struct Signals
{
    explicit Signals(MultipleRegions& r)
    {
        QObject::connect(&r, &MultipleRegions::activeRegionChanged, [this](int i) { seen.push_back(i); });
    }
    std::vector<int> seen;
};

} // namespace

TEST(MultipleRegions, TextForms)
{
    MultipleRegions regions;
    EXPECT_EQ(regions.toString(), "0");
    regions.add(1, false);
    EXPECT_EQ(regions.toString(), "1 0 1 0 0 0.2 0.2 0 0.4");

    // Read back, inverted, opacity and pin take their defaults.
    regions.regionAt(0)->inverted = true;
    regions.regionAt(0)->opacity = 0.3f;
    regions.fromString(QStringLiteral("1 0 1 0 0 0.2 0.2 0 0.4"));
    ASSERT_EQ(regions.count(), 1);
    EXPECT_FALSE(regions.regionAt(0)->inverted);
    EXPECT_EQ(regions.regionAt(0)->opacity, 1.0f);
    EXPECT_EQ(regions.toString(), "1 0 1 0 0 0.2 0.2 0 0.4");

    regions.fromString(kTwo.arg(1));
    ASSERT_EQ(regions.count(), 2);
    EXPECT_EQ(regions.activeIndex(), 1);
    EXPECT_EQ(regions.regionAt(0)->type(), 1);
    EXPECT_EQ(regions.regionAt(1)->type(), 3);
    EXPECT_EQ(regions.toString(), kTwo.arg(1));
    EXPECT_EQ(regions.activeOpacity(), 1.0f);
}

// 'BKre' comes from files: whatever the text, the collection ends consistent, keeping the
// regions read before the text went wrong.
TEST(MultipleRegions, MalformedTexts)
{
    struct Case
    {
        QString text;
        int count;
        int active;
    } cases[] = {
        {"0", 0, -1},
        {"", 0, -1},
        {"word 0 1 0 0 0.2 0.2 0 0.4", 0, -1},
        {kTwo.arg(5), 0, -1},
        {kTwo.arg(-1), 0, -1},
        {"3", 0, -1}, // ends after its count
        {"1 0 7 0 0 0.2 0.2 0 0.4", 0, -1}, // no such type
        {"1 -3 7 0 0 0.2 0.2 0 0.4", 0, -1}, // nothing read, and an active index below -1
        {"3 1 1 0 0 0.2 0.2 0 0.4 2 0 0 50 0.1 0 1 9 1 1 1 1 1 1", 2, 1},
        {"3 0 1 0 0 0.2 0.2 0 0.4", 1, 0}, // fewer regions than counted
        {"1 0 1 inf nan 1e39 0.2 0 0.4", 1, 0},
    };
    for (const Case& c : cases) {
        MultipleRegions regions;
        regions.add(1, false);
        regions.fromString(c.text);
        EXPECT_EQ(regions.count(), c.count) << c.text.toStdString();
        EXPECT_EQ(regions.activeIndex(), c.active) << c.text.toStdString();
    }
    MultipleRegions odd;
    odd.fromString(QStringLiteral("1 0 1 inf nan 1e39 0.2 0 0.4"));
    const auto& r = dynamic_cast<const RadialRegion&>(*odd.regionAt(0));
    EXPECT_EQ(r.centre(), QPointF(0, 0));
    EXPECT_EQ(r.radiusX, 0.0f);
    EXPECT_EQ(r.radiusY, 0.2f);
}

TEST(MultipleRegions, RemovalMovesTheActiveIndex)
{
    struct Case
    {
        int active;
        int count;
        int after;
        std::vector<int> seen;
    } cases[] = {
        {2, 3, 1, {1}},
        {1, 3, 1, {}},
        {0, 3, 0, {}},
        {0, 1, -1, {-1}},
    };
    for (const Case& c : cases) {
        MultipleRegions regions;
        for (int i = 0; i < c.count; ++i)
            regions.add(1 + i % 3, false);
        regions.setActiveRegion(c.active);
        Signals spy(regions);
        regions.removeActive();
        EXPECT_EQ(regions.count(), c.count - 1);
        EXPECT_EQ(regions.activeIndex(), c.after) << c.active << " of " << c.count;
        EXPECT_EQ(spy.seen, c.seen) << c.active << " of " << c.count;
    }
}

TEST(MultipleRegions, HitTestsAndCentre)
{
    const IntRect image(0, 0, 1000, 1000);
    MultipleRegions regions;
    EXPECT_EQ(regions.weightedCentre(IntRect(0, 0, 101, 51)), std::make_pair(50.0f, 25.0f));
    int part = -1;
    EXPECT_EQ(regions.hitTest(QPointF(500, 500), image, part, 1.0f), -1);

    // An inactive region's centre on the active region's handle wins.
    regions.add(1, false);
    const double handle = 0.12 * std::sqrt(2.0) * 1000.0;
    regions.add(1, false)->setCentreFromPixels(QPointF(500 + handle, 500), image);
    regions.setActiveRegion(0);
    EXPECT_EQ(regions.hitTest(QPointF(500 + handle, 500), image, part, 1.0f), 1);
    EXPECT_EQ(part, SingleRegion::CentrePart);
    EXPECT_EQ(regions.hitTest(QPointF(500 - handle, 500), image, part, 1.0f), 0);
    EXPECT_EQ(part, SingleRegion::HandleMinusU);
    EXPECT_EQ(regions.hitTest(QPointF(5, 5), image, part, 1.0f), -1);
    EXPECT_EQ(part, 0);

    // Equal regions: the weighted centre lies halfway between them.
    const std::pair<float, float> c = regions.weightedCentre(image);
    EXPECT_NEAR(c.first, 500 + handle / 2, 1e-3);
    EXPECT_NEAR(c.second, 500, 1e-3);

    regions.rotateOrFlipAll(false, false, true, false);
    EXPECT_NEAR(regions.regionAt(1)->centreInPixels(image).x(), 500 - handle, 1e-6);
}
