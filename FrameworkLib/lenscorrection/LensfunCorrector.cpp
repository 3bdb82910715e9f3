#include "FrameworkLib/lenscorrection/LensfunCorrector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImage.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The lens panel's ranges: values from sidecars and presets outside them would take the
// manual vignetting's arccosine past 1 or scale the models beyond any lens.
constexpr ParamRange kProfileMode{paramKey("LCep"), 0, 0, 3};
constexpr ParamRange kTcaMode{paramKey("LCec"), 0, 0, 3};
constexpr ParamRange kVignettingMode{paramKey("LCev"), 0, 0, 3};
constexpr ParamRange kDistortionAmount{paramKey("LCpd"), 100, 0, 200};
constexpr ParamRange kTcaAmount{paramKey("LCvc"), 100, 0, 200};
constexpr ParamRange kVignettingAmount{paramKey("LCpv"), 100, 0, 200};
constexpr ParamRange kBarrel{paramKey("LMdb"), 0, -100, 100};
constexpr ParamRange kMidpoint{paramKey("LMdp"), 0, -100, 100};
constexpr ParamRange kAsymmetry{paramKey("LMda"), 0, -100, 100};
constexpr ParamRange kVignettingCorner{paramKey("LMvc"), 100, 0, 200};
constexpr ParamRange kVignettingMidpoint{paramKey("LMvm"), 0, -100, 100};
constexpr ParamRange kBlue{paramKey("LMcb"), 0, -100, 100};
constexpr ParamRange kRed{paramKey("LMcr"), 0, -100, 100};
constexpr ParamRange kCornerBlue{paramKey("LMcB"), 0, -100, 100};
constexpr ParamRange kCornerRed{paramKey("LMcR"), 0, -100, 100};

float constantAt(const LensProfileModelParameters& m, int i, float fallback)
{
    return i < m.constants.size() ? float(m.constants.at(i)) : fallback;
}

bool usable(float v)
{
    return std::isfinite(v) && v > 0;
}

template <typename T> constexpr float integerCeiling()
{
    return float(std::numeric_limits<T>::max());
}

} // namespace

float LensfunCorrector::RadialTable::lookup(float r) const
{
    const float last = float(values.size()) - 1;
    const float f = (r - start) * inverseRange * last;
    // Clamped as a float so that NaN and huge radii never reach the int conversion (which
    // then truncates a non-negative value, a floor); the weight is not clamped, so radii
    // past the end extrapolate the last step.
    float clamped = f >= 0 ? f : 0;
    if (clamped > last - 1)
        clamped = last - 1;
    const size_t k = size_t(clamped);
    const float w = f - float(k);
    return (1 - w) * values[k] + w * values[k + 1];
}

LensfunCorrector::LensfunCorrector()
    : calibrationCropFactor_(kNaN), calibrationAspectRatio_(kNaN), cameraCropFactor_(kNaN), normScale_(kNaN),
      normUnscale_(kNaN)
{}

void LensfunCorrector::setProfile(const LensProfile* profile, float focalLength, float aperture, float distance)
{
    const XML::Lens* lens = profile ? profile->lens() : nullptr;
    if (!lens) {
        hasProfile_ = false;
        calibrationCropFactor_ = calibrationAspectRatio_ = cameraCropFactor_ = kNaN;
        lensCentreX_ = lensCentreY_ = 0;
        focalLength_ = aperture_ = distance_ = 0;
        profileDistortion_ = profileTca_ = profileVignetting_ = {};
        return;
    }
    hasProfile_ = true;
    profile->modelParameters(profileDistortion_, profileTca_, profileVignetting_, focalLength, aperture, distance);
    calibrationCropFactor_ = float(lens->cropFactor);
    calibrationAspectRatio_ = float(lens->aspectRatioAsReal());
    lensCentreX_ = float(lens->center.x());
    lensCentreY_ = float(lens->center.y());
    cameraCropFactor_ = float(profile->cameraCropFactor());
    focalLength_ = focalLength;
    aperture_ = aperture;
    distance_ = distance;
}

void LensfunCorrector::setWithoutProfile(double cropFactor, float focalLength, float aperture, float distance)
{
    hasProfile_ = false;
    calibrationCropFactor_ = cameraCropFactor_ = float(cropFactor);
    calibrationAspectRatio_ = kNaN;
    lensCentreX_ = lensCentreY_ = 0;
    focalLength_ = focalLength;
    aperture_ = aperture;
    distance_ = distance;
    profileDistortion_ = profileTca_ = profileVignetting_ = {};
}

void LensfunCorrector::configure(const MediaParams& params, const IntRect& imageRect)
{
    using EditParams::readInt;
    imageRect_ = imageRect;

    // Every model is derived afresh from the profile's, so a second call changes nothing.
    const int distortionMode = readInt(params, kProfileMode);
    if (distortionMode == 1 && hasProfile_) {
        distortionAmount_ = float(readInt(params, kDistortionAmount) * 0.01);
        distortion_ = profileDistortion_;
        for (double& c : distortion_.constants)
            c *= double(distortionAmount_);
        distortionEnabled_ = true;
    } else if (distortionMode == 3) {
        const auto& s = manualDistortionScales_;
        distortion_ = {LensCorrectionKind::DistortionManual,
                       {readInt(params, kBarrel) * 0.01 * s[0], readInt(params, kMidpoint) * 0.01 * s[1],
                        readInt(params, kAsymmetry) * 0.01 * s[2]}};
        distortionEnabled_ = true;
    } else {
        distortion_ = {};
        distortionEnabled_ = false;
    }

    const int tcaMode = readInt(params, kTcaMode);
    if (tcaMode == 1 && hasProfile_) {
        tcaAmount_ = float(readInt(params, kTcaAmount) * 0.01);
        tca_ = profileTca_;
        tca_.constants.append(double(tcaAmount_));
        tcaEnabled_ = true;
    } else if (tcaMode == 3) {
        const auto& t = manualTcaScales_;
        tca_ = {LensCorrectionKind::TCAManual,
                {readInt(params, kBlue) * 0.01 * t[0], readInt(params, kRed) * 0.01 * t[1],
                 readInt(params, kCornerBlue) * 0.01 * t[2], readInt(params, kCornerRed) * 0.01 * t[3]}};
        tcaEnabled_ = true;
    } else {
        tca_ = {};
        tcaEnabled_ = false;
    }

    const int vignettingMode = readInt(params, kVignettingMode);
    if (vignettingMode == 1 && hasProfile_) {
        vignettingAmount_ = float(readInt(params, kVignettingAmount) * 0.01);
        vignetting_ = profileVignetting_;
        vignettingEnabled_ = true;
    } else if (vignettingMode == 3) {
        const auto& m = manualVignettingScales_;
        vignetting_
            = {LensCorrectionKind::VignettingManual,
               {readInt(params, kVignettingCorner) * 0.005 * m[0], readInt(params, kVignettingMidpoint) * 0.01 * m[1]}};
        vignettingEnabled_ = true;
    } else {
        vignetting_ = {};
        vignettingEnabled_ = false;
    }

    configureGeometry(imageRect);
    buildTables();
}

void LensfunCorrector::configureFixed(const IntRect& imageRect)
{
    imageRect_ = imageRect;
    const auto& s = manualDistortionScales_;
    const auto& t = manualTcaScales_;
    const auto& m = manualVignettingScales_;
    distortion_ = distortionEnabled_
        ? LensProfileModelParameters{LensCorrectionKind::DistortionManual, {0.05 * s[0], -0.01 * s[1], 0.02 * s[2]}}
        : LensProfileModelParameters{};
    tca_ = tcaEnabled_ ? LensProfileModelParameters{LensCorrectionKind::TCAManual,
                                                    {0.01 * t[0], 0.02 * t[1], -0.01 * t[2], 0.02 * t[3]}}
                       : LensProfileModelParameters{};
    vignetting_ = vignettingEnabled_
        ? LensProfileModelParameters{LensCorrectionKind::VignettingManual, {0.2 * m[0], 0.1 * m[1]}}
        : LensProfileModelParameters{};
    configureGeometry(imageRect);
    buildTables();
}

void LensfunCorrector::configureGeometry(const IntRect& rect)
{
    // A side of one pixel is normalised as two: (size - 1) divides below.
    const float w = float(std::max(rect.Width(), 2));
    const float h = float(std::max(rect.Height(), 2));
    const float size = std::min(w, h);
    const float aspect = std::max(w, h) / size;
    const float calCrop = usable(calibrationCropFactor_) ? calibrationCropFactor_ : 1.0f;
    const float camCrop = usable(cameraCropFactor_) ? cameraCropFactor_ : calCrop;
    const float aspectTerm
        = usable(calibrationAspectRatio_) ? std::sqrt(calibrationAspectRatio_ * calibrationAspectRatio_ + 1) : 1.0f;
    const float corr = (1 / std::sqrt(aspect * aspect + 1)) * (calCrop / camCrop) * aspectTerm;
    normScale_ = 2 / (size - 1) * corr;
    normUnscale_ = (size - 1) * 0.5f / corr;
    // The optical centre sits on the middle pixel ((w - 1) / 2), the radius 1 of the
    // vignetting table on the corner pixel's centre, as the calibrations measure them.
    // Coordinates are absolute: the rectangle's own corner shifts the centre with it.
    const float offsetX = float(rect.left) * normScale_;
    const float offsetY = float(rect.top) * normScale_;
    centreX_ = offsetX + ((w - 1) / (size - 1) + lensCentreX_) * corr;
    centreY_ = offsetY + ((h - 1) / (size - 1) + lensCentreY_) * corr;
    maxRadius_ = std::hypot((w - 1) * normScale_ - (centreX_ - offsetX), (h - 1) * normScale_ - (centreY_ - offsetY));
}

void LensfunCorrector::buildTables()
{
    // The automatic scale comes from the plain models and then enters the radial tables.
    vignettingPower_ = 2.0f;
    autoScale_ = computeAutoScale(imageRect_);
    buildRadialTables();
    buildVignettingTable();
}

float LensfunCorrector::distortionFactor(float r) const
{
    const LensProfileModelParameters& d = distortion_;
    const float c0 = constantAt(d, 0, 0), c1 = constantAt(d, 1, 0), c2 = constantAt(d, 2, 0);
    const float r2 = r * r;
    switch (int(d.model)) {
    case int(LensProfileModel::DistortionPoly3): return 1 - c0 + c0 * r2;
    case int(LensProfileModel::DistortionPoly5): return 1 + c0 * r2 + c1 * r2 * r2;
    case int(LensProfileModel::DistortionPTLens): return c0 * r2 * r + c1 * r2 + c2 * r + 1 - c0 - c1 - c2;
    case int(LensCorrectionKind::DistortionManual): return c1 * r2 * r + c0 * r2 + c2 * r + 1 - c0 - c1 - c2;
    default: return 1;
    }
}

std::array<float, 2> LensfunCorrector::tcaFactors(float rho, float maxRadius) const
{
    const LensProfileModelParameters& m = tca_;
    const float t = rho / maxRadius;
    float red = 1, blue = 1;
    int amountIndex = -1;
    switch (int(m.model)) {
    case int(LensProfileModel::TCALinear):
        red = constantAt(m, 0, 1);
        blue = constantAt(m, 1, 1);
        amountIndex = 2;
        break;
    case int(LensProfileModel::TCAPoly3):
        // Calibrated on the normalised radius itself, not on its fraction of the corner's.
        red = constantAt(m, 0, 0) * rho * rho + constantAt(m, 1, 0) * rho + constantAt(m, 2, 1);
        blue = constantAt(m, 3, 0) * rho * rho + constantAt(m, 4, 0) * rho + constantAt(m, 5, 1);
        amountIndex = 6;
        break;
    case int(LensCorrectionKind::TCAManual):
        red = 1 + constantAt(m, 1, 0) + constantAt(m, 3, 0) * t * t;
        blue = 1 + constantAt(m, 0, 0) + constantAt(m, 2, 0) * t * t;
        break;
    default: break;
    }
    if (amountIndex >= 0 && amountIndex < m.constants.size()) {
        const float amount = float(m.constants.at(amountIndex));
        red = 1 + (red - 1) * amount;
        blue = 1 + (blue - 1) * amount;
    }
    return {{red, blue}};
}

float LensfunCorrector::borderPointScale(int x, int y) const
{
    const float u = float(x) * normScale_ - centreX_;
    const float v = float(y) * normScale_ - centreY_;
    const float r = std::hypot(u, v);
    if (!(r > 0))
        return kNaN; // the lens centre itself says nothing about the border
    const float f = distortionFactor(r);
    const auto tf = tcaFactors(r * f, maxRadius_);
    const float gains[3] = {tf[0], 1.0f, tf[1]};
    float m = -1;
    for (float g : gains) {
        const float sx = u * f * g, sy = v * f * g;
        const float ix = std::floor((sx + centreX_) * normUnscale_);
        const float iy = std::floor((sy + centreY_) * normUnscale_);
        for (float cx : {ix, ix + 1})
            for (float cy : {iy, iy + 1})
                m = std::max(m, std::hypot(cx * normScale_ - centreX_, cy * normScale_ - centreY_));
    }
    return r / m;
}

float LensfunCorrector::computeAutoScale(const IntRect& rect) const
{
    float best = 1e6f;
    bool any = false;
    auto take = [&](int x, int y) {
        const float s = borderPointScale(x, y);
        if (std::isfinite(s) && s > 0) {
            best = std::min(best, s);
            any = true;
        }
    };
    for (int x = rect.left; x < rect.right; ++x) {
        take(x, rect.top);
        take(x, rect.bottom - 1);
    }
    for (int y = rect.top; y < rect.bottom - 1; ++y) {
        take(rect.left, y);
        take(rect.right - 1, y);
    }
    return any ? best : 1.0f;
}

void LensfunCorrector::buildRadialTables()
{
    const int n = radialTableSize_ + 1;
    for (RadialTable& t : radialTables_) {
        t.start = 0;
        t.end = maxRadius_;
        t.inverseRange = 1 / maxRadius_;
        t.values.assign(size_t(n), 1.0f);
    }
    for (int j = 0; j < n; ++j) {
        const float r
            = radialTables_[0].start + (radialTables_[0].end - radialTables_[0].start) * (float(j) / float(n - 1));
        const float f = distortionFactor(r);
        const auto tf = tcaFactors(r * f, maxRadius_);
        const float k = f * autoScale_;
        radialTables_[0].values[size_t(j)] = k * tf[0];
        radialTables_[1].values[size_t(j)] = k;
        radialTables_[2].values[size_t(j)] = k * tf[1];
    }
}

void LensfunCorrector::buildVignettingTable()
{
    const int size = vignettingTableSize_;
    vignettingTable_.assign(size_t(size), 1.0f);
    const double step = 1.0 / double(size - 1);
    const LensProfileModelParameters& m = vignetting_;
    if (m.model == LensProfileModel::VignettingPA) {
        const double k1 = constantAt(m, 0, 0), k2 = constantAt(m, 1, 0), k3 = constantAt(m, 2, 0);
        for (int i = 0; i < size; ++i) {
            const double q = (i * step) * (i * step);
            const double value = 1 + double(vignettingAmount_) * (k1 * q + k2 * q * q + k3 * q * q * q);
            vignettingTable_[size_t(i)] = float(std::max(double(minimumGain_), value));
        }
    } else if (m.model == LensCorrectionKind::VignettingManual) {
        const double corner = constantAt(m, 0, 0), midpoint = constantAt(m, 1, 0);
        const double e = std::pow(2.0, double(vignettingExponentScale_) * corner);
        const float t = float(1 - 1 / e);
        const double d = std::tan(std::acos(std::pow(1.0 - double(t), 1.0 / double(vignettingPower_))));
        vignettingPower_ = float((midpoint + 1) * 3 * 0.5 + 1);
        for (int i = 0; i < size; ++i) {
            const double g = std::min(std::max(i * step, 0.0), 1.0);
            const double value = std::pow(std::cos(std::atan(g * d)), double(vignettingPower_));
            vignettingTable_[size_t(i)] = float(std::max(double(minimumGain_), value));
        }
    }
    // Any other kind, the aperture-only estimate included, leaves the illumination at 1:
    // no calibrated formula for it is known.
}

float LensfunCorrector::vignettingGain(float r, float maxRadius) const
{
    const int size = int(vignettingTable_.size());
    const float g = r / maxRadius;
    const float h = 1.0f / float(size - 1);
    const float f = g / h;
    float clamped = f >= 0 ? f : 0;
    if (clamped > float(size - 2))
        clamped = float(size - 2);
    const size_t k = size_t(clamped);
    const float w = f - float(k);
    const float gain = (1 - w) * vignettingTable_[k] + w * vignettingTable_[k + 1];
    // Past the table's end the extrapolation can reach 0 or below.
    return gain >= minimumGain_ ? gain : minimumGain_;
}

void LensfunCorrector::fillRowMap(bool withTca, int x0, int x1, int y, std::vector<LensMapPoint>& map) const
{
    fillRow(withTca, x0, x1, y, map, nullptr, 0);
}

void LensfunCorrector::fillRowMapAndGains(bool withTca, int x0, int x1, int y, std::vector<LensMapPoint>& map,
                                          float maxRadius, std::vector<float>& gains) const
{
    gains.resize(size_t(std::max(x1 - x0, 0)));
    fillRow(withTca, x0, x1, y, map, gains.data(), maxRadius);
}

void LensfunCorrector::fillRow(bool withTca, int x0, int x1, int y, std::vector<LensMapPoint>& map, float* gains,
                               float maxRadius) const
{
    const int n = std::max(x1 - x0, 0);
    const int channels = withTca ? 3 : 1;
    map.resize(size_t(n) * size_t(channels));
    const float v = float(y) * normScale_ - centreY_;
    LensMapPoint* out = map.data();
    for (int x = x0; x < x1; ++x) {
        const float u = float(x) * normScale_ - centreX_;
        const float r = std::sqrt(u * u + v * v);
        for (int c = 0; c < channels; ++c) {
            const float k = radialTables_[size_t(c)].lookup(r);
            *out++ = {(centreX_ + u * k) * normUnscale_, (centreY_ + v * k) * normUnscale_};
        }
        if (gains)
            *gains++ = vignettingGain(r, maxRadius);
    }
}

namespace {

// Only interleaved pixels of three colour samples, the same layout on both sides, go
// through the kernels; they write three (or four) samples per pixel.
bool resamplable(const KSImageBuffer& s, const KSImageBuffer& d)
{
    for (const KSImageBuffer* b : {&s, &d}) {
        const PixelOrganization& o = b->organization;
        if (o.IsPlanar() || o.colorChannels != 3 || b->pixelStride < o.channelCount)
            return false;
    }
    return s.organization.hasOpacity == d.organization.hasOpacity
        && s.organization.opacityLast == d.organization.opacityLast;
}

} // namespace

template <typename T> bool LensfunCorrector::correctImage(const KSImageBuffer& source, KSImageBuffer& destination) const
{
    const Image<T> src(source);
    const Image<T> dst(destination);
    const IntRect region = destination.bounds.Intersection(source.bounds);
    const bool vignettingApplies = vignettingEnabled_ && sizeof(T) != 1;
    if ((!tcaEnabled_ && !vignettingApplies && !distortionEnabled_) || !resamplable(source, destination)) {
        destination.CopyFrom(source.bounds, source);
        return true;
    }
    if (region.IsEmpty())
        return true;
    const Image<T> out(dst, region);
    const bool alpha = destination.organization.hasOpacity;
    const int base = destination.organization.hasOpacity && !destination.organization.opacityLast ? 1 : 0;
    std::vector<LensMapPoint> map;
    map.reserve(size_t(region.Width()) * (tcaEnabled_ ? 3 : 1));
    std::vector<float> gains;
    if (vignettingApplies)
        gains.assign(size_t(region.Width()), 0.0f);
    for (int y = region.top; y < region.bottom; ++y) {
        if (vignettingApplies)
            fillRowMapAndGains(tcaEnabled_, region.left, region.right, y, map, maxRadius_, gains);
        else
            fillRowMap(tcaEnabled_, region.left, region.right, y, map);
        if (alpha)
            resampleRowWithAlpha<T>(src, y, map, out);
        else
            resampleRow<T>(src, y, map, out);
        if (!vignettingApplies)
            continue;
        T* p = out.PixelPtr(region.left, y) + base;
        for (size_t i = 0; i < gains.size(); ++i, p += out.pixelStride) {
            const float inverse = 1 / gains[i];
            for (int c = 0; c < 3; ++c) {
                const float v = float(p[c]) * inverse;
                if constexpr (std::is_floating_point<T>::value)
                    p[c] = v; // float keeps its headroom above 1.0
                else
                    p[c] = T(std::min(v, integerCeiling<T>()));
            }
        }
    }
    return true;
}

bool LensfunCorrector::correct(const KSImageBuffer& source, KSImageBuffer& destination) const
{
    if (source.sampleBytes != destination.sampleBytes)
        return false;
    switch (source.sampleBytes) {
    case 1: return correctImage<unsigned char>(source, destination);
    case 2: return correctImage<unsigned short>(source, destination);
    case 4: return correctImage<float>(source, destination);
    default: return false;
    }
}

template <typename T>
bool LensfunCorrector::correctImageWithoutVignetting(const KSImageBuffer& source, KSImageBuffer& destination) const
{
    const bool withTca = !tca_.constants.isEmpty();
    if ((distortion_.constants.isEmpty() && !withTca) || !resamplable(source, destination)) {
        destination.CopyFrom(source.bounds, source);
        return true;
    }
    const IntRect region = destination.bounds.Intersection(source.bounds);
    if (region.IsEmpty())
        return true;
    const Image<T> src(source);
    const Image<T> dst(destination);
    const Image<T> out(dst, region);
    std::vector<LensMapPoint> map;
    map.reserve(size_t(region.Width()) * (withTca ? 3 : 1));
    for (int y = region.top; y < region.bottom; ++y) {
        fillRowMap(withTca, region.left, region.right, y, map);
        if (destination.organization.hasOpacity)
            resampleRowWithAlpha<T>(src, y, map, out);
        else
            resampleRow<T>(src, y, map, out);
    }
    return true;
}

bool LensfunCorrector::correctWithoutVignetting(const KSImageBuffer& source, KSImageBuffer& destination) const
{
    if (source.sampleBytes != destination.sampleBytes)
        return false;
    switch (source.sampleBytes) {
    case 1: return correctImageWithoutVignetting<unsigned char>(source, destination);
    case 2: return correctImageWithoutVignetting<unsigned short>(source, destination);
    case 4: return correctImageWithoutVignetting<float>(source, destination);
    default: return false;
    }
}

void LensfunCorrector::setHalfExtents(const IntRect& rect)
{
    halfWidth_ = float(rect.Width()) / 2;
    halfHeight_ = float(rect.Height()) / 2;
    maxRadius_ = std::min(halfWidth_, halfHeight_);
}

void LensfunCorrector::setRadialTableSizeFromDiagonal(const IntRect& rect)
{
    radialTableSize_ = int(std::hypot(double(rect.Width()), double(rect.Height())));
}

float LensfunCorrector::manualVignettingAngle(float x) const
{
    return std::acos(std::pow(1.0f - x, 1.0f / vignettingPower_));
}

float LensfunCorrector::apertureHalfAngle(float fNumber)
{
    return std::atan(1.0f / (2.0f * fNumber));
}

float LensfunCorrector::channelScale(int channel, float scale, float r, float maxRadius) const
{
    const float f = distortionFactor(r);
    if (channel == 1)
        return scale * f;
    const std::array<float, 2> tca = tcaFactors(r * f, maxRadius);
    return scale * f * (channel == 0 ? tca[0] : tca[1]);
}
