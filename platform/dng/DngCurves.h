#pragma once

#include <vector>

#include "platform/dng/Dng1dFunction.h"
#include "platform/dng/DngCameraProfile.h"

namespace platform {
namespace dng {

// The C2-continuous cubic spline through points with zero second derivative at both ends,
// flat outside the first and last point. Points are added in increasing x; solve() before
// evaluating.
class DngSplineSolver : public Dng1dFunction
{
public:
    void reset();
    void add(double x, double y);
    // Fewer than two points is a program error.
    void solve();

    double evaluate(double x) const override;

    const std::vector<double>& slopes() const { return s_; }

    // The Hermite segment from (x0, y0) with slope s0 to (x1, y1) with slope s1, at x.
    static double evaluateSegment(double x, double x0, double y0, double s0, double x1, double y1, double s1);

private:
    std::vector<double> x_, y_, s_;
};

// Gamma 1/1.8 with a cubic toe (slope 32 at 0) up to 8.2118790552e-4; the inverse is a
// secant search below the toe's top and pow(y, 1.8) above it, 0 for y <= 0.
class DngGammaEncode18 : public Dng1dFunction
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    static const DngGammaEncode18& instance();
};

// The sRGB encoding curve and its exact inverse.
class DngGammaEncodeSRGB : public Dng1dFunction
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    static const DngGammaEncodeSRGB& instance();
};

// A linear ramp from black to white with a quadratic toe around the black that meets the
// line with its slope. A white that is not a positive finite number is a program error; a
// black above 0.99 of the white is lowered to it (a higher one leaves no ramp); a negative
// or non-finite minimum black counts as 0, a non-finite black as 0.
class DngExposureRamp : public Dng1dFunction
{
public:
    DngExposureRamp(double white, double black, double minimumBlack);
    double evaluate(double x) const override;

    double slope() const { return slope_; }
    double radius() const { return radius_; }
    double qScale() const { return qScale_; }

private:
    double slope_ = 1.0;
    double black_ = 0.0;
    double radius_ = 0.0;
    double qScale_ = 0.0;
};

// Darkening for a negative exposure value: linear below 0.25, a quadratic above it that
// keeps value and slope at 0.25 and reaches 1 at 1 (not clamped above 1). The identity for
// an exposure value >= 0 or NaN.
class DngExposureTone : public Dng1dFunction
{
public:
    explicit DngExposureTone(double exposure);
    double evaluate(double x) const override;
    bool isIdentity() const override { return identity_; }

private:
    bool identity_ = true;
    double slope_ = 1.0;
    double a_ = 0.0, b_ = 0.0, c_ = 0.0;
};

// The solved spline of a profile's tone curve; an invalid curve (see
// DngCameraProfile::isToneCurveValid) is never solved and gives null.
std::unique_ptr<DngSplineSolver> makeProfileToneSpline(const DngCameraProfile& profile);

// The tone curve a rendering uses: the profile's own curve when it is valid, else the
// identity when asked, else the default raw tone curve. The returned reference is either the
// spline held by splineHolder or a shared instance.
const Dng1dFunction& chooseToneCurve(const DngCameraProfile* profile, bool identityFallback,
                                     std::unique_ptr<DngSplineSolver>& splineHolder);

} // namespace dng
} // namespace platform
