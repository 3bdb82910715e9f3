#pragma once

#include <QJsonValue>

#include <cfloat>
#include <cmath>

// Mask texts come from sidecars and presets: a number that is not finite, or that
// leaves the single-precision range when narrowed, is unreadable rather than a value.
namespace MaskNumbers {

inline bool isFiniteFloat(double d)
{
    return std::isfinite(d) && std::fabs(d) <= double(FLT_MAX);
}

// The value as a double, or fallback when it is not a finite number (JSON numbers
// beyond the double range parse as infinities).
inline double finiteDouble(const QJsonValue& v, double fallback)
{
    const double d = v.toDouble(0.0);
    return std::isfinite(d) ? d : fallback;
}

// The value narrowed to float, or fallback when that is not finite.
inline float finiteFloat(const QJsonValue& v, float fallback)
{
    const double d = v.toDouble(0.0);
    return isFiniteFloat(d) ? float(d) : fallback;
}

// Percent values (feather, opacity) are 0..100 wherever they come from, so no dab
// exceeds full strength.
inline int clampPercent(double d)
{
    if (std::isnan(d))
        return 0;
    return d <= 0.0 ? 0 : d >= 100.0 ? 100 : int(d);
}

} // namespace MaskNumbers
