#include "platform/dng/DngCameraProfile.h"

#include <cmath>
#include <utility>

#include "platform/dng/ColorTemperature.h"
#include "platform/dng/DngChromaticity.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngIlluminant.h"

namespace platform {
namespace dng {

namespace {

constexpr double kMatrixRounding = 10000.0;

DngMatrix normalizedColorMatrix(const DngMatrix& m)
{
    DngMatrix r = m;
    if (r.isEmpty())
        return r;
    if (r.cols() == 3) {
        const double peak = (r * pcsXYZ()).maxEntry();
        if (peak > 0.0 && (peak < 0.99 || peak > 1.01))
            r.scale(1.0 / peak);
    }
    r.round(kMatrixRounding);
    return r;
}

DngMatrix rounded(const DngMatrix& m)
{
    DngMatrix r = m;
    r.round(kMatrixRounding);
    return r;
}

bool invertible(const DngMatrix& m, const DngMatrix& hint)
{
    try {
        invert(m, hint);
        return true;
    } catch (const DngException&) {
        // A singular matrix is exactly what the validity test asks about.
        return false;
    }
}

bool forwardMatrixFits(const DngMatrix& fm, int n)
{
    if (fm.isEmpty())
        return true;
    if (fm.rows() != 3 || fm.cols() != n)
        return false;
    const DngVector white = fm * DngVector::identity(n);
    const DngVector pcs = pcsXYZ();
    for (int j = 0; j < 3; ++j)
        if (!(std::fabs(white[j] - pcs[j]) <= 0.01))
            return false;
    return true;
}

} // namespace

void DngCameraProfile::setColorMatrix1(const DngMatrix& m)
{
    colorMatrix1_ = normalizedColorMatrix(m);
}

void DngCameraProfile::setColorMatrix2(const DngMatrix& m)
{
    colorMatrix2_ = normalizedColorMatrix(m);
}

void DngCameraProfile::setForwardMatrix1(const DngMatrix& m)
{
    forwardMatrix1_ = rounded(m);
}

void DngCameraProfile::setForwardMatrix2(const DngMatrix& m)
{
    forwardMatrix2_ = rounded(m);
}

void DngCameraProfile::setReductionMatrix1(const DngMatrix& m)
{
    reductionMatrix1_ = rounded(m);
}

void DngCameraProfile::setReductionMatrix2(const DngMatrix& m)
{
    reductionMatrix2_ = rounded(m);
}

bool DngCameraProfile::hasColorMatrix2() const
{
    return colorMatrix2_.cols() == 3 && colorMatrix2_.rows() == colorMatrix1_.rows();
}

bool DngCameraProfile::isToneCurveValid() const
{
    if (toneCurve_.size() < 2)
        return false;
    for (size_t i = 0; i < toneCurve_.size(); ++i) {
        const DngCurvePoint& p = toneCurve_[i];
        if (!(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0))
            return false;
        if (i > 0 && !(p.x > toneCurve_[i - 1].x))
            return false;
    }
    return true;
}

DngHueSatMap DngCameraProfile::hueSatMapForWhite(const DngXY& white) const
{
    if (!hueSatMap1_.isValid())
        return DngHueSatMap();
    // Maps of different divisions cannot be mixed; profiles restored from bytes may hold such.
    if (!hueSatMap2_.isValid() || hueSatMap2_.hueDivisions() != hueSatMap1_.hueDivisions()
        || hueSatMap2_.satDivisions() != hueSatMap1_.satDivisions()
        || hueSatMap2_.valDivisions() != hueSatMap1_.valDivisions())
        return hueSatMap1_;
    double t1 = illuminantTemperature(illuminant1_);
    double t2 = illuminantTemperature(illuminant2_);
    if (t1 <= 0.0 || t2 <= 0.0 || t1 == t2)
        return hueSatMap1_;
    const bool swapped = t1 > t2;
    if (swapped)
        std::swap(t1, t2);
    const double t = temperatureTintFromXY(white).temperature;
    double g;
    if (t <= t1)
        g = 1.0;
    else if (t >= t2)
        g = 0.0;
    else
        g = (1.0 / t - 1.0 / t2) / ((1.0 / t1) - (1.0 / t2));
    if (swapped)
        g = 1.0 - g;
    return DngHueSatMap::blend(hueSatMap1_, hueSatMap2_, g);
}

bool DngCameraProfile::isValidForChannels(int n) const
{
    if (n == 1)
        return true;
    if (n < 2 || n > DngMatrix::kMaxSize)
        return false;
    if (colorMatrix1_.rows() != n || colorMatrix1_.cols() != 3)
        return false;
    if (!colorMatrix2_.isEmpty() && (colorMatrix2_.rows() != n || colorMatrix2_.cols() != 3))
        return false;
    for (const DngMatrix* rm : {&reductionMatrix1_, &reductionMatrix2_})
        if (!rm->isEmpty() && (rm->rows() != 3 || rm->cols() != n))
            return false;
    if (!forwardMatrixFits(forwardMatrix1_, n) || !forwardMatrixFits(forwardMatrix2_, n))
        return false;
    if (!invertible(colorMatrix1_, reductionMatrix1_))
        return false;
    if (!colorMatrix2_.isEmpty() && !invertible(colorMatrix2_, reductionMatrix2_))
        return false;
    return true;
}

} // namespace dng
} // namespace platform
