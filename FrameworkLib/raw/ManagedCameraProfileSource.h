#pragma once

#include <memory>

#include <QPointer>

#include "FrameworkLib/color/CameraProfileManager.h"
#include "FrameworkLib/raw/CameraProfile.h"

// Raw decoding's view of the camera profile manager: each profile the manager finds, as the
// record the raw reader reads. The DCP is shared with the manager's profile, so it stays
// valid across an import.
class ManagedCameraProfileSource : public CameraProfileSource
{
public:
    explicit ManagedCameraProfileSource(CameraProfileManager* manager) : manager_(manager) {}
    std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString& model) override;
    QString profilesChecksum() override;

    static std::shared_ptr<const CameraProfile> toRawProfile(const ManagedCameraProfile& profile);

private:
    QPointer<CameraProfileManager> manager_;
};
