#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QList>
#include <QString>

#include "FrameworkLib/lenscorrection/LensResampleKernels.h"
#include "kslib/KSRect.h"

class KSImageBuffer;
class LensfunCorrector;
class LensProfile;

// The camera-model calibration that raw files carry, copied whole between records and
// raw-development settings: 42 32-bit fields.
struct LensCameraModel
{
    float calibrationFocal = 0;
    float reserved = 0;
    int32_t calibrationWidth = 0;
    int32_t calibrationHeight = 0;
    float focalX = 0; // fractions of the larger calibration side
    float focalY = 0;
    float centreX = 0;
    float centreY = 0;
    std::array<float, 4> k{{0, 0, 0, 0}};
    float p1 = 0;
    float p2 = 0;
    float modelScale = 0;
    int32_t modelKind = 0; // 1 rectilinear, 2 fisheye
    std::array<uint32_t, 26> further{};

    LensCameraModel();
};

// A radial polynomial in the kinds of LensProfileModel (1 poly3, 2 poly5, 4 ptlens) or 3,
// a per-axis tangent mapping.
struct LensPolynomialModel
{
    float focalLength = 0;
    float cropFactor = 0;
    float c1 = 0, c2 = 0, c3 = 0;
    int kind = 0;
};

// The set-up record of one lens correction. Profile and crop-factor records carry a
// LensfunCorrector, which does all pixel work in the lens-correction pipeline; raw
// development's records (camera model, polynomial, fitted points) carry their own
// geometry below. A record is not thread-safe: inputRectFor and resample write its
// geometry; copies share the corrector.
class LensCorrection
{
public:
    LensCorrection();
    static std::shared_ptr<LensCorrection> fromProfile(const LensProfile& profile, float focalLength,
                                                       float aperture = 0, float distance = 0);
    static std::shared_ptr<LensCorrection> fromCropFactor(double cropFactor, float focalLength, float aperture,
                                                          float distance);
    static std::shared_ptr<LensCorrection> fromPolynomial(const LensPolynomialModel& model);
    static std::shared_ptr<LensCorrection> fromCameraModel(const LensCameraModel& model);
    // A record that maps through a ready radius table (source radius / destination radius).
    static std::shared_ptr<LensCorrection> fromRadiusTable(const std::vector<float>& table);

    const LensProfile* profile() const { return profile_.get(); }

    // Centre and focal scale for a w x h image in polynomial and table modes.
    void setCentreForSize(int w, int h);
    // Fits a ptlens polynomial to matched points (pixels) around the current centre: a 3 x 3
    // least-squares solve with partial pivoting. False, the record unchanged, with fewer than
    // three usable pairs or singular data; pairs whose undistorted radius is (almost) 0 are
    // skipped.
    bool fitPTLens(const std::vector<LensMapPoint>& distorted, const std::vector<LensMapPoint>& undistorted);
    // The source rect that destinationRect of an image of imageRect reads; all zeros when
    // every source lies outside.
    IntRect inputRectFor(const IntRect& imageRect, const IntRect& destinationRect);
    // Bilinear resampling of source into destination (8- or 16-bit, same sample size) for an
    // image of imageRect; false, writing nothing, for other sample sizes.
    bool resample(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& imageRect);

    // The geometry resample sets up, on its own: maxRadius for a w x h image, then the table.
    float computeMaxRadius(int w, int h);
    void buildRadiusTableFor(int w, int h);

    // The camera model's inverse at 65,536 normalised radii up to maxRadius, found by the secant
    // method (at most 30 steps, tolerance 1e-10), and its interpolating lookup: the undistorted
    // radius whose distortion is r. Nothing switches the resampler onto it.
    void buildInverseRadiusTable();
    float inverseRadius(float r) const;
    // The camera model's normalised radius without its model scale.
    float cameraModelRadius(float rho) const;
    // The smallest radius, in steps of step up to limit, at which the camera model reaches value;
    // limit when it never does.
    float searchCameraModelRadius(float value, float step, float limit) const;
    // max(1, x / 1.5) of the calibration's second float (the crop factor).
    float cropScale() const;

    // Evaluation pieces.
    float distortedRadius(float r) const;
    float computeAutoScale(int w, int h) const;
    void mapRow(int y, int firstX, int lastX, std::vector<LensMapPoint>& map) const;

    LensCameraModel cameraModel;
    LensPolynomialModel polynomialModel;
    bool polynomialMode = false;
    bool radiusTableReady = false;
    bool fixedScale = false;
    float fx = 0, fy = 0, cx = 0, cy = 0;
    float outputScale = 1.0f;
    float maxRadius = 0;
    std::vector<float> radiusTable;
    std::vector<float> inverseRadiusTable;
    std::shared_ptr<LensfunCorrector> corrector;

private:
    void setUpGeometry(int w, int h);
    void buildRadiusTable();

    std::shared_ptr<const LensProfile> profile_;
};

// Linear interpolation by focal length of two calibrations (focal x to model scale; the rest
// from a) and of two polynomial records of one kind; an exactly matching focal length returns
// its record.
LensCameraModel interpolateCameraModels(const LensCameraModel& a, const LensCameraModel& b, float focal);
LensPolynomialModel interpolatePolynomialModels(const LensPolynomialModel& a, const LensPolynomialModel& b,
                                                float focal);

// What the raw-development lens information call reports; it reads no table.
struct LensInfo
{
    QString message;
    QString lensName;
    float focalLength = 0;
    int last = 0;
};
void GetLensInfo(const QString& lensName, LensInfo& info, float focalLength);

// Resamples source into destination through correction (see LensCorrection::resample).
bool correctWithLensCorrection(LensCorrection& correction, const KSImageBuffer& source, KSImageBuffer& destination,
                               const IntRect& imageRect);

// What the set-up needs of the lens-profile databases; the application hands its manager
// in, tests a fake.
class LensProfileLookup
{
public:
    virtual ~LensProfileLookup() = default;
    virtual void profilesForSelection(const QString& selection, QList<LensProfile>& out) = 0;
    virtual void findProfiles(const QString& maker, const QString& model, const QString& variant, const QString& lens,
                              QList<LensProfile>& out)
        = 0;
    virtual void findCameraProfiles(const QString& maker, const QString& model, QList<LensProfile>& out) = 0;
    // NaN when the camera is not known.
    virtual double cameraCropFactor(const QString& maker, const QString& model) = 0;
};

// The profiles for an image: the selected profile's (with the camera's crop factor), else
// the lens's on the camera, else the camera's. Without a lookup, out is left untouched.
void findLensProfiles(LensProfileLookup* lookup, const QString& maker, const QString& model, const QString& lens,
                      const QString& selectedProfile, QList<LensProfile>& out);
// A record with a corrector from the best profile or, without one, from the camera's crop
// factor (NaN without a lookup). A distance not above 0, NaN included, becomes 3.
std::shared_ptr<LensCorrection> makeLensCorrection(LensProfileLookup* lookup, const QString& maker,
                                                   const QString& model, const QString& lens,
                                                   const QString& selectedProfile, float focalLength, float aperture,
                                                   float distance);
