#include "platform/dng/DngCurves.h"

#include <cmath>

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

void DngSplineSolver::reset()
{
    x_.clear();
    y_.clear();
    s_.clear();
}

void DngSplineSolver::add(double x, double y)
{
    x_.push_back(x);
    y_.push_back(y);
}

void DngSplineSolver::solve()
{
    const int n = int(x_.size());
    if (n < 2)
        throwDngError(kDngErrorProgram);
    double h = x_[1] - x_[0];
    double d = (y_[1] - y_[0]) / h;
    s_.assign(size_t(n), 0.0);
    s_[0] = d;
    for (int j = 2; j < n; ++j) {
        const double h2 = x_[j] - x_[j - 1];
        const double d2 = (y_[j] - y_[j - 1]) / h2;
        s_[j - 1] = (d * h2 + d2 * h) / (h + h2);
        h = h2;
        d = d2;
    }
    s_[n - 1] = 2.0 * d - s_[n - 2];
    s_[0] = 2.0 * s_[0] - s_[1];
    if (n == 2)
        return;

    // Natural end conditions: a tridiagonal system for the slopes.
    const size_t count = size_t(n);
    std::vector<double> e(count), f(count), g(count);
    f[0] = 0.5;
    e[n - 1] = 0.5;
    g[0] = 0.75 * (s_[0] + s_[1]);
    g[n - 1] = 0.75 * (s_[n - 2] + s_[n - 1]);
    for (int j = 1; j < n - 1; ++j) {
        const double a = (x_[j + 1] - x_[j - 1]) * 2.0;
        e[j] = (x_[j + 1] - x_[j]) / a;
        f[j] = (x_[j] - x_[j - 1]) / a;
        g[j] = 1.5 * s_[j];
    }
    for (int j = 1; j < n; ++j) {
        const double a = 1.0 - f[j - 1] * e[j];
        if (j != n - 1)
            f[j] /= a;
        g[j] = (g[j] - g[j - 1] * e[j]) / a;
    }
    for (int j = n - 2; j >= 0; --j)
        g[j] = g[j] - f[j] * g[j + 1];
    s_ = g;
}

double DngSplineSolver::evaluateSegment(double x, double x0, double y0, double s0, double x1, double y1, double s1)
{
    const double a = x1 - x0;
    const double b = (x - x0) / a;
    const double c = (x1 - x) / a;
    return ((y0 * (2.0 - c + b) + (s0 * a * b)) * (c * c)) + ((y1 * (2.0 - b + c) - (s1 * a * c)) * (b * b));
}

double DngSplineSolver::evaluate(double x) const
{
    const int n = int(x_.size());
    if (n == 0 || s_.size() != x_.size())
        throwDngError(kDngErrorProgram);
    // Written so that a NaN takes the first branch.
    if (!(x > x_[0]))
        return y_[0];
    if (x >= x_[n - 1])
        return y_[n - 1];
    int lo = 1;
    int hi = n - 1;
    while (hi > lo) {
        const int mid = (lo + hi) / 2;
        if (x == x_[mid])
            return y_[mid];
        if (x > x_[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    const int j = lo;
    return evaluateSegment(x, x_[j - 1], y_[j - 1], s_[j - 1], x_[j], y_[j], s_[j]);
}

namespace {

constexpr double kGammaToeX = 8.2118790552e-4;
constexpr double kGammaToeY = 0.019310851;
constexpr double kGammaToeSlope0 = 32.0;
constexpr double kGammaToeSlope1 = 13.064306598;

} // namespace

double DngGammaEncode18::evaluate(double x) const
{
    if (std::isnan(x))
        return 0.0;
    if (x <= kGammaToeX)
        return DngSplineSolver::evaluateSegment(x, 0.0, 0.0, kGammaToeSlope0, kGammaToeX, kGammaToeY, kGammaToeSlope1);
    return std::pow(x, 1.0 / 1.8);
}

double DngGammaEncode18::evaluateInverse(double y) const
{
    // pow of a negative base is NaN; nothing below 0 encodes anything but black.
    if (!(y > 0.0))
        return 0.0;
    if (y < kGammaToeY)
        return Dng1dFunction::evaluateInverse(y);
    return std::pow(y, 1.8);
}

const DngGammaEncode18& DngGammaEncode18::instance()
{
    static const DngGammaEncode18 f;
    return f;
}

double DngGammaEncodeSRGB::evaluate(double x) const
{
    if (std::isnan(x))
        return 0.0;
    if (x <= 0.0031308)
        return x * 12.92;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double DngGammaEncodeSRGB::evaluateInverse(double y) const
{
    if (std::isnan(y))
        return 0.0;
    if (y <= 0.0031308 * 12.92)
        return y * (1.0 / 12.92);
    return std::pow((y + 0.055) * (1.0 / 1.055), 2.4);
}

const DngGammaEncodeSRGB& DngGammaEncodeSRGB::instance()
{
    static const DngGammaEncodeSRGB f;
    return f;
}

DngExposureRamp::DngExposureRamp(double white, double black, double minimumBlack)
{
    if (!(white > 0.0) || !std::isfinite(white))
        throwDngError(kDngErrorProgram);
    if (!std::isfinite(black))
        black = 0.0;
    if (!(minimumBlack > 0.0) || !std::isfinite(minimumBlack))
        minimumBlack = 0.0;
    // A black at or above the white would turn the ramp over or divide by zero.
    if (black > 0.99 * white)
        black = 0.99 * white;
    slope_ = 1.0 / (white - black);
    black_ = black;
    const double kMaxCurveX = 0.5;
    const double kMaxCurveY = 1.0 / 16.0;
    const double a = kMaxCurveX * minimumBlack;
    const double b = kMaxCurveY / slope_;
    radius_ = a < b ? a : b;
    qScale_ = radius_ > 0.0 ? slope_ / (4.0 * radius_) : 0.0;
}

double DngExposureRamp::evaluate(double x) const
{
    if (std::isnan(x))
        return 0.0;
    if (x <= black_ - radius_)
        return 0.0;
    if (x >= black_ + radius_) {
        const double y = (x - black_) * slope_;
        return y < 1.0 ? y : 1.0;
    }
    const double y = x - (black_ - radius_);
    return (qScale_ * y) * y;
}

DngExposureTone::DngExposureTone(double exposure)
{
    if (!(exposure < 0.0))
        return;
    identity_ = false;
    slope_ = std::pow(2.0, exposure);
    a_ = (16.0 / 9.0) * (1.0 - slope_);
    b_ = slope_ - 0.5 * a_;
    c_ = 1.0 - a_ - b_;
}

double DngExposureTone::evaluate(double x) const
{
    if (std::isnan(x))
        return 0.0;
    if (identity_)
        return x;
    if (x <= 0.25)
        return x * slope_;
    return (a_ * x + b_) * x + c_;
}

std::unique_ptr<DngSplineSolver> makeProfileToneSpline(const DngCameraProfile& profile)
{
    if (!profile.isToneCurveValid())
        return nullptr;
    auto spline = std::make_unique<DngSplineSolver>();
    for (const DngCurvePoint& p : profile.toneCurve())
        spline->add(p.x, p.y);
    spline->solve();
    return spline;
}

const Dng1dFunction& chooseToneCurve(const DngCameraProfile* profile, bool identityFallback,
                                     std::unique_ptr<DngSplineSolver>& splineHolder)
{
    splineHolder.reset();
    if (profile)
        splineHolder = makeProfileToneSpline(*profile);
    if (splineHolder)
        return *splineHolder;
    if (identityFallback)
        return Dng1dIdentity::instance();
    return DngDefaultToneCurve::instance();
}

} // namespace dng
} // namespace platform
