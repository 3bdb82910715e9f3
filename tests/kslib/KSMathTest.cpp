#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "kslib/KSMath.h"
#include "kslib/KSRect.h"

TEST(KSMath, ModuloHelpers)
{
    EXPECT_EQ(Positive_iMod(-1, 5), 4);
    EXPECT_EQ(Positive_iMod(7, 5), 2);
    EXPECT_EQ(Positive_fMod(-0.0000001f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(Positive_fMod(-1.5f, 5.0f), 3.5f);
    EXPECT_EQ(Positive_Mod(-1e-9, 1.0), 1.0 - 1e-6);
    EXPECT_DOUBLE_EQ(Positive_Mod(-0.25, 1.0), 0.75);
}

TEST(KSMath, PowersOfTwo)
{
    struct Case
    {
        int n, floor, ceil;
        bool pow2;
    };
    const Case cases[] = {{1, 0, 0, true},     {5, 2, 3, false},     {0, -1, -1, false},
                          {-8, -1, -1, false}, {1024, 10, 10, true}, {INT_MAX, 30, 31, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Log2Floor(c.n), c.floor) << c.n;
        EXPECT_EQ(Log2Ceil(c.n), c.ceil) << c.n;
        EXPECT_EQ(IsPowerOf2(c.n), c.pow2) << c.n;
    }
    EXPECT_EQ(NearestPowerOf2Lower(1000), 512);
    EXPECT_EQ(NearestPowerOf2Higher(1000), 1024);
    EXPECT_EQ(NearestPowerOf2Higher(1024), 1024);
}

TEST(KSMath, IntegerSquareRootOverTheWholeRange)
{
    struct Case
    {
        int n, root;
    };
    // Exact beyond 2^30 as well: 2^31 - 1 gives 46340, not a saturated 32768.
    const Case cases[] = {{15, 3},
                          {16, 4},
                          {0, 0},
                          {1, 1},
                          {(1 << 30) - 1, 32767},
                          {1 << 30, 32768},
                          {-4, 0},
                          {INT_MAX, 46340},
                          {46340 * 46340, 46340},
                          {46340 * 46340 - 1, 46339}};
    for (const Case& c : cases)
        EXPECT_EQ(Sqrt_Int32(c.n), c.root) << c.n;
}

TEST(KSMath, FitInTileAndRectEntry)
{
    EXPECT_DOUBLE_EQ(FitInTile(100, 30, 1), 100.0 / 3);
    EXPECT_DOUBLE_EQ(FitInTile(10, 30, 1), 10);
    EXPECT_DOUBLE_EQ(FitInTile(12, 5, 1), 4); // 6 and 4 are both 1 away: the larger count wins
    EXPECT_DOUBLE_EQ(FitInTile(100, 60, 4), 25);

    Vector2<double> out;
    const Vector2<double> p = Rect_Entry(IntRect(0, 0, 11, 11), {1, 0}, &out);
    EXPECT_NEAR(p.x, 0.1, 1e-12);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(out, p);
    const Vector2<double> q = Rect_Entry(IntRect(0, 0, 11, 11), {0, -1});
    EXPECT_EQ(q.x, 5);
    EXPECT_NEAR(q.y, 10.9, 1e-12);
}

TEST(KSMath, QuadraticSolver)
{
    struct Case
    {
        double a, b, c;
        int count;
        double r1, r2;
    };
    const Case cases[]
        = {{1, -2, 1, 1, 1, 1}, {0, 2, -4, 1, 2, 0}, {0, 0, 1, -1, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, -3, 2, 2, 2, 1}};
    for (const Case& c : cases) {
        double r1 = 99, r2 = 99;
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, r1, r2), c.count);
        EXPECT_DOUBLE_EQ(r1, c.r1);
        EXPECT_DOUBLE_EQ(r2, c.r2);
    }
}

TEST(KSMath, EightLinearEquations)
{
    // A permuted, scaled diagonal system needs pivoting; its solution is 1..8.
    double m[8][9] = {};
    for (int i = 0; i < 8; ++i) {
        const int col = (i + 3) % 8;
        m[i][col] = double(i + 2);
        m[i][(col + 1) % 8] = 0.5;
        m[i][8] = double(i + 2) * (col + 1) + 0.5 * ((col + 1) % 8 + 1);
    }
    ASSERT_TRUE(SolveLinear8(m));
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(m[i][8], i + 1, 1e-12) << i;

    double singular[8][9] = {};
    for (int i = 0; i < 8; ++i)
        singular[i][0] = 1;
    EXPECT_FALSE(SolveLinear8(singular));
}
