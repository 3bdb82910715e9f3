#include "platform/dng/DngNegative.h"

#include <cmath>

#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

void DngNegative::setColorChannels(uint32_t n)
{
    if (n < 1 || n > uint32_t(DngVector::kMaxCount))
        throwDngError(kDngErrorProgram);
    colorChannels_ = n;
}

void DngNegative::setCameraCalibration1(const DngMatrix& m)
{
    cameraCalibration1_ = m;
    cameraCalibration1_.round(10000.0);
}

void DngNegative::setCameraCalibration2(const DngMatrix& m)
{
    cameraCalibration2_ = m;
    cameraCalibration2_.round(10000.0);
}

void DngNegative::setAnalogBalance(const DngVector& v)
{
    const double smallest = v.minEntry();
    bool finite = true;
    for (int i = 0; i < v.count(); ++i)
        finite = finite && std::isfinite(v[i]);
    if (v.isEmpty() || !finite || !(smallest > 0.0)) {
        analogBalance_.clear();
        return;
    }
    analogBalance_ = v;
    analogBalance_.scale(1.0 / smallest);
    analogBalance_.round(1000000.0);
}

double DngNegative::analogBalance(int i) const
{
    return i >= 0 && i < analogBalance_.count() ? analogBalance_[i] : 1.0;
}

void DngNegative::addProfile(std::shared_ptr<const DngCameraProfile> profile)
{
    if (profile)
        profiles_.push_back(std::move(profile));
}

const DngCameraProfile* DngNegative::profileByName(const std::string& name) const
{
    for (const auto& p : profiles_)
        if (!name.empty() && p->name() == name)
            return p.get();
    return profiles_.empty() ? nullptr : profiles_.front().get();
}

double DngNegative::totalBaselineExposure(const DngCameraProfile* profile) const
{
    return baselineExposure_ + (profile ? profile->baselineExposureOffset() : 0.0);
}

DngRenderDefaults dngRenderDefaults(const DngNegative& negative)
{
    DngRenderDefaults d;
    const DngCameraProfile* profile = negative.profileByName(std::string());
    if (profile && profile->defaultBlackRender() == 1)
        d.shadows = 0.0;
    return d;
}

} // namespace dng
} // namespace platform
