#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "kslib/KSRect.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngMatrix.h"

// One entry of a camera profile's per-ISO processing parameters.
struct CameraIsoParameters
{
    double iso = 0.0;
    double baselineExposure = 0.0;
    double shadowScale = 1.0;
};

// What the raw reader reads of a camera's profile. Colour management owns the profiles and
// fills this record from them.
struct CameraProfile
{
    // Raw decoding applies a profile only when this is set.
    bool supported = false;
    QString uniqueCameraModel;
    bool monochrome = false;
    std::vector<CameraIsoParameters> parametersForISO;
    int colorChannels = 3; // 1, 3 or 4
    double ksNeutralTemperature = 0.0;
    double ksNeutralTint = 0.0;
    double ksNeutralExposure = 0.0;
    double ksNeutralContrast = 0.0;
    double ksNeutralSaturation = 0.0;
    IntRect activeArea; // empty when the profile names none
    std::vector<std::pair<int, int>> imageSizes;
    platform::dng::DngMatrix cameraCalibration1;
    platform::dng::DngMatrix cameraCalibration2;
    platform::dng::DngVector analogBalance;
    std::shared_ptr<const platform::dng::DngCameraProfile> dngCameraProfile; // may be null
};

// Looks camera profiles up by make and model. Colour management installs the implementation
// through Service<CameraProfileSource>; without one no camera has a profile.
class CameraProfileSource
{
public:
    virtual ~CameraProfileSource() = default;
    // Null when the camera has no profile.
    virtual std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString& model) = 0;
    // Identifies the profile stores an answer was given from; empty when unknown.
    virtual QString profilesChecksum() { return QString(); }
};

// The installed source's answer; null without a source.
std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString& model);
