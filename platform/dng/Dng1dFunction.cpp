#include "platform/dng/Dng1dFunction.h"

#include <cmath>

#include "platform/dng/DngDefaultToneCurveData.h"

namespace platform {
namespace dng {

namespace {

// clamp(lo, x, hi) with a NaN clamping to hi, as the curves' rules are written.
double clampHi(double lo, double x, double hi)
{
    const double m = x < hi ? x : hi;
    return lo > m ? lo : m;
}

float sampleLookup(const float* t, double x)
{
    // Far outside 0..1 the curve only extrapolates; the bound keeps the float conversion
    // defined for infinities.
    x = clampHi(-1e6, x, 1e6);
    const float y = float(x) * 1024.0f;
    // The index is clamped before the conversion: an out-of-range float converts to an
    // undefined int.
    int i = 0;
    if (y >= 1023.0f)
        i = 1023;
    else if (y > 0.0f)
        i = int(y);
    const float f = y - float(i);
    return t[i] * (1.0f - f) + t[i + 1] * f;
}

} // namespace

double Dng1dFunction::evaluateInverse(double y) const
{
    if (std::isnan(y))
        return 0.0;
    double x0 = 0.0;
    double y0 = evaluate(x0);
    double x1 = 1.0;
    double y1 = evaluate(x1);
    for (int i = 0; i < 30; ++i) {
        if (std::fabs(y1 - y0) < 1e-10)
            break;
        const double x2 = clampHi(0.0, x1 + (y - y1) * (x1 - x0) / (y1 - y0), 1.0);
        const double y2 = evaluate(x2);
        x0 = x1;
        y0 = y1;
        x1 = x2;
        y1 = y2;
    }
    return x1;
}

double Dng1dIdentity::evaluate(double x) const
{
    return std::isnan(x) ? 0.0 : x;
}

double Dng1dIdentity::evaluateInverse(double y) const
{
    return std::isnan(y) ? 0.0 : y;
}

const Dng1dIdentity& Dng1dIdentity::instance()
{
    static const Dng1dIdentity identity;
    return identity;
}

double Dng1dConcatenation::evaluate(double x) const
{
    return second_.evaluate(clampHi(0.0, first_.evaluate(x), 1.0));
}

double Dng1dConcatenation::evaluateInverse(double y) const
{
    return first_.evaluateInverse(second_.evaluateInverse(y));
}

double DngDefaultToneCurve::evaluate(double x) const
{
    if (std::isnan(x))
        return 0.0;
    return sampleLookup(kDefaultToneCurveForward, x);
}

double DngDefaultToneCurve::evaluateInverse(double y) const
{
    if (std::isnan(y))
        return 0.0;
    return sampleLookup(kDefaultToneCurveInverse, y);
}

const DngDefaultToneCurve& DngDefaultToneCurve::instance()
{
    static const DngDefaultToneCurve curve;
    return curve;
}

} // namespace dng
} // namespace platform
