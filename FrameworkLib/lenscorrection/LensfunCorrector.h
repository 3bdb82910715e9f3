#pragma once

#include <array>
#include <vector>

#include "FrameworkLib/lenscorrection/LensResampleKernels.h"
#include "FrameworkLib/lensprofiles/LensProfile.h"
#include "kslib/KSRect.h"

class KSImageBuffer;
class MediaParams;

// Kinds the corrector adds to the profile's: the user's manual settings.
namespace LensCorrectionKind {
constexpr LensProfileModel DistortionManual = LensProfileModel(5); // barrel, midpoint, asymmetry
constexpr LensProfileModel TCAManual = LensProfileModel(13); // blue, red, corner blue, corner red
constexpr LensProfileModel VignettingManual = LensProfileModel(24); // corner, midpoint
} // namespace LensCorrectionKind

// Removes radial distortion, lateral chromatic aberration and vignetting of one image, from
// its lens profile's models or the manual 'LM' settings. Set up with setProfile or
// setWithoutProfile, configured from the edit parameters for the image's rectangle (on one
// thread, before any tile task exists), then only read: correct may run concurrently for
// disjoint destination tiles. The models are evaluated once per radius into look-up tables;
// a pixel costs one radius, a table lookup per channel, a bilinear sample and, with
// vignetting, a gain. Geometry is single precision.
class LensfunCorrector
{
public:
    struct RadialTable
    {
        float start = 0;
        float end = 1;
        float inverseRange = 1;
        std::vector<float> values;
        float lookup(float r) const;
    };

    LensfunCorrector();

    // profile null: no profile, the calibration values unknown and the shooting values 0.
    void setProfile(const LensProfile* profile, float focalLength, float aperture, float distance);
    // cropFactor NaN when the camera is not known.
    void setWithoutProfile(double cropFactor, float focalLength, float aperture, float distance);

    // Chooses the corrections from 'LCep', 'LCec', 'LCev' (1 profile, 3 manual, else off),
    // their amounts and the manual values, and builds the geometry and tables for imageRect.
    // Derives everything from the profile's models as set up, so calling it again with the
    // same values gives the same corrector.
    void configure(const MediaParams& params, const IntRect& imageRect);
    // The same with built-in manual coefficients for the corrections enabled by the setters
    // below; a self-check configuration that needs no parameters.
    void configureFixed(const IntRect& imageRect);
    void setDistortionEnabled(bool on) { distortionEnabled_ = on; }
    void setTcaEnabled(bool on) { tcaEnabled_ = on; }
    void setVignettingEnabled(bool on) { vignettingEnabled_ = on; }

    // Writes the corrected pixels of destination's rectangle (inside source's) from source.
    // Both hold the same sample size (1, 2 or 4 bytes); pixels of three interleaved colour
    // samples with or without opacity are resampled, any other layout is copied. False,
    // writing nothing, for unequal or unknown sample sizes.
    bool correct(const KSImageBuffer& source, KSImageBuffer& destination) const;
    // As correct, deciding from the models in effect rather than the enable switches (a copy
    // when there is neither distortion nor TCA, three positions per pixel with TCA), and never
    // applying vignetting.
    bool correctWithoutVignetting(const KSImageBuffer& source, KSImageBuffer& destination) const;

    // Small geometry helpers of the whole-image paths.
    void setHalfExtents(const IntRect& rect); // half width, half height; maxRadius the smaller
    void setRadialTableSizeFromDiagonal(const IntRect& rect);
    float manualVignettingAngle(float x) const; // acos((1 - x)^(1 / vignettingPower))
    static float apertureHalfAngle(float fNumber); // atan(1 / (2 N))
    // scale f(r) times the channel's TCA factor at r f(r) (green: 1).
    float channelScale(int channel, float scale, float r, float maxRadius) const;
    float halfWidth() const { return halfWidth_; }
    float halfHeight() const { return halfHeight_; }
    int radialTableSize() const { return radialTableSize_; }

    // Pieces of the evaluation, for the stage and for checks.
    float distortionFactor(float r) const;
    // Red and blue scales at the distortion-corrected radius rho.
    std::array<float, 2> tcaFactors(float rho, float maxRadius) const;
    // Source positions of destination pixels x0..x1-1 of row y: three per pixel (red, green,
    // blue) with TCA, else one.
    void fillRowMap(bool withTca, int x0, int x1, int y, std::vector<LensMapPoint>& map) const;
    void fillRowMapAndGains(bool withTca, int x0, int x1, int y, std::vector<LensMapPoint>& map, float maxRadius,
                            std::vector<float>& gains) const;
    // Relative illumination at the normalised radius r (never below minimumGain).
    float vignettingGain(float r, float maxRadius) const;

    bool hasProfile() const { return hasProfile_; }
    float focalLength() const { return focalLength_; }
    float aperture() const { return aperture_; }
    float distance() const { return distance_; }
    float cameraCropFactor() const { return cameraCropFactor_; }
    bool distortionEnabled() const { return distortionEnabled_; }
    bool tcaEnabled() const { return tcaEnabled_; }
    bool vignettingEnabled() const { return vignettingEnabled_; }
    const LensProfileModelParameters& distortion() const { return distortion_; }
    const LensProfileModelParameters& tca() const { return tca_; }
    const LensProfileModelParameters& vignetting() const { return vignetting_; }
    float autoScale() const { return autoScale_; }
    float normScale() const { return normScale_; }
    float normUnscale() const { return normUnscale_; }
    float centreX() const { return centreX_; }
    float centreY() const { return centreY_; }
    float maxRadius() const { return maxRadius_; }
    float vignettingPower() const { return vignettingPower_; }
    float minimumGain() const { return minimumGain_; }
    const std::array<RadialTable, 3>& radialTables() const { return radialTables_; }
    const std::vector<float>& vignettingTable() const { return vignettingTable_; }
    const IntRect& imageRect() const { return imageRect_; }

private:
    void configureGeometry(const IntRect& imageRect);
    void buildTables();
    float borderPointScale(int x, int y) const;
    float computeAutoScale(const IntRect& rect) const;
    void buildRadialTables();
    void buildVignettingTable();
    // One radius per pixel for its positions and, with gains, its vignetting gain.
    void fillRow(bool withTca, int x0, int x1, int y, std::vector<LensMapPoint>& map, float* gains,
                 float maxRadius) const;
    template <typename T> bool correctImage(const KSImageBuffer& source, KSImageBuffer& destination) const;
    template <typename T>
    bool correctImageWithoutVignetting(const KSImageBuffer& source, KSImageBuffer& destination) const;

    bool hasProfile_ = false;
    // The profile's models as handed over; configure never changes them.
    LensProfileModelParameters profileDistortion_, profileTca_, profileVignetting_;
    // The models in effect after configure.
    LensProfileModelParameters distortion_, tca_, vignetting_;
    float focalLength_ = 0, aperture_ = 0, distance_ = 0;
    float lensCentreX_ = 0, lensCentreY_ = 0;
    float calibrationCropFactor_;
    float calibrationAspectRatio_;
    float cameraCropFactor_;
    float normScale_, normUnscale_;
    float autoScale_ = 1.0f;
    float centreX_ = 0, centreY_ = 0;
    std::array<RadialTable, 3> radialTables_;
    IntRect imageRect_;
    int radialTableSize_ = 4096;
    float halfWidth_ = 0, halfHeight_ = 0;
    float maxRadius_ = 1.0f;
    std::vector<float> vignettingTable_;
    int vignettingTableSize_ = 4096;
    bool vignettingEnabled_ = false, tcaEnabled_ = false, distortionEnabled_ = false;
    float distortionAmount_ = 1.0f, tcaAmount_ = 1.0f, vignettingAmount_ = 1.0f;
    std::array<float, 2> manualVignettingScales_{{1.0f, 1.0f}};
    float vignettingExponentScale_ = 3.0f;
    float vignettingPower_ = 2.0f;
    float minimumGain_ = 0.025f;
    std::array<float, 4> manualTcaScales_{{0.004f, 0.004f, 0.004f, 0.004f}};
    std::array<float, 3> manualDistortionScales_{{0.1f, 0.1f, 0.1f}};
};
