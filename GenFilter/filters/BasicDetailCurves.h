#pragma once

#include <cstdint>
#include <vector>

#include "FrameworkLib/color/Lut1D.h"
#include "platform/dng/DngCameraProfile.h"

// The tone tables and curves of the basic detail stage, as functions of their inputs so that
// each can be checked on its own. Single precision throughout; tables are built on the render
// thread and only read by the tile tasks.
namespace BasicDetailCurves {

constexpr int kLevelCount = 15;
// The fractions of the fifteen brightness levels, in order.
extern const float kLevelFractions[kLevelCount];

// Samples the profile's tone curve (when valid: at least two points, coordinates in 0..1,
// inputs strictly increasing), else the identity when asked, else the default raw tone curve,
// into 4097-sample forward and inverse tables over 0..1.
void BuildToneCurveLuts(bool useIdentity, const std::vector<platform::dng::DngCurvePoint>& profileCurve, Lut1D& forward,
                        Lut1D& inverse);

// The table applied to an RGB triple without shifting its hue: the largest and smallest
// components go through the table and the middle one keeps its relative place between them.
// Negative and NaN components enter as 0; nothing else is clamped (values above the table's
// domain follow its end segment).
void ApplyRgbTone(const Lut1D& table, float r, float g, float b, float& rOut, float& gOut, float& bOut);

// Camera channels above their clip levels w: the most exceeded channel (the earlier one on a
// tie) keeps its value; the other two are clipped to their own levels and scaled by its
// overshoot, which keeps the ratios of the channels still valid. In place.
void reconstructClippedChannels(float v[3], const float w[3]);

// The brightness levels from a 256-bin histogram over lo..hi: the level below which each
// fraction of the counted values lies, interpolated within its bin. With nothing counted the
// levels are left as they are and false is returned; with lo = hi every level is lo.
bool brightnessLevels(const uint64_t histogram[256], float lo, float hi, float levels[kLevelCount]);

// One segment of the statistics-driven luminance curve.
struct LuminanceCurveSegment
{
    float x = 0.0f;
    float y = 0.0f;
    int32_t kind = 0; // 0 end marker, 1 straight, 2 bend
    float slope = 1.0f;
    float inverseWidth = 1.0f;
    bool isStraight = false;
    float bendA = 1.0f;
    float bendB = 1.0f;
};

struct LuminanceCurve
{
    LuminanceCurveSegment segments[4];
    // The curve at a brightness; v itself outside [x0, x3] and for NaN.
    float evaluate(float v) const;
};

// The curve for the brightness statistics and the 'CFch' / 'CFcs' settings (percent).
LuminanceCurve buildLuminanceCurve(float lo, float hi, float mean, float median, float p995, int highlights,
                                   int shadows);

// The luminance table over [lo, hi] (4097 samples): the curve carried back to linear light
// through the tone tables. A flat image (hi = lo, or either not finite) gets the identity.
void buildLuminanceTable(const LuminanceCurve& curve, const Lut1D& toneCurve, const Lut1D& inverseToneCurve, float lo,
                         float hi, Lut1D& table);

// The highlight soft clip over [lo, hi]: with L = max(1, p995) above 1, a smooth minimum of the
// identity and the line from (0.8, 0.8) through (L, 1) (4097 samples); otherwise a 3-sample
// clamp to 0..1. A flat image takes the domain [lo, lo + 1] instead.
void buildSoftClipTable(float lo, float hi, float p995, Lut1D& table);

} // namespace BasicDetailCurves
