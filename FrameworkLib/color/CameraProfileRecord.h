#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "kslib/KSRect.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngMatrix.h"

// How the program develops one camera's raw files, read from a camera-profile XML document
// ("*.cameraProfile").
class CameraProfileRecord
{
public:
    // One make and model, as the camera reports them, that a camera profile applies to.
    struct CameraIdentity
    {
        QString make;
        QString model;
    };

    // The key of the DCP that goes with a camera profile.
    struct DNGCameraProfileInfo
    {
        QString uniqueCameraModel;
        QString profileName;
    };

    struct ParametersForISO
    {
        double iso = 0.0;
        double baselineExposure = 0.0;
        double shadowScale = 0.0;
    };

    struct ProcessingParameters
    {
        bool monochrome = false;
        std::vector<ParametersForISO> parametersForISO;
        int colorChannels = 3;
        double ksNeutralTemperature = 0.0;
        double ksNeutralTint = 0.0;
        double ksNeutralExposure = 0.0;
        double ksNeutralContrast = 0.0;
        double ksNeutralSaturation = 0.0;
    };

    struct ImageSize
    {
        int x = 0;
        int y = 0;
    };

    CameraProfileRecord();

    void clear();
    // Reads the document; true when it read without complaint and the record is valid.
    bool parseXML(const QByteArray& bytes);
    // A unique camera model and at least one identity.
    bool isValid() const;

    bool supported = false;
    std::vector<CameraIdentity> cameraIdentities;
    DNGCameraProfileInfo dngCameraProfile;
    ProcessingParameters processingParameters;
    IntRect activeArea;
    std::vector<ImageSize> imageSizes;
    platform::dng::DngMatrix cameraCalibration1;
    platform::dng::DngMatrix cameraCalibration2;
    platform::dng::DngVector analogBalance;
    QStringList parseErrors;
};

// One camera's parsed record with its DCP, as the camera profile manager hands it out.
// Holders share it, so a profile in use outlives an import that replaces it.
class ManagedCameraProfile
{
public:
    ManagedCameraProfile(std::unique_ptr<CameraProfileRecord> record,
                         std::shared_ptr<const platform::dng::DngCameraProfile> dcp);
    virtual ~ManagedCameraProfile();

    const CameraProfileRecord& record() const { return *record_; }
    // Empty (default-constructed) for an unsupported camera.
    const platform::dng::DngCameraProfile& dngCameraProfile() const { return *dcp_; }
    const std::shared_ptr<const platform::dng::DngCameraProfile>& sharedDngCameraProfile() const { return dcp_; }

private:
    std::unique_ptr<CameraProfileRecord> record_;
    std::shared_ptr<const platform::dng::DngCameraProfile> dcp_;
};
