#include "platform/dng/DngDefaultToneCurve.h"

#include "platform/dng/DngDefaultToneCurveData.h"

namespace platform {
namespace dng {

namespace {

float evaluate(const float* t, float x)
{
    const float y = x * 1024.0f;
    // Limited in float before the conversion; NaN reads the first segment.
    const float c = y > 0.0f ? (y < 1023.0f ? y : 1023.0f) : 0.0f;
    const int i = int(c);
    const float f = y - float(i);
    return t[i] * (1.0f - f) + t[i + 1] * f;
}

} // namespace

float defaultToneCurve(float x)
{
    return evaluate(kDefaultToneCurveForward, x);
}

float defaultToneCurveInverse(float y)
{
    return evaluate(kDefaultToneCurveInverse, y);
}

} // namespace dng
} // namespace platform
