#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

// Records of the lens-profile XML format (lens, camera, mount, one document) with the
// calibration tables of a lens, and the handle through which searches hand out a lens.
namespace XML {

enum LensType : qint32
{
    LensUnknown = 0,
    LensRectilinear = 1,
    LensFisheye = 2,
    LensPanoramic = 3,
    LensEquirectangular = 4,
    LensOrthographic = 5,
    LensStereographic = 6,
    LensEquisolid = 7,
    LensFisheyeThoby = 8,
};

enum CropMode : qint32
{
    NoCrop = 0,
    CropRectangle = 1,
    CropCircle = 2,
};

LensType lensTypeFromString(const QString& text);
QString lensTypeToString(LensType type);
CropMode cropModeFromString(const QString& text);
QString cropModeToString(CropMode mode);

// 0 in a field means "not given".
struct ValueRange
{
    double min = 0;
    double max = 0;
    double value = 0;
};

struct NoneDistortion
{};

struct Poly3Distortion
{
    double k1 = 0;
};

struct Poly5Distortion
{
    double k1 = 0;
    double k2 = 0;
};

struct PTLensDistortion
{
    double a = 0;
    double b = 0;
    double c = 0;
};

struct NoneTCA
{};

struct LinearTCA
{
    double kr = 1.0;
    double kb = 1.0;
};

struct Poly3TCA
{
    double br = 0;
    double cr = 0;
    double vr = 1.0;
    double bb = 0;
    double cb = 0;
    double vb = 1.0;
};

struct NoneVignetting
{};

struct PAVignetting
{
    double k1 = 0;
    double k2 = 0;
    double k3 = 0;
};

struct CropModel
{
    CropMode mode = NoCrop;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

// Ordered by focal, then aperture, then distance.
struct FocalApertureDistance
{
    double focal = 0;
    double aperture = 0;
    double distance = 0;
};
bool operator<(const FocalApertureDistance& a, const FocalApertureDistance& b);

struct DistortionModels
{
    QMap<double, NoneDistortion> noneDistortionForFocal;
    QMap<double, Poly3Distortion> poly3DistortionForFocal;
    QMap<double, Poly5Distortion> poly5DistortionForFocal;
    QMap<double, PTLensDistortion> ptlensDistortionForFocal;
};

struct TCAModels
{
    QMap<double, NoneTCA> noneTCAForFocal;
    QMap<double, LinearTCA> linearTCAForFocal;
    QMap<double, Poly3TCA> poly3TCAForFocal;
};

struct VignettingModels
{
    QMap<FocalApertureDistance, NoneVignetting> noneVignettingForFocalApertureDistance;
    QMap<FocalApertureDistance, PAVignetting> paVignettingForFocalApertureDistance;
};

struct Calibration
{
    DistortionModels distortionModels;
    TCAModels tcaModels;
    VignettingModels vignettingModels;
    QMap<double, CropModel> cropModels;
    QMap<double, double> realFocalForFocal;
};

struct Mount
{
    QString name;
    QHash<QString, QString> nameForLang;
    QStringList compats;
};

struct Camera
{
    QString maker;
    QHash<QString, QString> makerForLang;
    QString model;
    QHash<QString, QString> modelForLang;
    QString variant;
    QString mount;
    double cropFactor = 1.0;
};

struct Lens
{
    QString maker;
    QString model;
    QString cropFactorString;
    QHash<QString, QString> makerForLang;
    QHash<QString, QString> modelForLang;
    LensType type = LensUnknown;
    ValueRange focal;
    ValueRange aperture;
    QStringList mounts;
    double cropFactor = 0;
    QString aspectRatio;
    QPointF center;
    Calibration calibration;

    QString englishMaker() const;
    QString englishModel() const;
    // 0 when no ratio is known, also for texts whose ratio is not a finite positive number.
    qreal aspectRatioAsReal() const;
};

// What one profile document holds; it owns its records.
struct LensDatabase
{
    int version = 0;
    std::vector<std::unique_ptr<Mount>> mounts;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<Lens>> lensProfiles;
};

// The entry of the PA table at a focal length, aperture and distance; table must not be empty.
PAVignetting interpolatePAVignetting(QMap<FocalApertureDistance, PAVignetting> table, double focal, double aperture,
                                     double distance);

} // namespace XML

// Completes a lens's zero focal and aperture limits from its name (through the lens-name
// parser, unless the name is an adapter's) and from the keys of its calibration tables;
// a zero focal maximum then takes the minimum.
void guessLensParameters(const QString& name, const XML::Calibration& calibration, XML::Lens& lens);

// Model kinds that the calibration lookup hands to lens correction.
enum class LensProfileModel : int
{
    None = 0,
    DistortionPoly3 = 1,
    DistortionPoly5 = 2,
    DistortionPTLens = 4,
    TCALinear = 11,
    TCAPoly3 = 12,
    VignettingPA = 22,
    VignettingFromAperture = 23,
};

struct LensProfileModelParameters
{
    LensProfileModel model = LensProfileModel::None;
    QList<double> constants;
};

// One search result: a lens that nobody writes once it is shared, and the crop factor of
// the camera matched for the image (NaN when none). Handles are immutable, so they may be
// held on any thread and outlive the cache that made them.
class LensProfile
{
public:
    LensProfile(std::shared_ptr<const XML::Lens> lens, double cameraCropFactor);

    const XML::Lens* lens() const { return lens_.get(); }
    const std::shared_ptr<const XML::Lens>& sharedLens() const { return lens_; }
    double cameraCropFactor() const { return cameraCropFactor_; }
    // The same lens with another camera crop factor.
    LensProfile withCameraCropFactor(double cameraCropFactor) const;

    // Distortion, TCA and vignetting models of the lens at one focal length, aperture and
    // distance; a handle without a lens gives None for all three.
    void modelParameters(LensProfileModelParameters& distortion, LensProfileModelParameters& tca,
                         LensProfileModelParameters& vignetting, float focal, float aperture, float distance) const;

private:
    std::shared_ptr<const XML::Lens> lens_;
    double cameraCropFactor_;
};
