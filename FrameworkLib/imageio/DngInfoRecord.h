#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QMap>
#include <QString>
#include <QVariant>

namespace platform {
namespace dng {
class DngCameraProfile;
class DngNegative;
} // namespace dng
} // namespace platform

// What the raw decoder reported for a file.
struct LibRawInfoProxy
{
    float isoSpeed = 0.0f;
    float exposureShift = -999.0f; // -999: not reported
    bool invertAnalogBalance = false;
    float cameraMultipliers[4] = {};
    float preMultipliers[4] = {};
};

// Exposure and shadows of the default rendering of a DNG negative.
struct DNGSDKInfoProxy
{
    double exposure = 0.0;
    double shadows = 0.0;
};

// The develop information of one decoded raw or DNG image, carried as bytes in the image's
// pixel organisation and rebuilt from them by whoever needs a value. The bytes live in
// memory only, but they come back from cached images, so reading them checks every count
// and length and refuses a damaged record.
class DngInfoRecord
{
public:
    DngInfoRecord() = default;

    void setBaselineBlack(double v) { setDoubleValue(QStringLiteral("BBlk"), v); }
    void setBaselineExposure(double v) { setDoubleValue(QStringLiteral("BExp"), v); }
    void setNeutralTemperature(double v) { setDoubleValue(QStringLiteral("NTmp"), v); }
    void setNeutralTint(double v) { setDoubleValue(QStringLiteral("NTnt"), v); }
    void setNeutralExposure(double v) { setDoubleValue(QStringLiteral("NExp"), v); }
    void setNeutralContrast(double v) { setDoubleValue(QStringLiteral("NCnt"), v); }
    void setNeutralSaturation(double v) { setDoubleValue(QStringLiteral("NSat"), v); }
    void setIso(int iso);
    void setWhiteXY(double x, double y);
    void setNegativeInfo(const platform::dng::DngNegative& negative);
    void setCameraProfile(const platform::dng::DngCameraProfile& profile);
    void setDoubleValue(const QString& name, double v);

    double baselineBlack() const { return doubleValue(QStringLiteral("BBlk")); }
    double baselineExposure() const { return doubleValue(QStringLiteral("BExp")); }
    double neutralTemperature() const { return doubleValue(QStringLiteral("NTmp")); }
    double neutralTint() const { return doubleValue(QStringLiteral("NTnt")); }
    double neutralExposure() const { return doubleValue(QStringLiteral("NExp")); }
    double neutralContrast() const { return doubleValue(QStringLiteral("NCnt")); }
    double neutralSaturation() const { return doubleValue(QStringLiteral("NSat")); }
    int iso() const { return intValue(QStringLiteral("ISO")); }
    double doubleValue(const QString& name) const;
    int intValue(const QString& name) const;
    // (0.3324, 0.3474) when the record has no white point.
    std::pair<double, double> whiteXY() const;

    // Sets the stored colour data on the negative through its setters (which round); leaves
    // it untouched when the record has none.
    void negativeInfo(platform::dng::DngNegative& negative) const;
    // Replaces the target by a fresh profile, then sets the stored content on it.
    void cameraProfile(platform::dng::DngCameraProfile& profile) const;

    const std::shared_ptr<LibRawInfoProxy>& libRawInfo() const { return libRawInfo_; }
    void setLibRawInfo(std::shared_ptr<LibRawInfoProxy> p) { libRawInfo_ = std::move(p); }
    const std::shared_ptr<DNGSDKInfoProxy>& renderDefaults() const { return renderDefaults_; }
    void setRenderDefaults(std::shared_ptr<DNGSDKInfoProxy> p) { renderDefaults_ = std::move(p); }
    const QMap<QString, QVariant>& values() const { return values_; }

    void toBytes(std::vector<unsigned char>& bytes) const;
    // Empty bytes empty the named values and keep the rest. A damaged or truncated record is
    // refused: false, and the record is left empty (no named values, no capture information,
    // no render defaults).
    bool fromBytes(const std::vector<unsigned char>& bytes);

    // Fills the record from a negative as the default rendering sees it: colour data, default
    // profile, as-shot white, baseline black and exposure, ISO. Throws int 0 when the record
    // holds no render defaults; colour errors of the DNG layer pass through.
    void fillFromNegative(const platform::dng::DngNegative& negative);

private:
    std::shared_ptr<LibRawInfoProxy> libRawInfo_;
    std::shared_ptr<DNGSDKInfoProxy> renderDefaults_;
    QMap<QString, QVariant> values_;
};
