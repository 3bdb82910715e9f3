#pragma once

#include "platform/dng/DngChromaticity.h"
#include "platform/dng/DngMatrix.h"

namespace platform {
namespace dng {

class DngCameraProfile;
class DngNegative;

// The Bradford adaptation that takes XYZ relative to white w1 to XYZ relative to w2.
DngMatrix mapWhiteMatrix(const DngXY& w1, const DngXY& w2);

// The colour conversion of one camera at one white balance: the profile's matrices,
// interpolated between its two calibration illuminants by inverse temperature, combined with
// the negative's analog balance and (when the signatures match) its camera calibrations.
class DngColorConversion
{
public:
    // A negative of more than one channel needs a profile valid for its channel count,
    // otherwise this is a bad-format error. A profile without a usable second illuminant
    // (no ColorMatrix2, an unknown temperature, or two equal ones) is used as a
    // single-illuminant profile. Camera calibrations whose signature does not equal the
    // profile's are ignored (identity), as the calibration was measured for another profile.
    DngColorConversion(const DngNegative& negative, const DngCameraProfile* profile);

    int channels() const { return channels_; }

    // Sets the white balance; computes the camera white, PCS-to-camera and camera-to-PCS.
    void setWhiteXY(const DngXY& xy);
    const DngXY& whiteXY() const { return whiteXY_; }
    // The camera's response to the white, largest entry 1, each entry at least 0.001.
    const DngVector& cameraWhite() const { return cameraWhite_; }
    // Camera channels to PCS XYZ (3 x n), and its converse (n x 3; empty for one channel).
    const DngMatrix& cameraToPCS() const { return cameraToPCS_; }
    const DngMatrix& pcsToCamera() const { return pcsToCamera_; }

    // The white whose camera white is the neutral, by fixed-point iteration (at most 30
    // passes; an iteration that does not settle ends with the mean of its last two
    // estimates). A neutral with a zero, negative or non-finite entry, or of another size
    // than the channel count, is a bad-format error.
    DngXY neutralToXY(const DngVector& neutral) const;

private:
    struct Matrices
    {
        DngMatrix colorMatrix;
        DngMatrix forwardMatrix;
        DngMatrix reductionMatrix;
        DngMatrix calibration;
    };
    Matrices matricesForWhite(const DngXY& xy) const;

    int channels_ = 0;
    double temperature1_ = 0.0;
    double temperature2_ = 0.0;
    DngMatrix analogBalance_;
    DngMatrix colorMatrix1_, colorMatrix2_;
    DngMatrix forwardMatrix1_, forwardMatrix2_;
    DngMatrix reductionMatrix1_, reductionMatrix2_;
    DngMatrix calibration1_, calibration2_;

    DngXY whiteXY_;
    DngVector cameraWhite_;
    DngMatrix cameraToPCS_;
    DngMatrix pcsToCamera_;
};

} // namespace dng
} // namespace platform
