#include <gtest/gtest.h>

#include <cmath>

#include "kslib/RandomGenerator.h"

TEST(RandomGenerator, FirstValuesOfKnownSeeds)
{
    RandomGenerator g(0);
    EXPECT_EQ(g.currentState(), 16807);
    EXPECT_EQ(g.next(), 282475249); // 16807 squared
    EXPECT_EQ(g.next(), 1622650073);

    // Seeds that reduce to the same state give the same sequence.
    RandomGenerator a(-1), b(2147483645);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.next(), b.next());
    RandomGenerator c(7), d(7);
    RandomGenerator copy = c;
    c.next();
    copy.next();
    EXPECT_EQ(c.next(), copy.next());
    // Seed 7: state 8, one step at seeding, one more for the value.
    EXPECT_EQ(d.currentState(), 8 * 16807);
    EXPECT_EQ(d.nextDouble(), double(int64_t(8) * 16807 * 16807 % 2147483647) / 2147483647.0);
}

TEST(RandomGenerator, RangesAndDegenerateBounds)
{
    RandomGenerator g(42);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(g.nextInt(1), 0);
        EXPECT_EQ(g.nextIntInRange(5, 6), 5);
        const double u = g.nextDouble();
        EXPECT_GT(u, 0);
        EXPECT_LT(u, 1);
        const int r = g.nextIntInRange(-3, 4);
        EXPECT_GE(r, -3);
        EXPECT_LT(r, 4);
    }
    // No division by zero for an empty range: the lower bound, and the step is still taken.
    const int32_t before = g.currentState();
    EXPECT_EQ(g.nextInt(0), 0);
    EXPECT_EQ(g.nextInt(-5), 0);
    EXPECT_EQ(g.nextIntInRange(9, 9), 9);
    EXPECT_EQ(g.nextIntInRange(9, 2), 9);
    const Vector2<int> pair = g.nextIntPair({0, 1});
    EXPECT_EQ(pair, Vector2<int>(0, 0));
    RandomGenerator h(42);
    h.seed(42);
    EXPECT_NE(before, g.currentState());
}

TEST(RandomGenerator, FloatRoundsUpNearTwoToThe31)
{
    // Seed 671875338 steps to 739806647, whose successor is the top state 2^31 - 2.
    RandomGenerator g(671875338);
    EXPECT_EQ(g.currentState(), 739806647);
    RandomGenerator h = g;
    EXPECT_EQ(g.nextFloat(), 1.0f);
    EXPECT_LT(h.nextDouble(), 1.0);
}

TEST(RandomGenerator, GaussianPairsAndReseeding)
{
    RandomGenerator g(3);
    const int32_t s0 = g.currentState();
    const double first = g.nextGaussian();
    const int32_t s1 = g.currentState();
    EXPECT_NE(s0, s1);
    const double second = g.nextGaussian();
    EXPECT_EQ(g.currentState(), s1); // the spare costs no step
    EXPECT_NE(first, second);

    // Reseeding keeps a waiting spare deviate.
    RandomGenerator h(3);
    const double x = h.nextGaussian();
    EXPECT_EQ(x, first);
    h.seed(99);
    EXPECT_EQ(h.nextGaussian(), second);

    RandomGenerator m(11);
    double sum = 0, sum2 = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = m.nextGaussian(10, 2);
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 10, 0.1);
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 2, 0.1);
}

TEST(RandomGenerator, PoissonEndsForEveryMean)
{
    RandomGenerator g(5);
    EXPECT_EQ(g.nextPoisson(0), 0);
    EXPECT_EQ(g.nextPoisson(-3), 0);
    // Large means used to loop forever once exp(-lambda) underflowed to 0.
    for (double lambda : {3.0, 120.0, 499.0, 746.0, 1000.0, 1e5, 1e8}) {
        const int n = 4000;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            const double k = g.nextPoisson(lambda);
            ASSERT_EQ(k, std::floor(k));
            ASSERT_GE(k, 0);
            sum += k;
            sum2 += k * k;
        }
        const double mean = sum / n;
        const double var = sum2 / n - mean * mean;
        EXPECT_NEAR(mean, lambda, 5 * std::sqrt(lambda / n)) << lambda;
        EXPECT_NEAR(var / lambda, 1, 0.12) << lambda;
    }
}

TEST(RandomGenerator, PoissonKeepsTheProductMethodWhileItsThresholdIsNormal)
{
    // The product method, step by step: renders drawing from it must not change.
    const auto product = [](RandomGenerator& g, double lambda) {
        const double limit = std::exp(-lambda);
        double p = 1, k = -1;
        do {
            p *= g.nextDouble();
            k += 1;
        } while (p >= limit);
        return k;
    };
    for (double lambda : {500.5, 600.0, 708.0}) {
        RandomGenerator g(11), reference(11);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(g.nextPoisson(lambda), product(reference, lambda)) << lambda << " draw " << i;
        EXPECT_EQ(g.currentState(), reference.currentState());
    }
    // exp(-709) is below the smallest normal double: rejection takes over.
    RandomGenerator g(11);
    const double k = g.nextPoisson(709);
    EXPECT_NEAR(k, 709, 200);
}
