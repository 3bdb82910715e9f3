#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/OriginalViewState.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"

#include <QJsonValue>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace {

const IntRect kImage(0, 0, 1000, 1000);
const double kD = std::sqrt(2.0) * 1000.0;

RadialRegion radialFrom(const QString& text, bool withOpacity = false)
{
    RadialRegion r;
    r.fromJson(QJsonValue(text), withOpacity);
    return r;
}

} // namespace

TEST(RegionText, GoldenForms)
{
    RadialRegion radial;
    EXPECT_EQ(radial.toString(), "\"1 0 0 0 0.2 0.2 0 0.4\"");
    radial.pin = 5;
    EXPECT_EQ(radial.toString(), "\"1 0 0 0 0.2 0.2 0 0.4 p5\"");
    EXPECT_EQ(PlanarRegion(3).toString(), "\"3 0 0 0 50 0.1 0 1\"");

    PlanarRegion planar(3);
    planar.fromJson(QJsonValue(QStringLiteral("2 1 0.1 -0.2 50 0.05 0.5 1")), false);
    EXPECT_EQ(planar.type(), 2);
    EXPECT_TRUE(planar.inverted);
    EXPECT_EQ(planar.centre(), QPointF(double(0.1f), double(-0.2f)));
    EXPECT_FLOAT_EQ(planar.radiusX, 50.0f);
    EXPECT_FLOAT_EQ(planar.radiusY, 0.05f);
    EXPECT_FLOAT_EQ(planar.angle, 0.5f);
    EXPECT_FLOAT_EQ(planar.feather, 1.0f);
    EXPECT_EQ(planar.toString(), "\"2 1 0.1 -0.2 50 0.05 0.5 1\"");

    // Wrong type, too few parts, not a string: nothing changes.
    EXPECT_TRUE(radialFrom("2 1 0.1 -0.2 50 0.05 0.5 1") == RadialRegion());
    EXPECT_TRUE(radialFrom("1 1 0.1 -0.2 0.3 0.3 0.5") == RadialRegion());
    RadialRegion untouched;
    untouched.fromJson(QJsonValue(3.0), true);
    EXPECT_TRUE(untouched == RadialRegion());

    EXPECT_FLOAT_EQ(radialFrom("1 0 0 0 0.2 0.2 0 0.4 0.7", true).opacity, 0.7f);
    EXPECT_FLOAT_EQ(radialFrom("1 0 0 0 0.2 0.2 0 0.4 0.7", false).opacity, 1.0f);
    const RadialRegion pinned = radialFrom("1 0 0 0 0.2 0.2 0 0.4 p5 0.25", true);
    EXPECT_EQ(pinned.pin, 5);
    EXPECT_FLOAT_EQ(pinned.opacity, 0.25f);

    PlanarRegion broken(7);
    broken.radiusX = 3.0f;
    broken.validate();
    EXPECT_EQ(broken.type(), 2);
    EXPECT_FLOAT_EQ(broken.radiusX, 50.0f);
}

// Texts come from files: unusable numbers must not reach the geometry or the opacity.
TEST(RegionText, UnusableNumbers)
{
    struct Case
    {
        const char* text;
        double centreX;
        float radiusX, radiusY, angle, feather, opacity;
    } cases[] = {
        {"1 0 inf 0 0.2 0.2 0 0.4", 0.0, 0.2f, 0.2f, 0.0f, 0.4f, 0.5f},
        {"1 0 0.1 0 nan 0.2 1e39 0.4", double(0.1f), 0.0f, 0.2f, 0.0f, 0.4f, 0.5f},
        {"1 0 0 0 0.2 -0.3 0 -1", 0.0, 0.2f, 0.0f, 0.0f, 0.0f, 0.5f},
        {"1 0 0 0 0.2 0.2 0 0.4 inf", 0.0, 0.2f, 0.2f, 0.0f, 0.4f, 0.5f},
        {"1 0 0 0 0.2 0.2 0 0.4 1e39", 0.0, 0.2f, 0.2f, 0.0f, 0.4f, 0.5f},
        {"1 0 0 0 0.2 0.2 0 0.4 nan", 0.0, 0.2f, 0.2f, 0.0f, 0.4f, 0.5f},
        {"1 0 0 0 0.2 0.2 0 0.4 word", 0.0, 0.2f, 0.2f, 0.0f, 0.4f, 0.0f},
    };
    for (const Case& c : cases) {
        RadialRegion r;
        r.opacity = 0.5f;
        r.fromJson(QJsonValue(QString::fromLatin1(c.text)), true);
        EXPECT_EQ(r.centre().x(), c.centreX) << c.text;
        EXPECT_EQ(r.radiusX, c.radiusX) << c.text;
        EXPECT_EQ(r.radiusY, c.radiusY) << c.text;
        EXPECT_EQ(r.angle, c.angle) << c.text;
        EXPECT_EQ(r.feather, c.feather) << c.text;
        EXPECT_EQ(r.opacity, c.opacity) << c.text;
    }
}

TEST(RegionHitTest, PartsOfRadialAndHalfPlanarRegions)
{
    const RadialRegion radial; // inner outline 0.12 D = 169.7 px, outer 0.28 D = 396 px
    PlanarRegion half(3); // edge line 0.2 D = 282.8 px above the centre line
    const double inner = 0.12 * kD;
    const double edge = 0.2 * kD;
    struct Case
    {
        const RadialRegion* region;
        QPointF pointer;
        bool full;
        float zoom;
        int part;
    } cases[] = {
        {&radial, {500, 500}, false, 1.0f, SingleRegion::CentrePart},
        {&radial, {515, 500}, false, 0.0f, SingleRegion::CentrePart}, // zoom 0: 20 px
        {&radial, {530, 500}, false, 0.0f, SingleRegion::NoPart},
        {&radial, {530, 500}, false, 0.5f, SingleRegion::CentrePart}, // 40 px at half size
        {&radial, {500, 500}, true, 1.0f, SingleRegion::InsidePart},
        {&radial, {500 + inner, 500}, true, 1.0f, SingleRegion::HandlePlusU},
        {&radial, {500, 500 - inner}, true, 1.0f, SingleRegion::HandleMinusV},
        {&radial, {500 - inner, 500}, true, 1.0f, SingleRegion::HandleMinusU},
        {&radial, {500, 500 + inner}, true, 1.0f, SingleRegion::HandlePlusV},
        {&radial, {500 + inner * 0.7071, 500 + inner * 0.7071}, true, 1.0f, SingleRegion::InnerEdgePart},
        {&radial, {500 + 0.28 * kD, 500}, true, 1.0f, SingleRegion::OuterEdgePart},
        {&radial, {990, 990}, true, 1.0f, SingleRegion::NoPart},
        {&half, {500, 500 - edge}, true, 1.0f, SingleRegion::OuterEdgePart},
        {&half, {500, 500}, true, 1.0f, SingleRegion::HandlePlusU},
        {&half, {800, 505}, true, 1.0f, SingleRegion::InnerEdgePart},
        {&half, {800, 400}, true, 1.0f, SingleRegion::InsidePart},
        {&half, {800, 600}, true, 1.0f, SingleRegion::NoPart}, // the covered side
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.region->hitTest(c.pointer, c.full, kImage, c.zoom), c.part)
            << c.pointer.x() << "," << c.pointer.y() << " full " << c.full;

    // Small on screen: the handles fade out and the inner edge is hit instead.
    RadialRegion small;
    small.radiusX = small.radiusY = 0.01f;
    EXPECT_FLOAT_EQ(small.handleFade(kImage, 1.0f), 1.0f);
    EXPECT_EQ(small.hitTest(QPointF(500 + 0.006 * kD, 500), true, kImage, 1.0f), SingleRegion::InnerEdgePart);

    Service<OriginalViewState>::ScopedOverride original(std::make_shared<OriginalViewState>());
    Service<OriginalViewState>::get()->showsOriginal = true;
    EXPECT_EQ(radial.hitTest(QPointF(500, 500), true, kImage, 1.0f), SingleRegion::NoPart);
}

TEST(RegionDrag, HandlesEdgesAndMoves)
{
    RadialRegion r;
    ASSERT_TRUE(r.grab(SingleRegion::HandlePlusV));
    const std::shared_ptr<SingleRegion> atPress = r.clone();
    // Handle +v dragged to straight right of the centre: radius 0.1 D / 0.6, turned by -pi/2.
    r.drag(QPointF(500 + 0.1 * kD, 500), Qt::NoModifier, QPointF(500, 500 + 0.12 * kD), *atPress, kImage);
    EXPECT_NEAR(r.radiusY, 0.1 / 0.6, 1e-5);
    EXPECT_NEAR(r.angle, M_PI / 2, 1e-5); // the same ellipse as the handle's own direction
    r.release();
    EXPECT_EQ(r.grabbedPart, 0);

    // Outer edge moved out keeps the inner outline: (1 - f) r stays 0.12.
    RadialRegion e;
    e.grab(SingleRegion::OuterEdgePart);
    const std::shared_ptr<SingleRegion> edgePress = e.clone();
    e.drag(QPointF(500 + 0.36 * kD, 500), Qt::NoModifier, QPointF(500 + 0.28 * kD, 500), *edgePress, kImage);
    EXPECT_NEAR((1.0 - e.feather) * e.radiusX, 0.12, 1e-5);
    EXPECT_NEAR((1.0 + e.feather) * e.radiusX, 0.36, 1e-5);

    // Shift keeps a move horizontal.
    RadialRegion m;
    m.grab(SingleRegion::InsidePart);
    const std::shared_ptr<SingleRegion> movePress = m.clone();
    m.drag(QPointF(600, 510), Qt::ShiftModifier, QPointF(500, 500), *movePress, kImage);
    EXPECT_NEAR(m.centre().x(), 100 / kD, 1e-9);
    EXPECT_EQ(m.centre().y(), 0.0);

    // A half-plane dragged by its edge across its centre line turns over, and back.
    PlanarRegion half(3);
    ASSERT_EQ(half.hitTest(QPointF(500, 500 - 0.2 * kD), true, kImage, 1.0f), SingleRegion::OuterEdgePart);
    half.grab(SingleRegion::OuterEdgePart);
    const std::shared_ptr<SingleRegion> halfPress = half.clone();
    const QPointF pressAt(500, 500 - 0.2 * kD);
    half.drag(QPointF(500, 600), Qt::NoModifier, pressAt, *halfPress, kImage);
    EXPECT_NEAR(half.angle, M_PI, 1e-6);
    EXPECT_NEAR(half.radiusY, 0.1 * 100 / (0.2 * kD), 1e-6);
    half.drag(QPointF(500, 700), Qt::NoModifier, pressAt, *halfPress, kImage);
    EXPECT_NEAR(half.angle, M_PI, 1e-6);
    half.drag(QPointF(500, 500 - 0.1 * kD), Qt::NoModifier, pressAt, *halfPress, kImage);
    EXPECT_NEAR(half.angle, 0.0, 1e-6);
    EXPECT_NEAR(half.radiusY, 0.05, 1e-6);
}

// Drags whose formula divides by nothing keep the state at press.
TEST(RegionDrag, DegeneratePressesKeepTheStateAtPress)
{
    struct Case
    {
        const char* name;
        int type;
        float feather;
        int part;
        QPointF press;
    } cases[] = {
        {"inner edge pressed at the centre", 1, 0.4f, SingleRegion::InnerEdgePart, {500, 500}},
        {"outer edge pressed at the centre", 1, 0.4f, SingleRegion::OuterEdgePart, {500, 500}},
        {"inner edge with feather 1", 1, 1.0f, SingleRegion::InnerEdgePart, {600, 500}},
        {"inner edge with feather 1.5", 1, 1.5f, SingleRegion::InnerEdgePart, {600, 500}},
        {"handle with feather 1", 1, 1.0f, SingleRegion::HandlePlusU, {500, 500}},
        {"outer edge with feather 1", 1, 1.0f, SingleRegion::OuterEdgePart, {800, 500}},
        {"planar edge pressed on the centre line",
         2,
         1.0f,
         SingleRegion::OuterEdgePart,
         {500 + 200 * std::cos(0.25f), 500 + 200 * std::sin(0.25f)}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<RadialRegion> r
            = c.type == 1 ? std::make_shared<RadialRegion>() : std::make_shared<PlanarRegion>(c.type);
        r->feather = c.feather;
        r->angle = 0.25f;
        r->grab(c.part);
        const std::shared_ptr<SingleRegion> atPress = r->clone();
        r->drag(QPointF(650, 560), Qt::NoModifier, c.press, *atPress, kImage);
        const auto& press = dynamic_cast<const RadialRegion&>(*atPress);
        EXPECT_TRUE(*r == press) << c.name << ": " << r->radiusX << " " << r->radiusY << " " << r->feather;
    }
}

TEST(RegionTurns, QuarterTurnsFlipsAndTransforms)
{
    RadialRegion r;
    r.setCentre(QPointF(0.1, 0.0));
    r.rotateOrFlip(true, false, false, false);
    EXPECT_NEAR(r.centre().x(), 0.0, 1e-12);
    EXPECT_NEAR(r.centre().y(), 0.1, 1e-12);
    EXPECT_FLOAT_EQ(r.angle, 1.5707964f);
    r.rotateOrFlip(false, true, false, false);
    EXPECT_NEAR(r.centre().x(), 0.1, 1e-12);
    EXPECT_FLOAT_EQ(r.angle, 0.0f);

    r.angle = 0.3f;
    r.rotateOrFlip(false, false, true, false);
    EXPECT_NEAR(r.centre().x(), -0.1, 1e-12);
    EXPECT_FLOAT_EQ(r.angle, -0.3f);

    // A transform that scales by 2 and turns by a quarter.
    RadialRegion t;
    QTransform turn;
    turn.rotate(90);
    turn.scale(2, 2);
    t.setCentre(QPointF(0.1, 0));
    t.transform(turn, 2.0);
    EXPECT_NEAR(t.centre().x(), 0.0, 1e-12);
    EXPECT_NEAR(t.centre().y(), 0.2, 1e-12);
    EXPECT_FLOAT_EQ(t.radiusX, 0.4f);
    EXPECT_NEAR(t.angle, -3 * M_PI / 2, 1e-5); // a quarter turn clockwise
}

TEST(RegionGeometry, OutlinesAndBounds)
{
    const RadialRegion radial;
    const QRectF box = radial.boundingRect(kImage);
    EXPECT_NEAR(box.width(), 2 * 0.28 * kD, 1e-4);
    EXPECT_NEAR(box.center().x(), 500, 1e-9);

    PlanarRegion band(2);
    band.angle = float(M_PI / 2); // vertical band: 0.4 D wide across x
    const QRectF bandBox = band.boundingRect(kImage);
    EXPECT_NEAR(bandBox.width(), 0.4 * kD, 1e-2); // the lines are 100 D long

    QPainterPath square;
    radial.outline(false, kImage, square, false);
    EXPECT_EQ(square.boundingRect(), QRectF(450, 450, 100, 100));
    EXPECT_FLOAT_EQ(RadialRegion().weight(), 0.2f * 0.2f * 3.1415927f);
}
