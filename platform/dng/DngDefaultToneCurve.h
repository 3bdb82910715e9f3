#pragma once

namespace platform {
namespace dng {

// The default raw tone curve, for profiles without a curve of their own, and its inverse:
// linear interpolation between 1025 samples over 0..1 in single precision. Inputs outside
// 0..1 extend the end segments; a NaN gives NaN.
float defaultToneCurve(float x);
float defaultToneCurveInverse(float y);

} // namespace dng
} // namespace platform
