#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/BrushStroke.h"

#include <QJsonValue>

#include <cmath>

namespace {
BrushStroke read(const QString& text)
{
    BrushStroke s;
    s.fromJson(QJsonValue(text));
    return s;
}
} // namespace

TEST(BrushStroke, WrittenText)
{
    BrushStroke plain;
    plain.addPoint(QPointF(0.5, 0.25));
    EXPECT_EQ(plain.toString(), R"([[[0,300.000000000,0.500000000,0.099999994]],["0.5,0.25"]])");

    BrushStroke eraser(true, 0.05, 0, 100, QPointF(0.1, 0.2), 1);
    eraser.addPoint(QPointF(0.3, 0.4));
    EXPECT_EQ(eraser.toString(), R"([[[1,0.050000001,0.000000000,1.000000000,1]],["0.1,0.2,0.3,0.4"]])");

    BrushStroke three(false, 0.064320669, 93, 77, QPointF(0.144309, 0.48916), 0);
    three.addPoint(QPointF(0.152245, 0.48916));
    three.addPoint(QPointF(0.160182, 0.48916));
    const QString text = three.toString();
    EXPECT_EQ(text,
              R"([[[0,0.064320669,0.930000007,0.769999981]],["0.144309,0.48916,0.152245,0.48916,0.160182,0.48916"]])");
    EXPECT_EQ(read(text), three);
    EXPECT_EQ(read(plain.toString()).opacity(), 10);
}

TEST(BrushStroke, JsonReader)
{
    struct Case
    {
        const char* text;
        bool inverted;
        double size;
        int feather, opacity, pin, points;
    };
    // A default stroke is size 300, feather 50, opacity 10, no points.
    const Case cases[] = {
        {R"([[[1,0.5,1.7,-0.2]],["0.1,0.2,0.3"]])", true, 0.5, 100, 0, 0, 0},
        {R"([[[0,0.1,0.5,0.5,2.5]],["0,0"]])", false, double(0.1f), 50, 50, 0, 1},
        {R"([[[0,0.1,0.5,0.5,2]],["0,0"]])", false, double(0.1f), 50, 50, 2, 1},
        {R"([[[0,0.1,0.5,0.5,3e9]],["0,0"]])", false, double(0.1f), 50, 50, 0, 1},
        {R"([[[0,0.1,0.5]],["0,0"]])", false, 300, 50, 10, 0, 0},
        {R"([[[0,0.1,0.5,0.5,1,1]],["0,0"]])", false, 300, 50, 10, 0, 0},
        {R"([[[0, 0.1, 0.5, 0.5]], ["0.1,x,,0.3"]])", false, double(0.1f), 50, 50, 0, 0},
        // Numbers that are not finite make the parameters or the points unreadable.
        {R"([[[1,1e39,0.5,0.5]],["0,0"]])", false, 300, 50, 10, 0, 0},
        {R"([[[1,0.1,1e39,-1e39]],["0,0"]])", true, double(0.1f), 100, 0, 0, 1},
        {R"([[[0,0.1,0.5,0.5]],["inf,0"]])", false, double(0.1f), 50, 50, 0, 0},
        {R"([[[0,0.1,0.5,0.5]],["0.1,nan"]])", false, double(0.1f), 50, 50, 0, 0},
        {R"([[[0,0.1,0.5,0.5]],["1e400,0"]])", false, double(0.1f), 50, 50, 0, 0},
        {R"({"a":1})", false, 300, 50, 10, 0, 0},
    };
    for (const Case& c : cases) {
        const BrushStroke s = read(QString::fromUtf8(c.text));
        EXPECT_EQ(s.inverted, c.inverted) << c.text;
        EXPECT_EQ(s.size(), c.size) << c.text;
        EXPECT_EQ(s.feather(), c.feather) << c.text;
        EXPECT_EQ(s.opacity(), c.opacity) << c.text;
        EXPECT_EQ(s.pin, c.pin) << c.text;
        EXPECT_EQ(s.points().size(), c.points) << c.text;
    }
}

TEST(BrushStroke, LegacyReader)
{
    struct Case
    {
        const char* text;
        bool inverted;
        double size;
        int feather, opacity, points;
    };
    const Case cases[] = {
        {"(1,0.25,40,60)(0.1,0.2,0.3,0.4)", true, 0.25, 40, 60, 2},
        {"(0,0.25,140,-5)(0.1,0.2,0.3,0.4)", false, 0.25, 100, 0, 2},
        {"(0,0.25)(0.1,0.2,0.3)", false, 0.25, 50, 10, 0},
        {"(0,inf,40,60)(0.1,0.2)", false, 300, 50, 10, 0},
        {"(0,1e39,40,60)(0.1,0.2)", false, 300, 50, 10, 0},
        {"(0,0.25,40,60)(nan,0.2)", false, 0.25, 40, 60, 0},
        {"(1,0.25,40,60", false, 300, 50, 10, 0},
        {"", false, 300, 50, 10, 0},
    };
    for (const Case& c : cases) {
        const BrushStroke s{QString::fromUtf8(c.text)};
        EXPECT_EQ(s.inverted, c.inverted) << c.text;
        EXPECT_EQ(s.size(), c.size) << c.text;
        EXPECT_EQ(s.feather(), c.feather) << c.text;
        EXPECT_EQ(s.opacity(), c.opacity) << c.text;
        EXPECT_EQ(s.points().size(), c.points) << c.text;
    }
}

TEST(BrushStroke, SettersClampPercents)
{
    BrushStroke s;
    s.setFeather(250);
    s.setOpacity(-3);
    EXPECT_EQ(s.feather(), 100);
    EXPECT_EQ(s.opacity(), 0);
    s.setOpacity(1e30f);
    s.setFeather(42.9f);
    EXPECT_EQ(s.opacity(), 100);
    EXPECT_EQ(s.feather(), 42);
    const BrushStroke made(false, 0.1, 500, 200, QPointF(0, 0), 0);
    EXPECT_EQ(made.feather(), 100);
    EXPECT_EQ(made.opacity(), 100);
}

TEST(BrushStroke, Extent)
{
    BrushStroke s(false, 0.1, 0, 100, QPointF(0.5, 0.5), 0);
    float r, f;
    BrushStroke::extent(1000, 1000, 0.1f, 0, r, f);
    EXPECT_NEAR(r, 70.71069f, 1e-4);
    EXPECT_NEAR(f, 0.3535534f, 1e-6);
    const QRectF rect = s.boundingRect(IntRect(0, 0, 1000, 1000));
    EXPECT_NEAR(rect.center().x(), 500.0, 1e-9);
    EXPECT_NEAR(rect.width(), 2.0 * (double(r) + double(f)), 1e-4);
    const IntRect px = s.pixelBounds(IntRect(0, 0, 1000, 1000));
    EXPECT_EQ(px, IntRect(428, 428, 572, 572));
    EXPECT_LT(BrushStroke().boundingRect(IntRect(0, 0, 10, 10)).width(), 0.0);

    // A size the float range holds but whose radius would not: the extent stays finite.
    BrushStroke::extent(4000, 3000, 3e38f, 100, r, f);
    EXPECT_TRUE(std::isfinite(r + f)) << r << " " << f;
    const QRectF huge
        = BrushStroke(false, 3e38, 100, 100, QPointF(0.5, 0.5), 0).boundingRect(IntRect(0, 0, 4000, 3000));
    EXPECT_TRUE(std::isfinite(huge.left()) && std::isfinite(huge.right()));
}

TEST(BrushStroke, ByteFormAndContinuation)
{
    BrushStroke s(true, 0.5, 20, 30, QPointF(0.25, 1.0), 7);
    const QByteArray bytes = s.toByteArray();
    ASSERT_EQ(bytes.size(), 21 + 16);
    EXPECT_EQ(bytes.left(1), QByteArray("\x01", 1));
    EXPECT_EQ(bytes.mid(17, 4), QByteArray("\x00\x00\x00\x07", 4));
    // x = 0.25 as a little-endian double.
    EXPECT_EQ(bytes.mid(21, 8), QByteArray("\x00\x00\x00\x00\x00\x00\xd0\x3f", 8));

    BrushStroke longer = s;
    longer.addPoint(QPointF(0.3, 0.3));
    longer.addPoint(QPointF(0.4, 0.4));
    BrushStroke tail;
    tail.pin = 3;
    ASSERT_TRUE(s.tailAfter(longer, tail));
    EXPECT_EQ(tail.points(), (QList<QPointF>{QPointF(0.3, 0.3), QPointF(0.4, 0.4)}));
    EXPECT_EQ(tail.pin, 3);
    EXPECT_EQ(tail.opacity(), 30);
    EXPECT_FALSE(longer.tailAfter(s, tail));
}
