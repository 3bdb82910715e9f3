#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kslib/KSBezier.h"

TEST(SolveCubic, WorkedRoots)
{
    struct Case
    {
        double a, b, c, d;
        int count;
        double r1, r2, r3;
    };
    const Case cases[] = {
        {1, -7, 14, -8, 3, 2, 1, 4},
        {1, -5, 8, -4, 2, 1, 2, 0},
        {0, 1, -3, 2, 2, 2, 1, 0},
        {1, 0, 0, -8, 1, 2, -1, std::sqrt(3.0)},
        {1, 0, 1, 1, 1, -0.6823278038280193, 0.34116390191400966, 1.1615413999972518},
        {2, -6, 6, -2, 1, 1, 0, 0}, // triple root at 1
        {1, 0, -4, 0, 3, 0, 2, -2}, // no constant term: 0 and +-2
        // (t - 1)((t - 1)^2 - e): three close roots whose reduced equation has no constant
        // term; the band |T| = 1 must not report them as a double root at 1.
        {1, -3, 3 - 1e-5, -1 + 1e-5, 3, 1, 1 + std::sqrt(1e-5), 1 - std::sqrt(1e-5)},
    };
    for (const Case& c : cases) {
        double r1 = 0, r2 = 0, r3 = 0;
        EXPECT_EQ(SolveCubic(c.a, c.b, c.c, c.d, r1, r2, r3), c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(r1, c.r1, 1e-7);
        EXPECT_NEAR(r2, c.r2, 1e-7);
        EXPECT_NEAR(r3, c.r3, 1e-7);
    }
}

TEST(SolveCubic, ThreeKnownRootsInEveryBranch)
{
    // Spacings that reach the trigonometric form, both series forms near a double root and
    // the near-symmetric case.
    const double roots[][3] = {{-3, 0.5, 7},       {1, 2, 2.001}, {1, 2, 2.00001}, {0.99, 1, 1.01},
                               {-1, 0.001, 0.002}, {2, 2.3, 9},   {0.2, 0.5, 0.8}};
    for (const auto& r : roots) {
        for (double scale : {1.0, -2.5}) {
            const double a = scale;
            const double b = -scale * (r[0] + r[1] + r[2]);
            const double c = scale * (r[0] * r[1] + r[0] * r[2] + r[1] * r[2]);
            const double d = -scale * r[0] * r[1] * r[2];
            double x[3];
            ASSERT_EQ(SolveCubic(a, b, c, d, x[0], x[1], x[2]), 3) << r[0] << " " << r[1] << " " << r[2];
            std::sort(x, x + 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(x[i], r[i], 2e-4) << r[0] << " " << r[1] << " " << r[2];
        }
    }
}

TEST(QuadraticBezier, DistanceToCurve)
{
    const QuadraticBezierCurve c({0, 0}, {5, 10}, {10, 0});
    EXPECT_NEAR(c.DistanceTo({5, 10}), 5, 1e-9);
    Vector2<double> nearest;
    EXPECT_NEAR(c.NearestPoint({5, 10}, &nearest), 5, 1e-9);
    EXPECT_NEAR(nearest.x, 5, 1e-9);
    EXPECT_NEAR(nearest.y, 5, 1e-9);
    // Beyond an end the end itself is nearest.
    EXPECT_NEAR(c.DistanceTo({-3, -4}), 5, 1e-9);
    // The start as the point gives distance 0.
    EXPECT_NEAR(c.NearestPoint({0, 0}, &nearest), 0, 1e-12);
    EXPECT_EQ(nearest, Vector2<double>(0, 0));
    bool below = false, above = false;
    c.DistanceTo({5, 0}, &below);
    c.DistanceTo({5, 8}, &above);
    EXPECT_NE(below, above);
}

TEST(QuadraticBezier, OutlineInsideTestAndSignedDistance)
{
    QuadraticBezierConnectedCurveList tri;
    tri.AddCurve({{0, 0}, {5, 0}, {10, 0}});
    tri.AddCurve({{10, 0}, {7.5, 5}, {5, 10}});
    tri.AddCurve({{5, 10}, {2.5, 5}, {0, 0}});
    bool inside = false;
    EXPECT_NEAR(tri.SignedDistance({5, 3}, 3, &inside), 3, 1e-9);
    EXPECT_TRUE(inside);
    EXPECT_NEAR(tri.SignedDistance({5, -2}, 3, &inside), -2, 1e-9);
    EXPECT_FALSE(inside);
    EXPECT_EQ(tri.SignedDistance({5, 3}, 0, &inside), 0);
    EXPECT_TRUE(inside);
    EXPECT_EQ(tri.SignedDistance({5, -2}, 0, &inside), 0);
    EXPECT_FALSE(inside);
    EXPECT_EQ(tri.SignedDistance({5, 3}, 2), 0);
    EXPECT_NEAR(tri.SignedDistance({5, -2}, 2), -2, 1e-9);

    // A bent outline: the lens between two arcs.
    QuadraticBezierConnectedCurveList lens;
    lens.AddCurve({{0, 0}, {5, 10}, {10, 0}});
    lens.AddCurve({{10, 0}, {5, -10}, {0, 0}});
    EXPECT_NEAR(lens.SignedDistance({5, 1}, 3, &inside), 3.70809924354909, 1e-9); // the upper arc
    EXPECT_TRUE(inside);
    EXPECT_FALSE(lens.SignedDistance({5, 7}, 3, &inside) > 0);
    EXPECT_FALSE(inside);

    // Scaling along the x axis turned by 90 degrees stretches the triangle upward.
    tri.Transform(2, 1, M_PI / 2);
    tri.SignedDistance({5, 15}, 0, &inside);
    EXPECT_TRUE(inside);
    EXPECT_NEAR(tri.Curves()[1].points[2].y, 20, 1e-9);

    QuadraticBezierConnectedCurveList none;
    EXPECT_EQ(none.SignedDistance({0, 0}, 3, &inside), -1e11);
    EXPECT_FALSE(inside);
}

TEST(QuadraticBezier, SnappingOfTheOutlineStart)
{
    const QuadraticBezierCurve first({0, 0}, {5, 5}, {10, 0});
    const QuadraticBezierCurve back({10, 0}, {5, -5}, {0.5, 0});

    QuadraticBezierConnectedCurveList one;
    one.AddCurve(first);
    one.AddCurve(back);
    EXPECT_EQ(one.Curves()[0].points[0], Vector2<double>(0, 0));

    QuadraticBezierConnectedCurveList src;
    src.AddCurve(first);
    src.AddCurve(back);
    QuadraticBezierConnectedCurveList many;
    many.AddCurves(src);
    EXPECT_EQ(many.Curves()[0].points[0], Vector2<double>(0.5, 0));
}
