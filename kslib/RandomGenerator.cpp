#include "kslib/RandomGenerator.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "kslib/KSMath.h"

namespace {

constexpr double kModulus = 2147483647.0;
constexpr float kTwoToMinus31 = 1.0f / 2147483648.0f;

// log(k!) without lgamma, whose global sign variable makes it unsafe on render threads.
double logFactorial(double k)
{
    if (k < 10) {
        double s = 0;
        for (int i = 2; i <= int(k); ++i)
            s += std::log(double(i));
        return s;
    }
    const double n = k + 1;
    const double n2 = n * n;
    return (n - 0.5) * std::log(n) - n + 0.91893853320467274178 + 1 / (12 * n) - 1 / (360 * n * n2)
        + 1 / (1260 * n2 * n2 * n);
}

} // namespace

RandomGenerator::RandomGenerator()
{
    seedFromClock();
}

RandomGenerator::RandomGenerator(int seedValue)
{
    seed(seedValue);
}

void RandomGenerator::step()
{
    // Schrage's method: 16807 * state mod (2^31 - 1) without overflow.
    int32_t s = 16807 * (state % 127773) - 2836 * (state / 127773);
    if (s < 1)
        s += 2147483647;
    state = s;
}

void RandomGenerator::seed(int s)
{
    state = Positive_iMod(s, 2147483646) + 1;
    step();
}

void RandomGenerator::seedFromClock()
{
    seed(int(int32_t(uint32_t(uint64_t(std::time(nullptr))))));
}

int32_t RandomGenerator::next()
{
    step();
    return state;
}

int RandomGenerator::nextInt(int n)
{
    step();
    return n > 0 ? state % n : 0;
}

int RandomGenerator::nextIntInRange(int lo, int hi)
{
    step();
    if (hi <= lo)
        return lo;
    return int(lo + int64_t(state) % (int64_t(hi) - lo));
}

double RandomGenerator::nextDouble()
{
    return uniform();
}

double RandomGenerator::nextDoubleTo(double m)
{
    return m * uniform();
}

double RandomGenerator::nextDoubleInRange(double lo, double hi)
{
    return lo + uniform() * (hi - lo);
}

float RandomGenerator::nextFloat()
{
    step();
    return float(state) * kTwoToMinus31;
}

float RandomGenerator::nextFloatTo(float m)
{
    return m * nextFloat();
}

float RandomGenerator::nextFloatInRange(float lo, float hi)
{
    return lo + nextFloat() * (hi - lo);
}

Vector2<int> RandomGenerator::nextIntPair(const Vector2<int>& n)
{
    const int x = nextInt(n.x);
    const int y = nextInt(n.y);
    return {x, y};
}

Vector2<double> RandomGenerator::nextDoublePair(double a, double b)
{
    const double u1 = uniform();
    const double u2 = uniform();
    return {a * u1, b * u2};
}

Vector2<float> RandomGenerator::nextFloatPair(const Vector2<float>& v)
{
    const float x = nextFloat() * v.x;
    const float y = nextFloat() * v.y;
    return {x, y};
}

bool RandomGenerator::chance(double p)
{
    return p > uniform();
}

double RandomGenerator::nextGaussian()
{
    if (hasSpareGaussian) {
        hasSpareGaussian = false;
        return spareGaussian;
    }
    double u1, u2, w;
    do {
        step();
        u1 = 2.0 * state / kModulus - 1;
        step();
        u2 = 2.0 * state / kModulus - 1;
        w = u1 * u1 + u2 * u2;
    } while (w >= 1 || w == 0);
    const double f = std::sqrt(-2 * std::log(w) / w);
    spareGaussian = u2 * f;
    hasSpareGaussian = true;
    return u1 * f;
}

double RandomGenerator::nextGaussian(double mean, double sigma)
{
    return mean + sigma * nextGaussian();
}

double RandomGenerator::nextPoisson(double lambda)
{
    const double L = std::exp(-lambda);
    // The product method is kept wherever exp(-lambda) is a normal number (means up to about
    // 708), so that renders drawing from it stay as they were. Beyond that the threshold loses
    // precision and then becomes 0 (above about 745), where the loop would never end.
    if (L < std::numeric_limits<double>::min())
        return poissonLarge(lambda);
    double p = 1;
    double k = -1;
    do {
        p *= uniform();
        k += 1;
    } while (p >= L);
    return k;
}

// Transformed rejection with squeeze (Hoermann); constant expected cost for large means.
double RandomGenerator::poissonLarge(double lambda)
{
    const double slam = std::sqrt(lambda);
    const double loglam = std::log(lambda);
    const double b = 0.931 + 2.53 * slam;
    const double a = -0.059 + 0.02483 * b;
    const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2);
    for (;;) {
        const double U = uniform() - 0.5;
        const double V = uniform();
        const double us = 0.5 - std::abs(U);
        const double k = std::floor((2 * a / us + b) * U + lambda + 0.43);
        if (us >= 0.07 && V <= vr)
            return k;
        if (k < 0 || (us < 0.013 && V > us))
            continue;
        if (std::log(V) + std::log(invalpha) - std::log(a / (us * us) + b) <= -lambda + k * loglam - logFactorial(k))
            return k;
    }
}
