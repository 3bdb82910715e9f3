#include "platform/dng/DngColorConversion.h"

#include <cmath>
#include <utility>

#include "platform/dng/ColorTemperature.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngIlluminant.h"
#include "platform/dng/DngNegative.h"

namespace platform {
namespace dng {

namespace {

// clamp(lo, x, hi) = max(lo, min(x, hi)); a NaN ends at hi.
double clampValue(double lo, double x, double hi)
{
    const double m = x < hi ? x : hi;
    return lo > m ? lo : m;
}

// Scales a forward matrix so that the camera's white maps exactly to the PCS white.
DngMatrix normalizeForwardMatrix(const DngMatrix& fm)
{
    if (fm.isEmpty())
        return fm;
    const DngVector white = fm * DngVector::identity(fm.cols());
    return DngMatrix::diagonal(pcsXYZ()) * invert(DngMatrix::diagonal(white)) * fm;
}

DngMatrix blend(double g, const DngMatrix& m1, const DngMatrix& m2)
{
    if (g >= 1.0)
        return m1;
    if (g <= 0.0)
        return m2;
    return g * m1 + (1.0 - g) * m2;
}

DngMatrix blendOptional(double g, const DngMatrix& m1, const DngMatrix& m2)
{
    if (!m1.isEmpty() && !m2.isEmpty())
        return blend(g, m1, m2);
    return m1.isEmpty() ? m2 : m1;
}

} // namespace

DngMatrix mapWhiteMatrix(const DngXY& w1, const DngXY& w2)
{
    const double bradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const DngMatrix mb(3, 3, bradford);
    DngVector a = mb * xyToXYZ(w1);
    DngVector b = mb * xyToXYZ(w2);
    DngVector d(3);
    for (int k = 0; k < 3; ++k) {
        a[k] = a[k] > 0.0 ? a[k] : 0.0;
        b[k] = b[k] > 0.0 ? b[k] : 0.0;
        d[k] = a[k] > 0.0 ? clampValue(0.1, b[k] / a[k], 10.0) : 10.0;
    }
    return invert(mb) * DngMatrix::diagonal(d) * mb;
}

DngColorConversion::DngColorConversion(const DngNegative& negative, const DngCameraProfile* profile)
{
    const int n = int(negative.colorChannels());
    if (n < 1 || n > DngMatrix::kMaxSize)
        throwDngError(kDngErrorBadFormat);
    channels_ = n;
    if (n == 1)
        return; // monochrome: fixed camera white and PCS mapping, no matrices
    if (!profile || !profile->isValidForChannels(n))
        throwDngError(kDngErrorBadFormat);

    temperature1_ = illuminantTemperature(profile->calibrationIlluminant1());
    temperature2_ = illuminantTemperature(profile->calibrationIlluminant2());

    calibration1_ = DngMatrix::identity(n);
    calibration2_ = DngMatrix::identity(n);
    if (negative.cameraCalibrationSignature() == profile->calibrationSignature()) {
        if (negative.cameraCalibration1().rows() == n && negative.cameraCalibration1().cols() == n)
            calibration1_ = negative.cameraCalibration1();
        if (negative.cameraCalibration2().rows() == n && negative.cameraCalibration2().cols() == n)
            calibration2_ = negative.cameraCalibration2();
    }

    DngVector ab(n);
    for (int i = 0; i < n; ++i)
        ab[i] = negative.analogBalance(i);
    analogBalance_ = DngMatrix::diagonal(ab);

    forwardMatrix1_ = normalizeForwardMatrix(profile->forwardMatrix1());
    reductionMatrix1_ = profile->reductionMatrix1();
    colorMatrix1_ = analogBalance_ * calibration1_ * profile->colorMatrix1();

    if (!profile->hasColorMatrix2() || temperature1_ <= 0.0 || temperature2_ <= 0.0 || temperature1_ == temperature2_) {
        temperature1_ = temperature2_ = 5000.0;
        colorMatrix2_ = colorMatrix1_;
        forwardMatrix2_ = forwardMatrix1_;
        reductionMatrix2_ = reductionMatrix1_;
        calibration2_ = calibration1_;
        return;
    }
    forwardMatrix2_ = normalizeForwardMatrix(profile->forwardMatrix2());
    reductionMatrix2_ = profile->reductionMatrix2();
    colorMatrix2_ = analogBalance_ * calibration2_ * profile->colorMatrix2();
    if (temperature1_ > temperature2_) {
        std::swap(temperature1_, temperature2_);
        std::swap(colorMatrix1_, colorMatrix2_);
        std::swap(forwardMatrix1_, forwardMatrix2_);
        std::swap(reductionMatrix1_, reductionMatrix2_);
        std::swap(calibration1_, calibration2_);
    }
}

DngColorConversion::Matrices DngColorConversion::matricesForWhite(const DngXY& xy) const
{
    const double t = temperatureTintFromXY(xy).temperature;
    double g;
    if (t <= temperature1_)
        g = 1.0;
    else if (t >= temperature2_)
        g = 0.0;
    else
        g = (1.0 / t - 1.0 / temperature2_) / ((1.0 / temperature1_) - (1.0 / temperature2_));

    Matrices m;
    m.colorMatrix = blend(g, colorMatrix1_, colorMatrix2_);
    m.calibration = blend(g, calibration1_, calibration2_);
    m.forwardMatrix = blendOptional(g, forwardMatrix1_, forwardMatrix2_);
    m.reductionMatrix = blendOptional(g, reductionMatrix1_, reductionMatrix2_);
    return m;
}

void DngColorConversion::setWhiteXY(const DngXY& xy)
{
    whiteXY_ = xy;
    if (channels_ == 1) {
        cameraWhite_ = DngVector::identity(1);
        const DngVector pcs = pcsXYZ();
        cameraToPCS_ = DngMatrix(3, 1);
        for (int j = 0; j < 3; ++j)
            cameraToPCS_(j, 0) = pcs[j];
        pcsToCamera_.clear();
        return;
    }

    const Matrices m = matricesForWhite(xy);

    DngVector white = m.colorMatrix * xyToXYZ(xy);
    const double peak = white.maxEntry();
    // A white the camera does not see at all has no neutral; a negative peak would give a
    // neutral of clamped garbage, so it is refused the same way.
    if (!(peak > 0.0) || !std::isfinite(peak))
        throwDngError(kDngErrorBadFormat);
    const double s = 1.0 / peak;
    for (int j = 0; j < white.count(); ++j)
        white[j] = clampValue(0.001, s * white[j], 1.0);
    cameraWhite_ = white;

    const DngMatrix p = m.colorMatrix * mapWhiteMatrix(kD50xy, xy);
    const double k = (p * pcsXYZ()).maxEntry();
    if (!(k > 0.0) || !std::isfinite(k))
        throwDngError(kDngErrorBadFormat);
    pcsToCamera_ = (1.0 / k) * p;

    if (!m.forwardMatrix.isEmpty()) {
        const DngMatrix r = invert(analogBalance_ * m.calibration);
        const DngVector rw = r * cameraWhite_;
        cameraToPCS_ = m.forwardMatrix * invert(DngMatrix::diagonal(rw)) * r;
    } else {
        cameraToPCS_ = invert(pcsToCamera_, m.reductionMatrix);
    }
}

DngXY DngColorConversion::neutralToXY(const DngVector& neutral) const
{
    if (channels_ == 1)
        return kD50xy;
    if (neutral.count() != channels_)
        throwDngError(kDngErrorBadFormat);
    for (int i = 0; i < neutral.count(); ++i)
        if (!(neutral[i] > 0.0) || !std::isfinite(neutral[i]))
            throwDngError(kDngErrorBadFormat);

    constexpr int kMaxPasses = 30;
    DngXY last = kD50xy;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        DngXY next = xyzToXY(invert(matricesForWhite(last).colorMatrix) * neutral);
        if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < 0.0000001)
            return next;
        if (pass == kMaxPasses - 1)
            next = {(last.x + next.x) * 0.5, (last.y + next.y) * 0.5};
        last = next;
    }
    return last;
}

} // namespace dng
} // namespace platform
