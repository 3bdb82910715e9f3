#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dng/DngChromaticity.h"
#include "platform/dng/DngMatrix.h"

namespace platform {
namespace dng {

class DngCameraProfile;

// The colour description of a raw image: channel count, colorimetric reference, camera
// calibrations with their signature, analog balance, the as-shot white, the exposure facts
// of the default rendering, and the camera profiles that came with the image.
class DngNegative
{
public:
    DngNegative() = default;

    // 1 to 4 colour channels; 0 until set. Other counts are a program error.
    uint32_t colorChannels() const { return colorChannels_; }
    void setColorChannels(uint32_t n);

    // 0 scene-referred; other values mean output-referred data.
    uint32_t colorimetricReference() const { return colorimetricReference_; }
    void setColorimetricReference(uint32_t r) { colorimetricReference_ = r; }

    // Camera calibrations, rounded to 1/10000; they apply only with a profile whose
    // calibration signature equals this signature.
    const DngMatrix& cameraCalibration1() const { return cameraCalibration1_; }
    const DngMatrix& cameraCalibration2() const { return cameraCalibration2_; }
    void setCameraCalibration1(const DngMatrix& m);
    void setCameraCalibration2(const DngMatrix& m);
    const std::string& cameraCalibrationSignature() const { return calibrationSignature_; }
    void setCameraCalibrationSignature(const std::string& s) { calibrationSignature_ = s; }

    // Scaled so that its smallest entry is 1 and rounded to 1/1000000; cleared when the
    // smallest entry is not positive.
    const DngVector& analogBalance() const { return analogBalance_; }
    void setAnalogBalance(const DngVector& v);
    // The analog balance of channel i; 1 for channels it does not cover.
    double analogBalance(int i) const;

    // The as-shot white, either as a camera neutral or as a chromaticity.
    const DngVector& asShotNeutral() const { return asShotNeutral_; }
    void setAsShotNeutral(const DngVector& v) { asShotNeutral_ = v; }
    bool hasAsShotNeutral() const { return !asShotNeutral_.isEmpty(); }
    const DngXY& asShotWhiteXY() const { return asShotWhiteXY_; }
    void setAsShotWhiteXY(const DngXY& xy) { asShotWhiteXY_ = xy; }

    double baselineExposure() const { return baselineExposure_; }
    void setBaselineExposure(double v) { baselineExposure_ = v; }
    double shadowScale() const { return shadowScale_; }
    void setShadowScale(double v) { shadowScale_ = v; }
    // The gain of the third opcode stage (1 when none is applied).
    double stage3Gain() const { return stage3Gain_; }
    void setStage3Gain(double v) { stage3Gain_ = v; }

    // The first ISO speed rating of the image's Exif data; 0 without Exif data.
    uint32_t isoSpeedRating() const { return isoSpeedRating_; }
    void setIsoSpeedRating(uint32_t v) { isoSpeedRating_ = v; }

    // The embedded camera profiles; the first is the default.
    void addProfile(std::shared_ptr<const DngCameraProfile> profile);
    size_t profileCount() const { return profiles_.size(); }
    const DngCameraProfile* profile(size_t i) const { return profiles_.at(i).get(); }
    // The profile of that name, falling back to the first; null when there is none.
    const DngCameraProfile* profileByName(const std::string& name) const;
    // The total baseline exposure for a profile: the negative's plus the profile's offset.
    double totalBaselineExposure(const DngCameraProfile* profile) const;

private:
    uint32_t colorChannels_ = 0;
    uint32_t colorimetricReference_ = 0;
    DngMatrix cameraCalibration1_;
    DngMatrix cameraCalibration2_;
    std::string calibrationSignature_;
    DngVector analogBalance_;
    DngVector asShotNeutral_;
    DngXY asShotWhiteXY_;
    double baselineExposure_ = 0.0;
    double shadowScale_ = 1.0;
    double stage3Gain_ = 1.0;
    uint32_t isoSpeedRating_ = 0;
    std::vector<std::shared_ptr<const DngCameraProfile>> profiles_;
};

// The exposure and shadows a default rendering of a negative starts from: no exposure
// change, and shadows of 5 (a black point of 5/1000 of white), or 0 when the default
// profile asks for no black rendering (DefaultBlackRender 1).
struct DngRenderDefaults
{
    double exposure = 0.0;
    double shadows = 5.0;
};
DngRenderDefaults dngRenderDefaults(const DngNegative& negative);

} // namespace dng
} // namespace platform
