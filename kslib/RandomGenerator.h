#pragma once

#include <cstdint>

#include "kslib/KSVector.h"

// Reproducible minimal-standard generator (multiplier 16807, modulus 2^31 - 1): the same
// seed gives the same sequence on every machine. A plain value; not for sharing between
// threads.
class RandomGenerator
{
public:
    // Seeded from the calendar time in seconds.
    RandomGenerator();
    explicit RandomGenerator(int seedValue);

    // Reseeding keeps a waiting spare normal deviate.
    void seed(int s);
    void seedFromClock();

    int32_t next();
    // 0 to n - 1; 0 when n <= 0.
    int nextInt(int n);
    // lo to hi - 1; lo when hi <= lo.
    int nextIntInRange(int lo, int hi);
    // Strictly between 0 and 1.
    double nextDouble();
    double nextDoubleTo(double m);
    double nextDoubleInRange(double lo, double hi);
    // state * 2^-31 in single precision; states within 64 of 2^31 round to exactly 1.
    float nextFloat();
    float nextFloatTo(float m);
    float nextFloatInRange(float lo, float hi);
    Vector2<int> nextIntPair(const Vector2<int>& n);
    Vector2<double> nextDoublePair(double a, double b);
    Vector2<float> nextFloatPair(const Vector2<float>& v);
    bool chance(double p);
    // Standard normal deviates by the polar method; they come in pairs.
    double nextGaussian();
    double nextGaussian(double mean, double sigma);
    // Poisson-distributed count for the mean lambda (0 for lambda <= 0).
    double nextPoisson(double lambda);

    int32_t currentState() const { return state; }

private:
    void step();
    double uniform()
    {
        step();
        return state / 2147483647.0;
    }
    double poissonLarge(double lambda);

    int32_t state = 1;
    bool hasSpareGaussian = false;
    double spareGaussian = 0;
};
