#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kslib/KSCubicBezier.h"

namespace {

void collect(const Vector2<double>& a, const Vector2<double>& b, void* context)
{
    static_cast<std::vector<std::pair<Vector2<double>, Vector2<double>>>*>(context)->emplace_back(a, b);
}

void expectNear(const Vector2<double>& a, const Vector2<double>& b, double tol = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

} // namespace

TEST(CubicBezier, EvaluationSplittingAndSegments)
{
    const CubicBezierCurve c({0, 0}, {1, 3}, {4, 3}, {6, -1});
    const Vector2<double> mid = c.PointAt(0.5);
    expectNear(mid, CubicPointAt(c.P, 0.5));
    CubicBezierCurve a, b;
    expectNear(SplitBezier(c.P, 3, 0.5, a.P, b.P), mid);
    expectNear(a.PointAt(0), c.P[0]);
    expectNear(a.PointAt(1), mid);
    expectNear(b.PointAt(0), mid);
    expectNear(b.PointAt(1), c.P[3]);

    const CubicBezierCurve seg = c.Segment(0.25, 0.75);
    expectNear(seg.PointAt(0), c.PointAt(0.25));
    expectNear(seg.PointAt(0.5), c.PointAt(0.5));
    expectNear(seg.PointAt(1), c.PointAt(0.75));

    // The derivative against a central difference.
    const Vector2<double> d = CubicDerivative(c.P, 0.3);
    const Vector2<double> fd = (c.PointAt(0.3 + 1e-6) - c.PointAt(0.3 - 1e-6)) / 2e-6;
    expectNear(d, fd, 1e-6);

    EXPECT_TRUE(CubicIsFlat(CubicBezierCurve({0, 0}, {1, 0.01}, {2, -0.01}, {3, 0}).P, 0.02));
    EXPECT_FALSE(CubicIsFlat(c.P, 0.5));
}

TEST(CubicBezier, Flattening)
{
    std::vector<std::pair<Vector2<double>, Vector2<double>>> pieces;
    const CubicBezierCurve loop({2, 2}, {5, 8}, {-3, 8}, {2, 2});
    loop.Flatten(collect, &pieces, 0.5);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].first, Vector2<double>(2, 2));
    EXPECT_EQ(pieces[0].second, Vector2<double>(2, 2));

    pieces.clear();
    CubicBezierCurveList list;
    list.Add(CubicBezierCurve({0, 0}, {1, 3}, {4, 3}, {6, -1}));
    list.Flatten(collect, &pieces, 1.0);
    ASSERT_GT(pieces.size(), 4u);
    EXPECT_EQ(pieces.front().first, Vector2<double>(0, 0));
    EXPECT_EQ(pieces.back().second, Vector2<double>(6, -1));
    for (size_t i = 1; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].first, pieces[i - 1].second);

    // A tolerance of zero still ends.
    pieces.clear();
    list.Flatten(collect, &pieces, 0);
    EXPECT_EQ(pieces.size(), 1u << 16);
}

TEST(CubicBezier, NearestPointSearch)
{
    CubicBezierCurveList list;
    list.Add(CubicBezierCurve({0, 0}, {0, 10}, {10, 10}, {10, 0}));
    list.Add(CubicBezierCurve({10, 0}, {10, -10}, {20, -10}, {20, 0}));

    CubicNearestPoint r = list.NearestPoint({0, 0});
    EXPECT_EQ(r.point, Vector2<double>(0, 0));
    EXPECT_EQ(r.distance, 0);
    EXPECT_EQ(r.curveIndex, 0);

    // Above the apex of the first arch (5, 7.5).
    r = list.NearestPoint({5, 20});
    EXPECT_EQ(r.curveIndex, 0);
    EXPECT_NEAR(r.point.x, 5, 1e-6);
    EXPECT_NEAR(r.point.y, 7.5, 1e-6);
    EXPECT_NEAR(r.distance, 12.5, 1e-6);
    expectNear(r.difference, r.point - Vector2<double>(5, 20));
    const bool above = r.side;
    EXPECT_NE(list.NearestPoint({5, 1}).side, above);

    // Below the second arch, whose lowest point is (15, -7.5).
    r = list.NearestPoint({15, -9});
    EXPECT_EQ(r.curveIndex, 1);
    EXPECT_NEAR(r.distance, 1.5, 1e-6);

    // Against brute force on a point off the symmetry axis.
    const Vector2<double> q(2, 3);
    double brute = 1e9;
    for (int i = 0; i <= 100000; ++i)
        brute = std::min(brute, (list.curves[0].PointAt(i / 100000.0) - q).Length());
    EXPECT_NEAR(list.NearestPoint(q).distance, brute, 1e-6);

    list.Offset({1, 1});
    EXPECT_EQ(list.curves[1].P[3], Vector2<double>(21, 1));
    list.Scale({2, 3});
    EXPECT_EQ(list.curves[1].P[3], Vector2<double>(42, 3));
    list.Rotate90();
    EXPECT_EQ(list.curves[1].P[3], Vector2<double>(-3, 42));
    list.RotateMinus90();
    EXPECT_EQ(list.curves[1].P[3], Vector2<double>(42, 3));
    EXPECT_EQ(CubicBezierCurveList().NearestPoint({0, 0}).curveIndex, -1);
}
