#pragma once

#include "platform/dng/DngChromaticity.h"

namespace platform {
namespace dng {

// One isotemperature line of Robertson's method: reciprocal temperature in mired, the
// CIE 1960 (u, v) of its point on the Planckian locus, and its slope.
struct IsotemperatureLine
{
    double mired;
    double u;
    double v;
    double slope;
};

// The 31 lines of Wyszecki & Stiles (2nd ed., p. 228): 0 to 100 mired in steps of 10, then
// 125 to 600 in steps of 25. Other colour models of the program read the same table.
constexpr int kIsotemperatureLineCount = 31;
extern const IsotemperatureLine kIsotemperatureLines[kIsotemperatureLineCount];

// Tint is the distance from the locus along the isotemperature line, -3000 per unit of uv.
constexpr double kTintScale = -3000.0;

// A white balance as correlated colour temperature (kelvin) and tint, in double precision
// and without offsets.
struct TemperatureTint
{
    double temperature = 0.0;
    double tint = 0.0;
};

// Robertson's method. Temperatures stay within 1e6/600 .. 100000 K: a point beyond either
// end line gets that line's temperature. A chromaticity that is not finite, or so far off
// that it has no CIE 1960 coordinates, is a program error.
TemperatureTint temperatureTintFromXY(const DngXY& xy);
// The inverse; extrapolates linearly past the end lines. A temperature that is not a
// positive finite number is a program error.
DngXY xyFromTemperatureTint(const TemperatureTint& tt);

} // namespace dng
} // namespace platform
