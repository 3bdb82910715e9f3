#include "FrameworkLib/raw/ManagedCameraProfileSource.h"

std::shared_ptr<const CameraProfile> ManagedCameraProfileSource::findCameraProfile(const QString& make,
                                                                                   const QString& model)
{
    CameraProfileManager* manager = manager_.data();
    if (!manager)
        return nullptr;
    const std::shared_ptr<const ManagedCameraProfile> found = manager->findCameraProfile(make, model);
    return found ? toRawProfile(*found) : nullptr;
}

std::shared_ptr<const CameraProfile> ManagedCameraProfileSource::toRawProfile(const ManagedCameraProfile& profile)
{
    const CameraProfileRecord& r = profile.record();
    auto out = std::make_shared<CameraProfile>();
    out->supported = r.supported;
    out->uniqueCameraModel = r.dngCameraProfile.uniqueCameraModel;
    out->monochrome = r.processingParameters.monochrome;
    for (const CameraProfileRecord::ParametersForISO& p : r.processingParameters.parametersForISO)
        out->parametersForISO.push_back({p.iso, p.baselineExposure, p.shadowScale});
    out->colorChannels = r.processingParameters.colorChannels;
    out->ksNeutralTemperature = r.processingParameters.ksNeutralTemperature;
    out->ksNeutralTint = r.processingParameters.ksNeutralTint;
    out->ksNeutralExposure = r.processingParameters.ksNeutralExposure;
    out->ksNeutralContrast = r.processingParameters.ksNeutralContrast;
    out->ksNeutralSaturation = r.processingParameters.ksNeutralSaturation;
    out->activeArea = r.activeArea;
    for (const CameraProfileRecord::ImageSize& s : r.imageSizes)
        out->imageSizes.emplace_back(s.x, s.y);
    out->cameraCalibration1 = r.cameraCalibration1;
    out->cameraCalibration2 = r.cameraCalibration2;
    out->analogBalance = r.analogBalance;
    // An unsupported camera's DCP is empty; raw decoding does not apply it.
    if (r.supported)
        out->dngCameraProfile = profile.sharedDngCameraProfile();
    return out;
}

QString ManagedCameraProfileSource::profilesChecksum()
{
    return manager_ ? manager_->profilesChecksum() : QString();
}
