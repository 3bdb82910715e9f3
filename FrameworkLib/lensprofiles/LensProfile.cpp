#include "FrameworkLib/lensprofiles/LensProfile.h"

#include <algorithm>
#include <limits>

#include "FrameworkLib/lensprofiles/LensNameParser.h"

#include <cmath>
#include <utility>

namespace XML {

namespace {

// Index = enumerator value; 0 has no text of its own.
const QString* lensTypeTexts()
{
    static const QString texts[] = {
        QString(),
        QStringLiteral("rectilinear"),
        QStringLiteral("fisheye"),
        QStringLiteral("panoramic"),
        QStringLiteral("equirectangular"),
        QStringLiteral("orthographic"),
        QStringLiteral("stereographic"),
        QStringLiteral("equisolid"),
        QStringLiteral("fisheye_thoby"),
    };
    return texts;
}
constexpr int lensTypeCount = 9;

const QString* cropModeTexts()
{
    static const QString texts[] = {
        QStringLiteral("no_crop"),
        QStringLiteral("crop_rectangle"),
        QStringLiteral("crop_circle"),
    };
    return texts;
}
constexpr int cropModeCount = 3;

} // namespace

LensType lensTypeFromString(const QString& text)
{
    const QString* texts = lensTypeTexts();
    for (int i = 1; i < lensTypeCount; ++i) {
        if (text == texts[i])
            return LensType(i);
    }
    return LensRectilinear;
}

QString lensTypeToString(LensType type)
{
    const int i = int(type);
    return lensTypeTexts()[i >= 1 && i < lensTypeCount ? i : int(LensRectilinear)];
}

CropMode cropModeFromString(const QString& text)
{
    const QString* texts = cropModeTexts();
    for (int i = 0; i < cropModeCount; ++i) {
        if (text == texts[i])
            return CropMode(i);
    }
    return NoCrop;
}

QString cropModeToString(CropMode mode)
{
    const int i = int(mode);
    return cropModeTexts()[i >= 0 && i < cropModeCount ? i : int(NoCrop)];
}

bool operator<(const FocalApertureDistance& a, const FocalApertureDistance& b)
{
    if (a.focal != b.focal)
        return a.focal < b.focal;
    if (a.aperture != b.aperture)
        return a.aperture < b.aperture;
    return a.distance < b.distance;
}

QString Lens::englishMaker() const
{
    const auto it = makerForLang.constFind(QStringLiteral("en"));
    return it != makerForLang.constEnd() ? it.value() : maker;
}

QString Lens::englishModel() const
{
    const auto it = modelForLang.constFind(QStringLiteral("en"));
    if (it == modelForLang.constEnd())
        return model;
    // Built-in lenses of fixed-lens cameras are named "fixed lens" in English; the plain
    // model names the camera instead.
    return it.value().contains(QLatin1String("fixed lens")) ? model : it.value();
}

qreal Lens::aspectRatioAsReal() const
{
    double ratio = 0;
    if (!aspectRatio.contains(QLatin1Char(':'))) {
        ratio = aspectRatio.toDouble();
    } else {
        const QStringList parts = aspectRatio.split(QLatin1Char(':'));
        ratio = double(parts.at(0).toInt()) / double(parts.at(1).toInt());
    }
    // "4:0", "0:0" and negative texts give no usable ratio: report it as unknown.
    return std::isfinite(ratio) && ratio > 0 ? ratio : 0;
}

namespace {

using PATable = QMap<FocalApertureDistance, PAVignetting>;
using PAIt = PATable::const_iterator;
using Component = double (*)(const FocalApertureDistance&);

// Consecutive entries of the table in key order, [begin, end), never empty. Within a run
// the component looked at next is ascending, so equal values sit together.
struct Run
{
    PAIt begin, end;
};

double focalOf(const FocalApertureDistance& k)
{
    return k.focal;
}
double apertureOf(const FocalApertureDistance& k)
{
    return k.aperture;
}
double distanceOf(const FocalApertureDistance& k)
{
    return k.distance;
}

// The entries of run whose component equals value; the run's first entry when none does
// (only for keys that do not compare), so that no later step meets an empty run.
Run entriesWith(const Run& run, Component component, double value)
{
    PAIt first = run.begin;
    while (first != run.end && !(component(first.key()) == value))
        ++first;
    if (first == run.end)
        return {run.begin, std::next(run.begin)};
    PAIt last = std::next(first);
    while (last != run.end && component(last.key()) == value)
        ++last;
    return {first, last};
}

// The runs of the largest component value at or below q and of the smallest at or above
// it, q first clamped into the run's range (a NaN query counts as the run's first value).
// Both come from the run itself, so neither is ever empty.
std::pair<Run, Run> neighbours(const Run& run, Component component, double q)
{
    const double first = component(run.begin.key());
    const double last = component(std::prev(run.end).key());
    double clamped = q;
    if (!(clamped >= first))
        clamped = first;
    if (clamped > last)
        clamped = last;
    double lower = first, upper = last;
    bool haveLower = false, haveUpper = false;
    for (PAIt it = run.begin; it != run.end; ++it) {
        const double v = component(it.key());
        if (v <= clamped && (!haveLower || v > lower)) {
            lower = v;
            haveLower = true;
        }
        if (v >= clamped && (!haveUpper || v < upper)) {
            upper = v;
            haveUpper = true;
        }
    }
    return {entriesWith(run, component, lower), entriesWith(run, component, upper)};
}

PAVignetting blend(const PAVignetting& lo, const PAVignetting& hi, double w)
{
    // A weight that is not a number (a zero or negative calibrated distance) takes lo.
    if (!std::isfinite(w))
        return lo;
    return {(1 - w) * lo.k1 + w * hi.k1, (1 - w) * lo.k2 + w * hi.k2, (1 - w) * lo.k3 + w * hi.k3};
}

PAVignetting forDistance(const Run& run, double distance)
{
    const auto near = neighbours(run, distanceOf, distance);
    const PAIt lo = near.first.begin, hi = near.second.begin;
    const double invLo = 1 / lo.key().distance, invHi = 1 / hi.key().distance;
    if (invLo == invHi)
        return lo.value();
    return blend(lo.value(), hi.value(), (1 / distance - invLo) / (invHi - invLo));
}

PAVignetting forAperture(const Run& run, double aperture, double distance)
{
    const auto near = neighbours(run, apertureOf, aperture);
    const PAVignetting lo = forDistance(near.first, distance);
    const double loAperture = near.first.begin.key().aperture;
    const double hiAperture = near.second.begin.key().aperture;
    if (loAperture == hiAperture)
        return lo;
    const PAVignetting hi = forDistance(near.second, distance);
    return blend(lo, hi, (aperture - loAperture) / (hiAperture - loAperture));
}

// Values of a focal-keyed table at q: the end entries outside the table, else linear
// between the neighbours with the weight rounded to single precision.
template <typename T, typename Lerp> T interpolateForFocal(const QMap<double, T>& table, double q, Lerp lerp)
{
    if (std::isnan(q))
        return table.first();
    const auto hi = table.lowerBound(q);
    if (hi == table.constBegin())
        return hi.value();
    if (hi == table.constEnd())
        return table.last();
    const auto lo = std::prev(hi);
    const double t = double(float((q - lo.key()) / (hi.key() - lo.key())));
    return lerp(lo.value(), hi.value(), t);
}

double lerp1(double lo, double hi, double t)
{
    return t * (hi - lo) + lo;
}

} // namespace

PAVignetting interpolatePAVignetting(QMap<FocalApertureDistance, PAVignetting> table, double focal, double aperture,
                                     double distance)
{
    if (table.isEmpty())
        return {};
    const Run all{table.constBegin(), table.constEnd()};
    const auto near = neighbours(all, focalOf, focal);
    const PAVignetting lo = forAperture(near.first, aperture, distance);
    const double loFocal = near.first.begin.key().focal;
    const double hiFocal = near.second.begin.key().focal;
    if (loFocal == hiFocal)
        return lo;
    const PAVignetting hi = forAperture(near.second, aperture, distance);
    return blend(lo, hi, (focal - loFocal) / (hiFocal - loFocal));
}

} // namespace XML

LensProfile::LensProfile(std::shared_ptr<const XML::Lens> lens, double cameraCropFactor)
    : lens_(std::move(lens)), cameraCropFactor_(cameraCropFactor)
{}

LensProfile LensProfile::withCameraCropFactor(double cameraCropFactor) const
{
    return LensProfile(lens_, cameraCropFactor);
}

void LensProfile::modelParameters(LensProfileModelParameters& distortion, LensProfileModelParameters& tca,
                                  LensProfileModelParameters& vignetting, float focal, float aperture,
                                  float distance) const
{
    distortion = {};
    tca = {};
    vignetting = {};
    if (!lens_)
        return;
    const XML::Calibration& c = lens_->calibration;
    const double q = double(focal);

    const XML::DistortionModels& d = c.distortionModels;
    if (!d.noneDistortionForFocal.isEmpty()) {
        // Measured as free of distortion: nothing to correct.
    } else if (!d.ptlensDistortionForFocal.isEmpty()) {
        const auto v = XML::interpolateForFocal(
            d.ptlensDistortionForFocal, q,
            [](const XML::PTLensDistortion& lo, const XML::PTLensDistortion& hi, double t) {
                return XML::PTLensDistortion{XML::lerp1(lo.a, hi.a, t), XML::lerp1(lo.b, hi.b, t),
                                             XML::lerp1(lo.c, hi.c, t)};
            });
        distortion = {LensProfileModel::DistortionPTLens, {v.a, v.b, v.c}};
    } else if (!d.poly5DistortionForFocal.isEmpty()) {
        const auto v = XML::interpolateForFocal(
            d.poly5DistortionForFocal, q, [](const XML::Poly5Distortion& lo, const XML::Poly5Distortion& hi, double t) {
                return XML::Poly5Distortion{XML::lerp1(lo.k1, hi.k1, t), XML::lerp1(lo.k2, hi.k2, t)};
            });
        distortion = {LensProfileModel::DistortionPoly5, {v.k1, v.k2}};
    } else if (!d.poly3DistortionForFocal.isEmpty()) {
        const auto v = XML::interpolateForFocal(
            d.poly3DistortionForFocal, q, [](const XML::Poly3Distortion& lo, const XML::Poly3Distortion& hi, double t) {
                return XML::Poly3Distortion{XML::lerp1(lo.k1, hi.k1, t)};
            });
        distortion = {LensProfileModel::DistortionPoly3, {v.k1}};
    }

    const XML::TCAModels& t = c.tcaModels;
    if (!t.noneTCAForFocal.isEmpty()) {
        // Measured as free of TCA.
    } else if (!t.linearTCAForFocal.isEmpty()) {
        const auto v = XML::interpolateForFocal(
            t.linearTCAForFocal, q, [](const XML::LinearTCA& lo, const XML::LinearTCA& hi, double w) {
                return XML::LinearTCA{XML::lerp1(lo.kr, hi.kr, w), XML::lerp1(lo.kb, hi.kb, w)};
            });
        tca = {LensProfileModel::TCALinear, {v.kr, v.kb}};
    } else if (!t.poly3TCAForFocal.isEmpty()) {
        const auto v = XML::interpolateForFocal(
            t.poly3TCAForFocal, q, [](const XML::Poly3TCA& lo, const XML::Poly3TCA& hi, double w) {
                return XML::Poly3TCA{XML::lerp1(lo.br, hi.br, w), XML::lerp1(lo.cr, hi.cr, w),
                                     XML::lerp1(lo.vr, hi.vr, w), XML::lerp1(lo.bb, hi.bb, w),
                                     XML::lerp1(lo.cb, hi.cb, w), XML::lerp1(lo.vb, hi.vb, w)};
            });
        tca = {LensProfileModel::TCAPoly3, {v.br, v.cr, v.vr, v.bb, v.cb, v.vb}};
    }

    const XML::VignettingModels& v = c.vignettingModels;
    if (!v.noneVignettingForFocalApertureDistance.isEmpty()) {
        // Measured without vignetting data: fall back to the aperture-only estimate within
        // the apertures it is made for. The 0.8 is single precision by design.
        if (aperture > 0.5f && aperture <= 22.0f)
            vignetting = {LensProfileModel::VignettingFromAperture, {double(aperture), double(0.8f)}};
    } else if (!v.paVignettingForFocalApertureDistance.isEmpty()) {
        const XML::PAVignetting pa = XML::interpolatePAVignetting(v.paVignettingForFocalApertureDistance, q,
                                                                  double(aperture), double(distance));
        vignetting = {LensProfileModel::VignettingPA, {pa.k1, pa.k2, pa.k3}};
    }
}

namespace {

// "No value yet" of a limit: the largest finite float for a minimum, the smallest normal
// one for a maximum, both held as double.
const double kNoMinimum = double(std::numeric_limits<float>::max());
const double kNoMaximum = double(std::numeric_limits<float>::min());

template <typename Table> void widenByKeys(const Table& table, double& minf, double& maxf)
{
    if (table.isEmpty())
        return;
    minf = std::min(minf, double(table.firstKey()));
    maxf = std::max(maxf, double(table.lastKey()));
}

template <typename Table>
void widenByVignettingKeys(const Table& table, double& minf, double& maxf, double& mina, double& maxa)
{
    if (table.isEmpty())
        return;
    minf = std::min(minf, table.firstKey().focal);
    mina = std::min(mina, table.firstKey().aperture);
    maxf = std::max(maxf, table.lastKey().focal);
    maxa = std::max(maxa, table.lastKey().aperture);
}

} // namespace

void guessLensParameters(const QString& name, const XML::Calibration& calibration, XML::Lens& lens)
{
    double minf = kNoMinimum, mina = kNoMinimum;
    double maxf = kNoMaximum, maxa = kNoMaximum;
    const bool incomplete = lens.aperture.min == 0 || lens.focal.min == 0;
    if (!name.isEmpty() && incomplete) {
        bool adapter = false;
        for (const char* word : {"adapter", "reducer", "booster", "extender", "converter"})
            adapter = adapter || name.contains(QLatin1String(word), Qt::CaseInsensitive);
        if (!adapter)
            LensNameParser::instance().parse(name, minf, maxf, mina);
    }
    if (incomplete) {
        const XML::DistortionModels& d = calibration.distortionModels;
        const XML::TCAModels& t = calibration.tcaModels;
        widenByKeys(d.noneDistortionForFocal, minf, maxf);
        widenByKeys(d.poly3DistortionForFocal, minf, maxf);
        widenByKeys(d.poly5DistortionForFocal, minf, maxf);
        widenByKeys(d.ptlensDistortionForFocal, minf, maxf);
        widenByKeys(t.noneTCAForFocal, minf, maxf);
        widenByKeys(t.linearTCAForFocal, minf, maxf);
        widenByKeys(t.poly3TCAForFocal, minf, maxf);
        widenByKeys(calibration.cropModels, minf, maxf);
        widenByKeys(calibration.realFocalForFocal, minf, maxf);
        const XML::VignettingModels& v = calibration.vignettingModels;
        widenByVignettingKeys(v.noneVignettingForFocalApertureDistance, minf, maxf, mina, maxa);
        widenByVignettingKeys(v.paVignettingForFocalApertureDistance, minf, maxf, mina, maxa);
    }
    if (lens.focal.min == 0 && minf != kNoMinimum)
        lens.focal.min = minf;
    if (lens.focal.max == 0 && maxf != kNoMaximum)
        lens.focal.max = maxf;
    if (lens.aperture.min == 0 && mina != kNoMinimum)
        lens.aperture.min = mina;
    if (lens.aperture.max == 0 && maxa != kNoMaximum)
        lens.aperture.max = maxa;
    if (lens.focal.max == 0)
        lens.focal.max = lens.focal.min;
}
