#pragma once

#include <QString>

#include <memory>

struct CameraProfile;

// What the metadata reader asks of the image readers and the camera profiles, which live
// above this library; the raw library installs it through Service<MetadataReaderChecks>.
// Without one the reader trusts the file: no support check fails, raw files keep their Exif
// orientation and only the sidecar gives a white point.
class MetadataReaderChecks
{
public:
    virtual ~MetadataReaderChecks() = default;
    // The profile of a raw camera; null when there is none or it holds no data.
    virtual std::shared_ptr<const CameraProfile> findCameraProfile(const QString& make, const QString& model) = 0;
    // The checksum of the profile stores a "no profile" verdict was given against.
    virtual QString cameraProfilesChecksum() = 0;
    // The item validity a JPEG's header gives it: 0 when it decodes, else 2 (corrupt),
    // 6 (a colour model that is not supported) or 7 (too many pixels).
    virtual int jpegHeaderValidity(const QString& path) = 0;
    virtual bool readWhiteXY(const QString& path, double& x, double& y) = 0;
    // The raw decoder's orientation of a raw file; 0 when it cannot open it.
    virtual int rawFileOrientation(const QString& path) = 0;
};
