#pragma once

#include "platform/dng/DngMatrix.h"

namespace platform {
namespace dng {

// A CIE 1931 chromaticity.
struct DngXY
{
    double x = 0.0;
    double y = 0.0;
};

// The whites the layer names.
constexpr DngXY kD50xy{0.3457, 0.3585};
constexpr DngXY kD55xy{0.3324, 0.3474};
constexpr DngXY kD65xy{0.3127, 0.3290};
constexpr DngXY kD75xy{0.2990, 0.3149};
constexpr DngXY kStdAxy{0.4476, 0.4074};

// The profile connection space is XYZ relative to D50; this is its white, XYZ(D50).
DngVector pcsXYZ();

// XYZ with Y = 1 of a chromaticity; x and y are clamped into (0, 1) and their sum kept below
// 1, so every chromaticity gives a finite point.
DngVector xyToXYZ(const DngXY& xy);
// The chromaticity of an XYZ point; D50 when X + Y + Z is not positive.
DngXY xyzToXY(const DngVector& xyz);

} // namespace dng
} // namespace platform
