#pragma once

namespace platform {
namespace dng {

constexpr int kDefaultToneCurveSamples = 1025;
extern const float kDefaultToneCurveForward[kDefaultToneCurveSamples];
extern const float kDefaultToneCurveInverse[kDefaultToneCurveSamples];

} // namespace dng
} // namespace platform
