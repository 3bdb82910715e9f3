#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "kslib/KSImageBuffer.h"

#include <QTransform>

#include <cmath>

#include <random>

namespace {

const QString kThreePoints = QStringLiteral(
    R"([0,[[[[0,0.064320669,0.930000007,0.769999981]],["0.144309,0.48916,0.152245,0.48916,0.160182,0.48916"]]]])");

StrokeList read(const QString& text, bool untouched = true)
{
    StrokeList list(untouched);
    list.fromString(text);
    return list;
}

BrushStroke stroke(const QList<QPointF>& points, int opacity = 50)
{
    BrushStroke s(false, 0.1, 20, opacity, points.first(), 0);
    for (int i = 1; i < points.size(); ++i)
        s.addPoint(points.at(i));
    return s;
}

} // namespace

TEST(StrokeList, GoldenTexts)
{
    EXPECT_EQ(StrokeList(false).toString(), "[0,[]]");
    EXPECT_EQ(StrokeList(true).toString(), "");

    StrokeList filled(false);
    filled.append(QVariant::fromValue(FillMaskSolid()));
    EXPECT_EQ(filled.toString(), "[0,[[[100]]]]");

    const StrokeList three = read(kThreePoints);
    ASSERT_EQ(three.items().size(), 1);
    EXPECT_EQ(three.toString(), kThreePoints);
    EXPECT_EQ(read(R"([0, [[[[0, 0.064320669, 0.930000007, 0.769999981]], ["0.144309,0.48916"]]]])")
                  .items()
                  .value(0)
                  .value<BrushStroke>()
                  .points()
                  .size(),
              1);

    StrokeList constrained(false);
    constrained.colorConstraints().addPod(LCHpod());
    EXPECT_EQ(constrained.toString(), "[0,[1,[1,0,0,6.28319,6.28319,-0.1,0,1,1.1,-0.07,0,0.7,0.77],0,0],[]]");
    EXPECT_EQ(read(constrained.toString()).colorConstraints().pods().size(), 1);

    // A stroke without points is left out of the text.
    StrokeList pointless(false);
    pointless.append(QVariant::fromValue(BrushStroke()));
    EXPECT_EQ(pointless.toString(), "[0,[]]");
}

TEST(StrokeList, Reader)
{
    struct Case
    {
        const char* text;
        bool startFlag, flag;
        int items;
    };
    const Case cases[] = {
        {"", true, true, 0},
        {"[1,[]]", false, true, 0},
        {"[2,[]]", true, false, 0},
        {"[0,[],[],[]]", true, true, 0},
        {"[0,5]", true, false, 0},
        {"[0,[[[[0,0.5,0.5,0.1]],[\"0.1,0.1\"]],[[55]]]]", true, false, 1},
        {"[0,[[[[0,0.5,0.5,0.1]],[\"0.1,0.1\"]],3,[[[0,0.5,0.5,0.1]],[\"0.2,0.2\"]]]]", true, false, 2},
        {"[0,[[\"1 0 0 0 0.2 0.2 0 0.4 1\"]]]", true, false, 1},
        {"[0,[[\"4 0 0 0 0.2 0.2 0 0.4 1\"],[\"x\"],[\"1 0 0\"]]]", true, false, 1},
        {"1 (0,0.2,50,50)(0.1,0.2)^(1,0.3,60,70)(0.5,0.5,0.6,0.6)", false, true, 2},
        {"0 ", true, false, 0},
    };
    for (const Case& c : cases) {
        StrokeList list(c.startFlag);
        list.colorConstraints().setSensitivity(3);
        list.fromString(QString::fromUtf8(c.text));
        EXPECT_EQ(list.isUntouched(), c.flag) << c.text;
        EXPECT_EQ(list.items().size(), c.items) << c.text;
        EXPECT_EQ(list.colorConstraints().sensitivity(), 0.0) << c.text;
    }
    const StrokeList legacy = read("1 (0,0.2,50,50)(0.1,0.2)^(1,0.3,60,70)(0.5,0.5,0.6,0.6)");
    EXPECT_TRUE(legacy.items().at(1).value<BrushStroke>().inverted);
    EXPECT_EQ(legacy.items().at(1).value<BrushStroke>().points().size(), 2);

    StrokeList keyZero(false);
    keyZero.fromString("[0,[1,[0,0,0,1,2,0,0,1,1,0,0,0.5,0.6],3,0],[]]");
    EXPECT_TRUE(keyZero.colorConstraints().pods().isEmpty());
    EXPECT_EQ(keyZero.colorConstraints().sensitivity(), 0.0);
    EXPECT_EQ(read("[0,[0,12,0],[]]").colorConstraints().sensitivity(), 10.0);
}

TEST(StrokeList, FillsSurviveSaveAndReload)
{
    // The fill's number was not read (50 % came back as 100) and an inverted fill
    // lost its polarity.
    StrokeList list(false);
    list.append(QVariant::fromValue(FillMaskSolid(50)));
    StrokeList back = read(list.toString());
    ASSERT_EQ(back.items().size(), 1);
    EXPECT_EQ(back.items().at(0).value<FillMaskSolid>().opacity(), 50);
    EXPECT_FALSE(back.items().at(0).value<FillMaskSolid>().inverted);

    list.invert();
    EXPECT_EQ(list.toString(), "[1,[[[50,1]]]]");
    back = read(list.toString());
    EXPECT_TRUE(back.items().at(0).value<FillMaskSolid>().inverted);
    EXPECT_EQ(back.items().at(0).value<FillMaskSolid>().opacity(), 50);

    EXPECT_EQ(read("[0,[[[150]]]]").items().at(0).value<FillMaskSolid>().opacity(), 100);
    EXPECT_EQ(read("[0,[[[-4]]]]").items().at(0).value<FillMaskSolid>().opacity(), 0);
    EXPECT_EQ(read("[0,[[[1e39]]]]").items().at(0).value<FillMaskSolid>().opacity(), 100);
    EXPECT_EQ(read("[0,[[[]]]]").items().at(0).value<FillMaskSolid>().opacity(), 100);
}

TEST(StrokeList, NumbersOutOfRangeInEverySlot)
{
    // JSON has no literal for infinity or NaN (such a text reads nothing); 1e39 is a
    // double but no float, and coordinate strings may hold "inf" or "nan".
    struct Case
    {
        const char* text;
        int items, points;
    };
    const Case cases[] = {
        {R"([0,[[[[1e39,0.1,0.5,0.5]],["0.1,0.1"]]]])", 1, 1}, {R"([0,[[[[0,1e39,0.5,0.5]],["0.1,0.1"]]]])", 1, 0},
        {R"([0,[[[[0,-1e39,0.5,0.5]],["0.1,0.1"]]]])", 1, 0},  {R"([0,[[[[0,0.1,1e39,0.5]],["0.1,0.1"]]]])", 1, 1},
        {R"([0,[[[[0,0.1,0.5,1e39]],["0.1,0.1"]]]])", 1, 1},   {R"([0,[[[[0,0.1,0.5,0.5,1e39]],["0.1,0.1"]]]])", 1, 1},
        {R"([0,[[[[0,0.1,0.5,0.5]],["1e39,0.1"]]]])", 1, 1},   {R"([0,[[[[0,0.1,0.5,0.5]],["1e400,0.1"]]]])", 1, 0},
        {R"([0,[[[[0,0.1,0.5,0.5]],["inf,0.1"]]]])", 1, 0},    {R"([0,[[[[0,0.1,0.5,0.5]],["0.1,nan"]]]])", 1, 0},
        {R"([0,[[[[0,0.1,0.5,0.5]],["0.1,-inf"]]]])", 1, 0},   {R"([0,[[[[0,inf,0.5,0.5]],["0.1,0.1"]]]])", 0, 0},
        {R"([0,[[[[0,0.1,nan,0.5]],["0.1,0.1"]]]])", 0, 0},    {R"([0,[[[[0,0.1,0.5,0.5]],["0.1,0.1"]]]])", 1, 1},
    };
    for (const Case& c : cases) {
        const StrokeList list = read(QString::fromUtf8(c.text));
        ASSERT_EQ(list.items().size(), c.items) << c.text;
        if (c.items == 0)
            continue;
        const BrushStroke s = list.items().at(0).value<BrushStroke>();
        EXPECT_EQ(s.points().size(), c.points) << c.text;
        EXPECT_TRUE(std::isfinite(s.size())) << c.text;
        EXPECT_LE(s.feather(), 100) << c.text;
        EXPECT_LE(s.opacity(), 100) << c.text;
        if (c.points == 0) {
            EXPECT_EQ(list.toString(), "[0,[]]") << c.text;
        }
    }
}

TEST(StrokeList, RandomListsRoundTrip)
{
    std::mt19937 rng(46);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> percent(0, 100);
    for (int round = 0; round < 200; ++round) {
        StrokeList list(rng() % 2 == 0);
        const int count = int(rng() % 4);
        for (int i = 0; i < count; ++i) {
            // A fill covers what was painted before it, so only a first one reads back.
            if (i == 0 && rng() % 4 == 0) {
                list.append(QVariant::fromValue(FillMaskSolid(percent(rng), rng() % 2 == 0)));
                continue;
            }
            BrushStroke s(rng() % 2 == 0, unit(rng), percent(rng), percent(rng), QPointF(unit(rng), unit(rng)),
                          int(rng() % 3));
            for (int n = int(rng() % 5); n > 0; --n)
                s.addPoint(QPointF(unit(rng), unit(rng)));
            list.append(QVariant::fromValue(s));
        }
        if (rng() % 3 == 0) {
            LCHpod pod;
            pod.sat.setPoints(float(rng() % 10) * 0.02f, 0.3f, 0.5f, 0.6f);
            list.colorConstraints().addPod(pod);
            list.colorConstraints().setFeathering(unit(rng) * 10);
        }
        const QString text = list.toString();
        const StrokeList back = read(text);
        EXPECT_EQ(back.toString(), text) << qPrintable(text);
        EXPECT_EQ(read(back.toString()).toByteArray(), back.toByteArray()) << qPrintable(text);
    }
}

TEST(StrokeList, EqualityContinuationAndDifference)
{
    StrokeList previous(false);
    previous.append(QVariant::fromValue(FillMaskSolid(40)));
    previous.append(QVariant::fromValue(stroke({QPointF(0.1, 0.1), QPointF(0.2, 0.2)})));
    StrokeList current = previous;
    EXPECT_EQ(current, previous);
    EXPECT_TRUE(current.startsWith(previous));
    current.appendPointToStroke(QPointF(0.3, 0.3), 1);
    current.appendPointToStroke(QPointF(0.4, 0.4), 1);
    current.appendPointToStroke(QPointF(0.9, 0.9), 0);
    current.appendPointToStroke(QPointF(0.9, 0.9), 5);
    EXPECT_NE(current, previous);
    EXPECT_TRUE(current.startsWith(previous));
    EXPECT_FALSE(previous.startsWith(current));
    EXPECT_FALSE(StrokeList().startsWith(StrokeList()));

    StrokeList added;
    ASSERT_TRUE(added.setDifference(previous, current));
    ASSERT_EQ(added.items().size(), 1);
    const BrushStroke tail = added.items().at(0).value<BrushStroke>();
    EXPECT_EQ(tail.points(), (QList<QPointF>{QPointF(0.3, 0.3), QPointF(0.4, 0.4)}));
    EXPECT_EQ(tail.opacity(), 50);
    EXPECT_TRUE(added.isUntouched());

    StrokeList more = current;
    more.append(QVariant::fromValue(FillMaskSolid(70)));
    ASSERT_TRUE(added.setDifference(current, more));
    ASSERT_EQ(added.items().size(), 1);
    EXPECT_EQ(added.items().at(0).value<FillMaskSolid>().opacity(), 70);

    StrokeList flipped = more;
    flipped.setUntouched(true);
    EXPECT_FALSE(added.setDifference(current, flipped));
    EXPECT_EQ(added.items().size(), 1);
    StrokeList narrowed = current;
    narrowed.colorConstraints().addPod(LCHpod());
    EXPECT_FALSE(added.setDifference(current, narrowed));
    EXPECT_FALSE(added.setDifference(current, current));
    EXPECT_TRUE(added.isEmpty());

    StrokeList twice = more;
    twice.invert();
    EXPECT_NE(twice, more);
    twice.invert();
    EXPECT_EQ(twice, more);
}

TEST(StrokeList, ItemEdits)
{
    StrokeList list(false);
    list.append(QVariant::fromValue(stroke({QPointF(0.1, 0.1)})));
    list.append(QVariant::fromValue(FillMaskSolid()));
    list.append(QVariant::fromValue(stroke({QPointF(0.2, 0.2)})));
    list.append(QVariant(5));
    EXPECT_EQ(StrokeList::itemKind(list.items().at(3)), StrokeList::OtherItem);
    EXPECT_EQ(list.indexOfKind(StrokeList::BrushItem), 0);
    EXPECT_EQ(list.lastIndexOfKind(StrokeList::BrushItem), 2);
    EXPECT_EQ(list.indexOfKind(StrokeList::RadialItem), -1);
    list.removeAt(-1);
    list.removeAt(4);
    list.replaceAt(4, QVariant());
    EXPECT_EQ(list.items().size(), 4);
    list.translateStrokes(QPointF(0.5, 0.25));
    EXPECT_EQ(list.items().at(2).value<BrushStroke>().points().at(0), QPointF(0.7, 0.45));
    list.removeAllOfKind(StrokeList::BrushItem);
    EXPECT_EQ(list.items().size(), 2);
    EXPECT_EQ(StrokeList::itemKind(list.items().at(0)), StrokeList::FillItem);
    EXPECT_EQ(list.items().at(0).value<BrushStroke>(), BrushStroke());
    list.colorConstraints().setNextKey(5);
    list.colorConstraints().setSensitivity(1);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(list.colorConstraints().isInUse());
    EXPECT_EQ(list.colorConstraints().nextKey(), 5);
    EXPECT_FALSE(list.isUntouched());
}

TEST(StrokeList, GeometryChanges)
{
    struct Case
    {
        bool right, left, flipH, flipV;
        QPointF expected;
    };
    const Case cases[] = {
        {true, false, false, false, QPointF(0.8, 0.1)},
        {false, true, false, false, QPointF(0.2, 0.9)},
        {false, false, true, false, QPointF(0.9, 0.2)},
        {false, false, false, true, QPointF(0.1, 0.8)},
        // Several flags: the turn first, then the flips.
        {false, true, true, false, QPointF(0.8, 0.9)},
    };
    for (const Case& c : cases) {
        StrokeList list(false);
        list.append(QVariant::fromValue(stroke({QPointF(0.1, 0.2)})));
        list.append(QVariant::fromValue(BrushStroke()));
        list.append(QVariant::fromValue(FillMaskSolid(30)));
        list.rotateOrFlip(c.right, c.left, c.flipH, c.flipV);
        ASSERT_EQ(list.items().size(), 3);
        const QPointF p = list.items().at(0).value<BrushStroke>().points().at(0);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-12);
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-12);
        EXPECT_EQ(list.items().at(1).value<BrushStroke>(), BrushStroke());
    }

    StrokeList list(false);
    list.append(QVariant::fromValue(stroke({QPointF(0.1, 0.2)})));
    list.append(QVariant(3));
    list.transform(QTransform::fromTranslate(0.5, 0.5), QTransform(), 2.0, 1.0);
    ASSERT_EQ(list.items().size(), 1);
    const BrushStroke moved = list.items().at(0).value<BrushStroke>();
    EXPECT_EQ(moved.points().at(0), QPointF(0.6, 0.7));
    EXPECT_EQ(moved.size(), double(float(double(0.1f) * 2.0)));
    EXPECT_EQ(moved.feather(), 20);
}

// Sizes and coordinates from old texts have no bounds: no text may make an extent NaN or
// infinite, whatever order the strokes come in. A brush as large as the float range allows
// still covers the whole image.
TEST(StrokeList, ExtentOfOutsizedStrokesIsFinite)
{
    const IntRect image(0, 0, 4000, 3000);
    struct Case
    {
        const char* text;
        bool coversImage;
    };
    const Case cases[] = {
        {"0,(0,1e38)(0.1,0.2)^(0,0.1)(0.1,0.2)", true},
        {"0,(0,0.1)(0.1,0.2)^(0,1e38)(0.1,0.2)", true},
        {R"([0,[[[[0,3e38,1,1]],["0.5,0.5"]],[[[0,0.1,0.5,0.5]],["0.1,0.2"]]]])", true},
        {"0,(0,0.1)(-1e308,0.2,0.1,0.2)^(0,0.1)(0.1,0.2)", false},
        {"0,(0,0.1)(0.1,0.2)^(0,0.1)(1e308,0.2,0.1,0.2)", false},
    };
    for (const Case& c : cases) {
        const QRectF extent = read(QString::fromUtf8(c.text)).boundingRect(image);
        EXPECT_TRUE(std::isfinite(extent.x()) && std::isfinite(extent.y()) && std::isfinite(extent.width())
                    && std::isfinite(extent.height()))
            << c.text;
        if (c.coversImage) {
            EXPECT_TRUE(extent.contains(QRectF(0, 0, 4000, 3000))) << c.text;
        }
    }
}

TEST(StrokeList, ExtentAndByteForm)
{
    const IntRect image(0, 0, 200, 100);
    EXPECT_TRUE(StrokeList().boundingRect(image).isNull());
    StrokeList list(false);
    list.append(QVariant::fromValue(BrushStroke()));
    EXPECT_TRUE(list.boundingRect(image).isNull());
    list.append(QVariant::fromValue(FillMaskSolid()));
    EXPECT_EQ(list.boundingRect(image), QRectF(0, 0, 200, 100));
    list.append(QVariant::fromValue(stroke({QPointF(0.5, 0.5)})));
    EXPECT_TRUE(list.boundingRect(image).contains(QRectF(0, 0, 200, 100)));

    StrokeList fill(false);
    fill.append(QVariant::fromValue(FillMaskSolid(50)));
    const QByteArray bytes = fill.toByteArray();
    // Flag byte, the constraint text "[]" as a Qt string, then the fill's four bytes.
    EXPECT_EQ(bytes, QByteArray("\x00\x00\x00\x00\x04\x00[\x00]\x00\x00\x00\x32", 13));
}

TEST(FillMaskSolid, Render)
{
    PixelOrganization gray;
    KSImageBuffer mask(gray, IntRect(10, 10, 14, 13), 2, false);
    ASSERT_EQ(mask.maxValue, 32768);
    struct Case
    {
        int opacity;
        bool inverted;
        int expected;
    };
    const Case cases[] = {{100, false, 32768}, {100, true, 0}, {50, false, 16384}, {50, true, 16384}};
    for (const Case& c : cases) {
        FillMaskSolid(c.opacity, c.inverted).render(mask);
        for (int y = 10; y < 13; ++y)
            for (int x = 10; x < 14; ++x)
                ASSERT_EQ(*reinterpret_cast<quint16*>(mask.PixelAddress(x, y)), c.expected) << c.opacity;
    }

    KSImageBuffer guide(gray, IntRect(10, 10, 14, 13), 4, false);
    for (int y = 10; y < 13; ++y)
        for (int x = 10; x < 14; ++x)
            *reinterpret_cast<float*>(guide.PixelAddress(x, y)) = 0.25f * float(x - 10);
    FillMaskSolid(50).renderWithGuide(mask, &guide);
    EXPECT_EQ(*reinterpret_cast<quint16*>(mask.PixelAddress(12, 11)), 8192);
    FillMaskSolid(50, true).renderWithGuide(mask, &guide);
    EXPECT_EQ(*reinterpret_cast<quint16*>(mask.PixelAddress(12, 11)), 32768 - 8192);
    FillMaskSolid(50).renderWithGuide(mask, nullptr);
    EXPECT_EQ(*reinterpret_cast<quint16*>(mask.PixelAddress(12, 11)), 32768 - 8192);
}

TEST(StrokeList, RegionItems)
{
    StrokeList one;
    one.append(QVariant::fromValue(RadialRegion()));
    EXPECT_EQ(one.toString(), R"([1,[["1 0 0 0 0.2 0.2 0 0.4 1"]]])");
    EXPECT_EQ(StrokeList::itemKind(one.items().at(0)), StrokeList::RadialItem);

    const StrokeList read3 = read(
        R"([0,[["2 1 0.1 -0.2 50 0.05 0.5 1 0.25"],["3 0 0 0 50 0.1 0 1 p2 0.5"],["1 0 0 0 0.3 0.2 0 0.4"],["7 1"]]])");
    ASSERT_EQ(read3.items().size(), 3);
    EXPECT_EQ(StrokeList::itemKind(read3.items().at(0)), StrokeList::PlanarItem);
    EXPECT_EQ(StrokeList::itemKind(read3.items().at(1)), StrokeList::HalfPlanarItem);
    EXPECT_EQ(StrokeList::itemKind(read3.items().at(2)), StrokeList::RadialItem);
    const PlanarRegion band = read3.items().at(0).value<PlanarRegion>();
    EXPECT_TRUE(band.inverted);
    EXPECT_FLOAT_EQ(band.opacity, 0.25f);
    EXPECT_EQ(read3.items().at(1).value<PlanarRegion>().pin, 2);
    EXPECT_FLOAT_EQ(read3.items().at(2).value<RadialRegion>().opacity, 1.0f);
    EXPECT_EQ(read3.toString(),
              R"([0,[["2 1 0.1 -0.2 50 0.05 0.5 1 0.25"],["3 0 0 0 50 0.1 0 1 p2 0.5"],["1 0 0 0 0.3 0.2 0 0.4 1"]]])");
    EXPECT_TRUE(read(read3.toString()) == read3);
    EXPECT_TRUE(read3.toByteArray().endsWith("\"1 0 0 0 0.3 0.2 0 0.4\" 1"));

    // A band and a half-plane of the same numbers are different masks.
    StrokeList bandList(false), halfList(false);
    bandList.append(QVariant::fromValue(PlanarRegion(2)));
    halfList.append(QVariant::fromValue(PlanarRegion(3)));
    EXPECT_FALSE(bandList == halfList);

    StrokeList inverted = read3;
    inverted.invert();
    EXPECT_FALSE(inverted.items().at(0).value<PlanarRegion>().inverted);
    EXPECT_TRUE(inverted.items().at(2).value<RadialRegion>().inverted);

    StrokeList turned = read3;
    turned.rotateOrFlip(true, false, false, false);
    ASSERT_EQ(turned.items().size(), 3);
    const PlanarRegion turnedBand = turned.items().at(0).value<PlanarRegion>();
    EXPECT_NEAR(turnedBand.centre().x(), 0.2, 1e-6);
    EXPECT_NEAR(turnedBand.centre().y(), 0.1, 1e-6);
    EXPECT_EQ(turnedBand.type(), 2);

    StrokeList scaled = read3;
    scaled.transform(QTransform(), QTransform::fromScale(2, 2), 1.0, 2.0);
    EXPECT_NEAR(scaled.items().at(2).value<RadialRegion>().centre().x(), 0.0, 1e-12);
    EXPECT_FLOAT_EQ(scaled.items().at(2).value<RadialRegion>().radiusX, 0.6f);

    const QRectF extent = one.boundingRect(IntRect(0, 0, 300, 400));
    EXPECT_NEAR(extent.width(), 2 * 0.28 * 500, 1e-3);
}
