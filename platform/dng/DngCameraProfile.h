#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dng/DngChromaticity.h"
#include "platform/dng/DngHueSatMap.h"
#include "platform/dng/DngMatrix.h"

namespace platform {
namespace dng {

// One point of a profile's tone curve.
struct DngCurvePoint
{
    double x = 0.0;
    double y = 0.0;
    bool operator==(const DngCurvePoint& o) const { return x == o.x && y == o.y; }
};

// The colour content of a camera profile: matrices for up to two calibration illuminants
// (XYZ to camera, camera to PCS, and the reduction for cameras with more than three
// channels), hue/saturation maps, a look table and a tone curve. The setters round the way
// profiles are stored, so a profile read back compares equal to the one written.
//
// Newer files may describe a third illuminant; the model here is the two-illuminant one, and
// whoever reads such a file keeps the first two sets and ignores the third.
class DngCameraProfile
{
public:
    DngCameraProfile() = default;

    const std::string& name() const { return name_; }
    void setName(const std::string& s) { name_ = s; }
    const std::string& uniqueCameraModelRestriction() const { return restriction_; }
    void setUniqueCameraModelRestriction(const std::string& s) { restriction_ = s; }
    const std::string& calibrationSignature() const { return calibrationSignature_; }
    void setCalibrationSignature(const std::string& s) { calibrationSignature_ = s; }
    const std::string& copyright() const { return copyright_; }
    void setCopyright(const std::string& s) { copyright_ = s; }
    // 0 allow copying, 1 embed if used, 2 never embed, 3 no restrictions.
    uint32_t embedPolicy() const { return embedPolicy_; }
    void setEmbedPolicy(uint32_t p) { embedPolicy_ = p; }

    uint32_t calibrationIlluminant1() const { return illuminant1_; }
    uint32_t calibrationIlluminant2() const { return illuminant2_; }
    void setCalibrationIlluminant1(uint32_t code) { illuminant1_ = code; }
    void setCalibrationIlluminant2(uint32_t code) { illuminant2_ = code; }

    // XYZ to camera (n x 3). A matrix whose response to the PCS white peaks outside 0.99..1.01
    // is scaled to peak at 1; every entry is then rounded to 1/10000.
    const DngMatrix& colorMatrix1() const { return colorMatrix1_; }
    const DngMatrix& colorMatrix2() const { return colorMatrix2_; }
    void setColorMatrix1(const DngMatrix& m);
    void setColorMatrix2(const DngMatrix& m);
    // Camera to PCS (3 x n) and the reduction matrices (3 x n), rounded to 1/10000.
    const DngMatrix& forwardMatrix1() const { return forwardMatrix1_; }
    const DngMatrix& forwardMatrix2() const { return forwardMatrix2_; }
    const DngMatrix& reductionMatrix1() const { return reductionMatrix1_; }
    const DngMatrix& reductionMatrix2() const { return reductionMatrix2_; }
    void setForwardMatrix1(const DngMatrix& m);
    void setForwardMatrix2(const DngMatrix& m);
    void setReductionMatrix1(const DngMatrix& m);
    void setReductionMatrix2(const DngMatrix& m);

    // CM2 has three columns and as many rows as CM1.
    bool hasColorMatrix2() const;

    const DngHueSatMap& hueSatMap1() const { return hueSatMap1_; }
    const DngHueSatMap& hueSatMap2() const { return hueSatMap2_; }
    void setHueSatMap1(const DngHueSatMap& m) { hueSatMap1_ = m; }
    void setHueSatMap2(const DngHueSatMap& m) { hueSatMap2_ = m; }
    // 0 linear, 1 sRGB.
    uint32_t hueSatMapEncoding() const { return hueSatMapEncoding_; }
    void setHueSatMapEncoding(uint32_t e) { hueSatMapEncoding_ = e; }
    // The hue/saturation map for a white: map 1 and map 2 mixed by inverse temperature
    // between the two calibration illuminants, a copy of map 1 when there is no usable second
    // map (none, or of other divisions) or illuminant, an invalid (empty) map when map 1 is invalid. A white with no
    // temperature (not finite) is a program error.
    DngHueSatMap hueSatMapForWhite(const DngXY& white) const;

    const DngHueSatMap& lookTable() const { return lookTable_; }
    void setLookTable(const DngHueSatMap& m) { lookTable_ = m; }
    uint32_t lookTableEncoding() const { return lookTableEncoding_; }
    void setLookTableEncoding(uint32_t e) { lookTableEncoding_ = e; }

    const std::vector<DngCurvePoint>& toneCurve() const { return toneCurve_; }
    void setToneCurve(const std::vector<DngCurvePoint>& points) { toneCurve_ = points; }
    // At least two points, every coordinate in [0, 1], x strictly increasing.
    bool isToneCurveValid() const;

    double baselineExposureOffset() const { return baselineExposureOffset_; }
    void setBaselineExposureOffset(double v) { baselineExposureOffset_ = v; }
    // 0 automatic, 1 none.
    uint32_t defaultBlackRender() const { return defaultBlackRender_; }
    void setDefaultBlackRender(uint32_t v) { defaultBlackRender_ = v; }

    // Whether the profile can describe a camera of n colour channels: matrix shapes fit,
    // forward matrices map the camera's white to the PCS white within 0.01, and the colour
    // matrices can be inverted. One channel is always valid.
    bool isValidForChannels(int n) const;

private:
    std::string name_;
    std::string restriction_;
    std::string calibrationSignature_;
    std::string copyright_;
    uint32_t embedPolicy_ = 0;
    uint32_t illuminant1_ = 0;
    uint32_t illuminant2_ = 0;
    DngMatrix colorMatrix1_;
    DngMatrix colorMatrix2_;
    DngMatrix forwardMatrix1_;
    DngMatrix forwardMatrix2_;
    DngMatrix reductionMatrix1_;
    DngMatrix reductionMatrix2_;
    DngHueSatMap hueSatMap1_;
    DngHueSatMap hueSatMap2_;
    uint32_t hueSatMapEncoding_ = 0;
    DngHueSatMap lookTable_;
    uint32_t lookTableEncoding_ = 0;
    std::vector<DngCurvePoint> toneCurve_;
    double baselineExposureOffset_ = 0.0;
    uint32_t defaultBlackRender_ = 0;
};

} // namespace dng
} // namespace platform
