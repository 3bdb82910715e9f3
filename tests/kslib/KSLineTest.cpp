#include <gtest/gtest.h>

#include "kslib/KSLine.h"

TEST(Line2, IntersectionOfPerpendicularAndParallelLines)
{
    const Line2d a({0, 0}, {1, 0}, true);
    const Line2d b({5, -5}, {0, 1}, true);
    double s = -7, t = -7;
    ASSERT_EQ(a.Intersection(b, s, t), 0);
    EXPECT_DOUBLE_EQ(s, 5);
    EXPECT_DOUBLE_EQ(t, 5);
    Vector2<double> p;
    ASSERT_EQ(a.Intersection(b, p), 0);
    EXPECT_EQ(p, Vector2<double>(5, 0));

    const Line2d c({0, 3}, {2, 0}, false);
    s = t = -7;
    EXPECT_EQ(a.Intersection(c, s, t), -1);
    EXPECT_EQ(s, -7);
    EXPECT_EQ(t, -7);

    // The float form pivots on the larger component as well.
    const Line2f f1(Vector2f(0, 0), Vector2f(1, 2));
    const Line2f f2(Vector2f(4, 0), Vector2f(0, 8));
    Vector2f q;
    ASSERT_EQ(f1.Intersection(f2, q), 0);
    EXPECT_NEAR(q.x, 2, 1e-5);
    EXPECT_NEAR(q.y, 4, 1e-5);
}

TEST(Line2, ConstructionAndSides)
{
    EXPECT_EQ(Line2d({3, 3}, {3, 3}).Direction(), Vector2<double>(1, 0));
    EXPECT_EQ(Line2f(Vector2f(0, 0), Vector2f(0, 0), false).Direction(), Vector2f(1, 0));
    const Line2d l({0, 0}, {1, 0}, true);
    EXPECT_EQ(l.DistanceFromLeftSide({0, 1}), 1);
    EXPECT_EQ(l.DistanceFromLeftSideScreen({0, 1}), -1);
    EXPECT_EQ(l.Distance({0, -2}), 2);
    EXPECT_EQ(l.ProjectedDistanceFromOrigin({4, 9}), 4);
    EXPECT_EQ(l.Offset_Left(2).Origin(), Vector2<double>(0, 2));
    EXPECT_EQ(l.PointAlongLine(3), Vector2<double>(3, 0));

    const Line2d bis = Line2d::Perpendicular_Bisector({0, 0}, {4, 0});
    EXPECT_EQ(bis.Origin(), Vector2<double>(2, 0));
    EXPECT_NEAR(bis.Direction().x, 0, 1e-15);
    EXPECT_NEAR(bis.Direction().y, 1, 1e-15);

    Line2d z({10, 20}, 0.0f);
    z.Zoom(2);
    EXPECT_EQ(z.Origin(), Vector2<double>(5, 10));
    z.FlipDirection();
    EXPECT_EQ(z.Direction(), Vector2<double>(-1, -0.0));
}

TEST(Polygon2, ContainsAndSignedDistance)
{
    Polygon2d sq;
    for (auto p : {Vector2<double>(0, 0), {10, 0}, {10, 10}, {0, 10}, {0, 0}})
        sq.AddPoint(p);
    ASSERT_EQ(sq.Edges().size(), 4u);
    bool inside = false;
    EXPECT_TRUE(sq.Contains({5, 5}));
    EXPECT_DOUBLE_EQ(sq.SignedDistance({5, 5}, &inside), 5);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(sq.Contains({15, 5}));
    EXPECT_DOUBLE_EQ(sq.SignedDistance({15, 5}, &inside), -5);
    EXPECT_FALSE(inside);
    EXPECT_DOUBLE_EQ(sq.SignedDistance({5005, 5}), -1000);

    Polygon2f none;
    EXPECT_FALSE(none.Contains(Vector2f(0, 0)));
    EXPECT_EQ(none.SignedDistance(Vector2f(0, 0), &inside), -1000);

    // A repeated point adds no edge without a direction.
    Polygon2d dup;
    dup.AddPoint({0, 0});
    dup.AddPoint({0, 0});
    dup.AddPoint({4, 0});
    EXPECT_EQ(dup.Edges().size(), 1u);

    // The x axis turned by 90 degrees points along y: scaling it by 2 doubles the height.
    sq.Transform(2, 1, M_PI / 2);
    EXPECT_TRUE(sq.Contains({5, 15}));
    EXPECT_FALSE(sq.Contains({15, 5}));
    EXPECT_NEAR(sq.Points()[2].y, 20, 1e-9);
}
