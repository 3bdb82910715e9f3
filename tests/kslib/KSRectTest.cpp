#include <gtest/gtest.h>

#include <cmath>

#include "kslib/KSRect.h"

namespace {

::testing::AssertionResult Same(const IntRect& got, const IntRect& want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.left << ", " << got.top << ", " << got.right << ", "
                                         << got.bottom << "), want (" << want.left << ", " << want.top << ", "
                                         << want.right << ", " << want.bottom << ")";
}

} // namespace

TEST(IntRect, EmptinessIntersectionUnionAndEnclosure)
{
    EXPECT_TRUE(IntRect(10, 10, 10, 20).IsEmpty());
    EXPECT_TRUE(IntRect(5, 5, 1, 1).IsEmpty());
    EXPECT_TRUE(Same(IntRect(0, 0, 10, 10).Intersection(IntRect(10, 0, 20, 10)), IntRect()));
    EXPECT_TRUE(Same(IntRect(0, 0, 10, 10).Intersection(IntRect(5, -5, 20, 6)), IntRect(5, 0, 10, 6)));

    EXPECT_TRUE(Same(IntRect(5, 5, 5, 5).Union(IntRect(1, 2, 3, 4)), IntRect(1, 2, 3, 4)));
    EXPECT_TRUE(Same(IntRect(1, 2, 3, 4).Union(IntRect(7, 7, 7, 9)), IntRect(1, 2, 3, 4)));
    EXPECT_TRUE(Same(IntRect(5, 5, 5, 5).Union(IntRect(8, 8, 2, 2)), IntRect(8, 8, 2, 2)));
    EXPECT_FALSE(IntRect(5, 5, 5, 5) == IntRect(6, 6, 6, 6));

    EXPECT_TRUE(IntRect(50, 50, 50, 50).EnclosedBy(IntRect(0, 0, 1, 1)));
    EXPECT_TRUE(IntRect(0, 0, 10, 10).EnclosedBy(IntRect(0, 0, 10, 10)));
    EXPECT_FALSE(IntRect(0, 0, 11, 10).EnclosedBy(IntRect(0, 0, 10, 10)));
    EXPECT_TRUE(IntRect(0, 0, 10, 10).Overlaps(IntRect(9, 9, 20, 20)));
    EXPECT_FALSE(IntRect(0, 0, 10, 10).Overlaps(IntRect(10, 0, 20, 10)));
    EXPECT_TRUE(Same(IntRect::Empty(), IntRect()));

    IntRect n(10, 20, 0, 5);
    n.Normalize();
    EXPECT_TRUE(Same(n, IntRect(0, 5, 10, 20)));
}

TEST(IntRect, NearestAndReflectedPoints)
{
    const IntRect r(0, 0, 10, 10);
    EXPECT_EQ(r.NearestInside(Vector2<int>(15, -3)), Vector2<int>(9, 0));
    EXPECT_EQ(r.ReflectInside(Vector2<double>(-2, 3)), Vector2<double>(2, 3));
    EXPECT_EQ(r.ReflectInside(Vector2<double>(11, 3)), Vector2<double>(7, 3));
    EXPECT_EQ(r.ReflectInside(Vector2<double>(-50, 3)), Vector2<double>(9, 3));
    EXPECT_EQ(r.ReflectInside(Vector2<float>(-2, 3)), Vector2<float>(2, 3));
    for (int x : {10, 11, 12, 13})
        EXPECT_EQ(r.ReflectInside(Vector2<int>(x, 3)), Vector2<int>(9, 3)) << x;
    EXPECT_EQ(r.ReflectInside(Vector2<int>(-2, 3)), Vector2<int>(2, 3));

    EXPECT_TRUE(r.InsideForInterpolation(Vector2<double>(9, 9)));
    EXPECT_FALSE(r.InsideForInterpolation(Vector2<double>(9.01, 0)));
    EXPECT_TRUE(r.InsideForInterpolation(Vector2<fixdec>(9 * kFixdecOne, 0)));
    EXPECT_FALSE(r.InsideForInterpolation(Vector2<fixdec>(9 * kFixdecOne + 1, 0)));
    EXPECT_TRUE(r.InsideForInterpolation(Vector2<double>(1, 1), 2.0));
    EXPECT_FALSE(r.InsideForInterpolation(Vector2<double>(8, 1), 2.0));
    EXPECT_DOUBLE_EQ(r.From_Edge(Vector2<double>(3, 4)), 3.0);
    EXPECT_DOUBLE_EQ(r.From_Edge_Signed(Vector2<double>(-2, 4)), -2.0);
}

TEST(IntRect, ScalingAndZooming)
{
    struct Case
    {
        const char* what;
        IntRect got;
        IntRect want;
    };
    auto apply = [](IntRect r, auto f) {
        f(r);
        return r;
    };
    const Case cases[] = {
        {"zoom in 2", apply(IntRect(0, 0, 10, 10), [](IntRect& r) { r.ZoomIn(2); }), IntRect(0, 0, 19, 19)},
        {"zoom out 2", apply(IntRect(1, 1, 9, 9), [](IntRect& r) { r.ZoomOut(2); }), IntRect(1, 1, 5, 5)},
        {"safe zoom out 2", apply(IntRect(1, 1, 9, 9), [](IntRect& r) { r.ZoomOutSafe(2); }), IntRect(1, 1, 4, 4)},
        {"safe zoom out in bounds",
         apply(IntRect(1, 1, 9, 9), [](IntRect& r) { r.ZoomOutSafe(2, IntRect(0, 0, 7, 9)); }), IntRect(1, 1, 3, 4)},
        {"divide by 2.0", apply(IntRect(1, 1, 5, 5), [](IntRect& r) { r.Divide(2.0); }), IntRect(0, 0, 3, 3)},
        {"divide by 2", apply(IntRect(1, 1, 5, 5), [](IntRect& r) { r.Divide(2); }), IntRect(0, 0, 2, 2)},
        {"round by 0.5", IntRect(1, 1, 5, 5).ScaledWithRounding(0.5), IntRect(1, 1, 3, 3)},
        {"scale 3,2", apply(IntRect(1, 1, 5, 5), [](IntRect& r) { r.Scale(3, 2); }), IntRect(3, 2, 15, 10)},
        {"centre 4 on 10", apply(IntRect(0, 0, 4, 4), [](IntRect& r) { r.CenterOn(IntRect(0, 0, 10, 10)); }),
         IntRect(3, 3, 7, 7)},
        {"centre 5 on 10", apply(IntRect(0, 0, 5, 5), [](IntRect& r) { r.CenterOn(IntRect(0, 0, 10, 10)); }),
         IntRect(2, 2, 7, 7)},
        {"fit below", apply(IntRect(-10, 90, 20, 120), [](IntRect& r) { r.FitInside(IntRect(0, 0, 100, 100)); }),
         IntRect(0, 70, 30, 100)},
        {"fit too wide", apply(IntRect(-10, -10, 200, 50), [](IntRect& r) { r.FitInside(IntRect(0, 0, 100, 100)); }),
         IntRect(0, 0, 100, 60)},
        {"tight area",
         apply(IntRect(-5, 10, 50, 20), [](IntRect& r) { r.TightCalculationArea(IntRect(0, 0, 40, 40), 2); }),
         IntRect(-2, 8, 42, 22)},
        {"expand", IntRect(5, 5, 10, 10).Expanded(2, 1), IntRect(3, 4, 12, 11)},
        {"offset", IntRect(5, 5, 10, 10).OffsetEx({-5, 2}), IntRect(0, 7, 5, 12)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Same(c.got, c.want)) << c.what;
}

TEST(IntRect, NotCoveredPieces)
{
    const auto pieces = IntRect::NotCovered(IntRect(0, 0, 10, 10), IntRect(3, 3, 6, 6));
    const IntRect want[] = {IntRect(0, 0, 6, 3), IntRect(6, 0, 10, 6), IntRect(3, 6, 10, 10), IntRect(0, 3, 3, 10)};
    ASSERT_EQ(pieces.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(pieces[i], want[i])) << i;

    const auto apart = IntRect::NotCovered(IntRect(0, 0, 10, 10), IntRect(20, 20, 30, 30));
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_TRUE(Same(apart[0], IntRect(0, 0, 10, 10)));
    EXPECT_TRUE(IntRect::NotCovered(IntRect(), IntRect(20, 20, 30, 30)).empty());
    EXPECT_TRUE(IntRect::NotCovered(IntRect(0, 0, 10, 10), IntRect(-1, -1, 11, 11)).empty());
}

TEST(IntRect, FoldingAndDistancesInTile)
{
    const IntRect tile(20, 30, 40, 50);
    const auto folded = tile.WrapInTile(IntRect(35, 44, 42, 55));
    const IntRect want[]
        = {IntRect(35, 44, 40, 50), IntRect(35, 30, 40, 35), IntRect(20, 44, 22, 50), IntRect(20, 30, 22, 35)};
    ASSERT_EQ(folded.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(folded[i], want[i])) << i;
    const auto wide = tile.WrapInTile(IntRect(-10, 32, 200, 34));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_TRUE(Same(wide[0], IntRect(20, 32, 40, 34)));
    EXPECT_TRUE(tile.WrapInTile(IntRect()).empty());

    const IntRect t(0, 0, 10, 10);
    EXPECT_EQ(t.DifferenceInTile({1, 1}, {9, 9}), Vector2<double>(2, 2));
    EXPECT_EQ(t.NearestInTile({1, 1}, {9, 9}), Vector2<double>(-1, -1));
    EXPECT_DOUBLE_EQ(t.DistanceSquaredInTile({1, 1}, {9, 9}), 8.0);
}

TEST(IntRect, RotateAndBound)
{
    IntRect r(0, 0, 10, 4);
    r.RotateAndBound(M_PI / 2, {5, 5});
    EXPECT_TRUE(Same(r, IntRect(6, 0, 10, 10)));
    IntRect s(1, 2, 3, 4);
    s.RotateAndBound(0.0, {100, -7});
    EXPECT_TRUE(Same(s, IntRect(1, 2, 3, 4)));
}

TEST(DoubleRect, ClippingUnionAndRotation)
{
    EXPECT_TRUE(DoubleRect(0, 0, 0.5, 0).IsEmpty());
    EXPECT_EQ(DoubleRect(0, 0, 1, 1).Intersection(DoubleRect(1, 0, 2, 1)), DoubleRect());
    EXPECT_EQ(DoubleRect(0, 0, 2, 2).Intersection(DoubleRect(1, -1, 3, 1.5)), DoubleRect(1, 0, 2, 1.5));
    EXPECT_EQ(DoubleRect(3, 3, 3, 3).Union(DoubleRect(1, 2, 3, 4)), DoubleRect(1, 2, 3, 4));
    EXPECT_EQ(DoubleRect(1, 2, 3, 4).Union(DoubleRect(9, 9, 1, 1)), DoubleRect(1, 2, 3, 4));
    EXPECT_EQ(DoubleRect(0, 0, 1, 1).Expanded(0.5, 1), DoubleRect(-0.5, -1, 1.5, 2));

    const DoubleRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Inside(Vector2<double>(0, 0)));
    EXPECT_FALSE(r.Inside(Vector2<double>(10, 5)));
    EXPECT_TRUE(r.Inside(Vector2<float>(9.99f, 9.99f)));

    DoubleRect g(0, 0, 1, 1);
    g.GrowToEncompass({-2, 5});
    EXPECT_EQ(g, DoubleRect(-2, 0, 1, 5));

    DoubleRect q(0, 0, 10, 4);
    q.RotateAndBound(M_PI / 2); // about its own centre (5, 2)
    EXPECT_NEAR(q.left, 3, 1e-12);
    EXPECT_NEAR(q.top, -3, 1e-12);
    EXPECT_NEAR(q.right, 7, 1e-12);
    EXPECT_NEAR(q.bottom, 7, 1e-12);
    DoubleRect p(0, 0, 10, 4);
    p.RotateAndBound(M_PI / 2, {5, 5});
    EXPECT_NEAR(p.left, 6, 1e-12);
    EXPECT_NEAR(p.bottom, 10, 1e-12);
}
