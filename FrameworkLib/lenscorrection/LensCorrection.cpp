#include "FrameworkLib/lenscorrection/LensCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FrameworkLib/lenscorrection/LensfunCorrector.h"
#include "FrameworkLib/lensprofiles/LensProfile.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kRadiusTableSize = 65536;

// Sides below 2 px count as 2, so that the focal scale of a 1-px image is not 0.
int side(int extent)
{
    return std::max(extent, 2);
}

} // namespace

LensCameraModel::LensCameraModel()
{
    const float further23 = 0.8f;
    std::memcpy(&further[22], &further23, sizeof(float));
    further[25] = 10000;
}

LensCorrection::LensCorrection() = default;

std::shared_ptr<LensCorrection> LensCorrection::fromProfile(const LensProfile& profile, float focalLength,
                                                            float aperture, float distance)
{
    auto c = std::make_shared<LensCorrection>();
    c->profile_ = std::make_shared<const LensProfile>(profile);
    c->corrector = std::make_shared<LensfunCorrector>();
    c->corrector->setProfile(c->profile_.get(), focalLength, aperture, distance);
    return c;
}

std::shared_ptr<LensCorrection> LensCorrection::fromCropFactor(double cropFactor, float focalLength, float aperture,
                                                               float distance)
{
    auto c = std::make_shared<LensCorrection>();
    c->corrector = std::make_shared<LensfunCorrector>();
    c->corrector->setWithoutProfile(cropFactor, focalLength, aperture, distance);
    return c;
}

std::shared_ptr<LensCorrection> LensCorrection::fromPolynomial(const LensPolynomialModel& model)
{
    auto c = std::make_shared<LensCorrection>();
    c->polynomialModel = model;
    c->polynomialMode = true;
    return c;
}

std::shared_ptr<LensCorrection> LensCorrection::fromCameraModel(const LensCameraModel& model)
{
    auto c = std::make_shared<LensCorrection>();
    c->cameraModel = model;
    const float d = float(std::max(model.calibrationWidth, model.calibrationHeight));
    c->fx = model.focalX * d;
    c->fy = model.focalY * d;
    c->cx = model.centreX * d;
    c->cy = float(model.calibrationHeight - model.calibrationWidth) / 2 + model.centreY * d;
    return c;
}

void LensCorrection::setCentreForSize(int w, int h)
{
    if (!polynomialMode && !radiusTableReady)
        return;
    w = side(w);
    h = side(h);
    fx = fy = float(std::min(w, h) - 1) / 2;
    cx = float(w) / 2;
    cy = float(h) / 2;
}

void LensCorrection::setUpGeometry(int w, int h)
{
    if (polynomialMode || radiusTableReady) {
        setCentreForSize(w, h);
        return;
    }
    w = side(w);
    h = side(h);
    const float d = float(std::max(w, h));
    fx = cameraModel.focalX * d;
    fy = cameraModel.focalY * d;
    // The calibration's centre is a fraction of the width on both axes.
    cx = cameraModel.centreX * float(w);
    cy = cameraModel.centreY * float(w) + float(h - w) / 2;
}

float LensCorrection::distortedRadius(float r) const
{
    if (radiusTableReady && !radiusTable.empty()) {
        const float last = float(radiusTable.size() - 1);
        const float t = (r / fx) * last / maxRadius;
        if (!(t > 0))
            return 0;
        if (t > last)
            return radiusTable.back();
        const size_t i = size_t(t);
        const float w = t - float(i);
        return i + 1 < radiusTable.size() ? (1 - w) * radiusTable[i] + w * radiusTable[i + 1] : radiusTable[i];
    }
    if (polynomialMode) {
        const LensPolynomialModel& m = polynomialModel;
        const float u = r / fx;
        switch (m.kind) {
        case 1: return r * (1 - m.c1 + m.c1 * u * u);
        case 2: return r * (1 + m.c1 * u * u + m.c2 * u * u * u * u);
        case 4: return r * (m.c1 * u * u * u + m.c2 * u * u + m.c3 * u + 1 - m.c1 - m.c2 - m.c3);
        default: return r; // kind 3 is not radial: mapRow maps it directly
        }
    }
    const LensCameraModel& m = cameraModel;
    if (m.modelKind == 2) {
        const float theta = std::atan(r / std::sqrt(fx * fy));
        return fx * theta * (1 + m.k[1] * theta * theta + m.k[2] * theta * theta * theta * theta) * m.modelScale;
    }
    const float u = r * r / (fx * fx);
    return r * (m.k[0] + m.k[1] * u + m.k[2] * u * u + m.k[3] * u * u * u) * m.modelScale;
}

float LensCorrection::computeAutoScale(int w, int h) const
{
    const float right = float(w - 1) - cx, bottom = float(h - 1) - cy;
    const float distances[8]
        = {std::abs(cx),       std::abs(right),       std::abs(cy),           std::abs(bottom),
           std::hypot(cx, cy), std::hypot(right, cy), std::hypot(cx, bottom), std::hypot(right, bottom)};
    float best = std::numeric_limits<float>::infinity();
    for (float d : distances) {
        const float s = d / distortedRadius(d);
        if (std::isfinite(s) && s > 0)
            best = std::min(best, s);
    }
    return std::isfinite(best) ? best : 1.0f;
}

void LensCorrection::mapRow(int y, int firstX, int lastX, std::vector<LensMapPoint>& map) const
{
    const size_t n = size_t(std::max(lastX - firstX + 1, 0));
    if (map.size() < n)
        map.resize(n);
    const float yf = float(y);
    for (size_t i = 0; i < n; ++i) {
        const float x = float(firstX + int(i));
        LensMapPoint s{x, yf}; // kinds without a mapping leave the pixel in place
        if (radiusTableReady && !radiusTable.empty()) {
            const float dx = x - cx, dy = yf - cy;
            const float m = distortedRadius(std::hypot(dx, dy));
            if (m > 0)
                s = {cx + dx * m, cy + dy * m};
        } else if (polynomialMode) {
            const LensPolynomialModel& p = polynomialModel;
            const float X = (x - cx) / fx, Y = (yf - cy) / fy;
            const float rho2 = X * X + Y * Y;
            float g = 1;
            bool radial = true;
            switch (p.kind) {
            case 1: g = 1 - p.c1 + p.c1 * rho2; break;
            case 2: g = 1 + p.c1 * rho2 + p.c2 * rho2 * rho2; break;
            case 4: {
                const float rho = std::sqrt(rho2);
                g = p.c1 * rho2 * rho + p.c2 * rho2 + p.c3 * rho + 1 - p.c1 - p.c2 - p.c3;
                break;
            }
            case 3: {
                const float w = 0.5f / std::tan(p.c1 / 2);
                s = {cx + fx * w * std::tan(X * p.c1), cy + fy * w * std::tan(Y * p.c1)};
                radial = false;
                break;
            }
            default: radial = false; break;
            }
            if (radial)
                s = {cx + fx * X * g, cy + fy * Y * g};
        } else {
            const LensCameraModel& m = cameraModel;
            if (m.modelKind == 1) {
                const float X = (x - cx) / fx, Y = (yf - cy) / fy;
                const float K = X * X + Y * Y;
                const float M = m.k[0] + m.k[1] * K + m.k[2] * K * K + m.k[3] * K * K * K;
                if (m.p1 == 0 && m.p2 == 0)
                    s = {cx + fx * X * M, cy + fy * Y * M};
                else
                    s = {cx + fx * (X * M + 2 * m.p1 * X * Y + m.p2 * (K + 2 * X * X)),
                         cy + fy * (Y * M + m.p1 * (K + 2 * Y * Y) + 2 * m.p2 * X * Y)};
            } else if (m.modelKind == 2) {
                const float dx = x - cx, dy = yf - cy;
                const float r = std::hypot(dx, dy);
                if (r == 0) {
                    s = {cx, cy};
                } else {
                    const float theta = std::atan(r / std::sqrt(fx * fy));
                    const float g = (1 + m.k[1] * theta * theta + m.k[2] * theta * theta * theta * theta) * theta / r;
                    s = {cx + fx * dx * g, cy + fy * dy * g};
                }
            }
            if ((m.modelKind == 1 || m.modelKind == 2) && m.modelScale != 1)
                s = {cx + (s.x - cx) * m.modelScale, cy + (s.y - cy) * m.modelScale};
        }
        if (outputScale != 1)
            s = {cx + (s.x - cx) * outputScale, cy + (s.y - cy) * outputScale};
        map[i] = s;
    }
}

IntRect LensCorrection::inputRectFor(const IntRect& imageRect, const IntRect& destinationRect)
{
    setUpGeometry(imageRect.Width(), imageRect.Height());
    if (!polynomialMode && !radiusTableReady && cameraModel.k[0] == 1 && outputScale == 1)
        outputScale = computeAutoScale(side(imageRect.Width()), side(imageRect.Height()));
    if (fixedScale)
        outputScale = 0.93f;

    const IntRect& d = destinationRect;
    float minX = float(d.left), minY = float(d.top), maxX = float(d.right - 1), maxY = float(d.bottom - 1);
    auto take = [&](const LensMapPoint& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    std::vector<LensMapPoint> map;
    if (!d.IsEmpty()) {
        for (int y : {d.top, d.bottom - 1}) {
            mapRow(y, d.left, d.right - 1, map);
            for (int i = 0; i < d.Width(); ++i)
                take(map[size_t(i)]);
        }
        for (int y = d.top; y < d.bottom; ++y)
            for (int x : {d.left, d.right - 1}) {
                mapRow(y, x, x, map);
                take(map[0]);
            }
    }
    // Kept in int range before the conversions.
    const float limit = 1e9f;
    auto toInt = [&](float v) { return int(std::max(-limit, std::min(limit, v))); };
    IntRect out(toInt(std::floor(minX)), toInt(std::floor(minY)), toInt(std::ceil(maxX)) + 1,
                toInt(std::ceil(maxY)) + 1);
    mapRow(imageRect.top, imageRect.left, imageRect.left, map);
    if (std::isfinite(map[0].x) && std::isfinite(map[0].y)) {
        const int gx = toInt(std::ceil(std::abs(float(imageRect.left) - map[0].x)));
        const int gy = toInt(std::ceil(std::abs(float(imageRect.top) - map[0].y)));
        out = IntRect(out.left - gx, out.top - gy, out.right + gx, out.bottom + gy);
    }
    out.Intersect(imageRect);
    if (out.IsEmpty())
        out = IntRect(0, 0, 0, 0);
    return out;
}

void LensCorrection::buildRadiusTable()
{
    radiusTableReady = false;
    radiusTable.assign(kRadiusTableSize, 0.0f);
    for (int i = 0; i < kRadiusTableSize; ++i) {
        const float t = float(i) / float(kRadiusTableSize - 1) * maxRadius;
        radiusTable[size_t(i)] = t == 0 ? 0.0f : distortedRadius(fx * t) / t / fx;
    }
    radiusTableReady = true;
}

namespace {

template <typename T> void resampleRows(LensCorrection& c, const KSImageBuffer& source, KSImageBuffer& destination)
{
    const IntRect& sb = source.bounds;
    const IntRect& db = destination.bounds;
    const int channels = std::min(source.organization.channelCount, destination.organization.channelCount);
    const ptrdiff_t sps = source.pixelStride, srs = source.rowStride;
    std::vector<LensMapPoint> map;
    for (int y = db.top; y < db.bottom; ++y) {
        c.mapRow(y, db.left, db.right - 1, map);
        T* out = reinterpret_cast<T*>(destination.PixelAddress(db.left, y));
        for (int i = 0; i < db.Width(); ++i, out += destination.pixelStride) {
            float sx = map[size_t(i)].x, sy = map[size_t(i)].y;
            sx = sx >= float(sb.left) ? std::min(sx, float(sb.right - 1)) : float(sb.left); // NaN to the edge
            sy = sy >= float(sb.top) ? std::min(sy, float(sb.bottom - 1)) : float(sb.top);
            const int x0 = int(std::floor(sx)), x1 = int(std::ceil(sx));
            const int y0 = int(std::floor(sy)), y1 = int(std::ceil(sy));
            const float a = x0 == x1 ? 1.0f : float(x1) - sx;
            const float cc = y0 == y1 ? 1.0f : float(y1) - sy;
            const T* p00 = reinterpret_cast<const T*>(source.PixelAddress(x0, y0));
            const ptrdiff_t dx = ptrdiff_t(x1 - x0) * sps, dy = ptrdiff_t(y1 - y0) * srs;
            for (int k = 0; k < channels; ++k) {
                const float v = float(p00[k]) * a * cc + float(p00[k + dx]) * (1 - a) * cc
                    + float(p00[k + dy]) * a * (1 - cc) + float(p00[k + dx + dy]) * (1 - a) * (1 - cc);
                out[k] = T(std::floor(v));
            }
        }
    }
}

} // namespace

bool LensCorrection::resample(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& imageRect)
{
    // 4-byte samples are not resampled here: refuse rather than leave the output unwritten.
    if (source.sampleBytes != destination.sampleBytes || (source.sampleBytes != 1 && source.sampleBytes != 2)
        || source.organization.IsPlanar() || destination.organization.IsPlanar() || source.bounds.IsEmpty())
        return false;
    // The scale must come from the models, not from a table left by an earlier call.
    radiusTableReady = false;
    const int w = side(imageRect.Width()), h = side(imageRect.Height());
    setUpGeometry(w, h);
    computeMaxRadius(w, h);
    outputScale = fixedScale ? 0.93f : computeAutoScale(w, h);
    // The tangent kind is not radial: it keeps its direct mapping.
    if (!(polynomialMode && polynomialModel.kind == 3))
        buildRadiusTable();
    if (source.sampleBytes == 1)
        resampleRows<unsigned char>(*this, source, destination);
    else
        resampleRows<unsigned short>(*this, source, destination);
    return true;
}

bool LensCorrection::fitPTLens(const std::vector<LensMapPoint>& distorted, const std::vector<LensMapPoint>& undistorted)
{
    const size_t n = std::min(distorted.size(), undistorted.size());
    double m[3][3] = {}, rhs[3] = {};
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        const LensMapPoint& a = distorted[i];
        const LensMapPoint& b = undistorted[i];
        const double ra = std::hypot((a.x - cx) / fx, (a.y - cy) / fy);
        const double rb = std::hypot((b.x - cx) / fx, (b.y - cy) / fy);
        if (!(rb >= 1e-6) || !std::isfinite(ra) || !std::isfinite(rb))
            continue; // no ratio at the centre
        const double row[3] = {rb * rb * rb - 1, rb * rb - 1, rb - 1};
        const double v = ra / rb - 1;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            rhs[r] += row[r] * v;
        }
        ++used;
    }
    if (used < 3)
        return false;
    // Gaussian elimination with partial pivoting on the 3 x 3 normal equations.
    double scale = 0;
    for (auto& r : m)
        for (double v : r)
            scale = std::max(scale, std::abs(v));
    if (!(scale > 0))
        return false;
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        if (!(std::abs(m[pivot][col]) > 1e-12 * scale))
            return false;
        std::swap(m[col], m[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        for (int r = col + 1; r < 3; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < 3; ++c)
                m[r][c] -= f * m[col][c];
            rhs[r] -= f * rhs[col];
        }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double s = rhs[r];
        for (int c = r + 1; c < 3; ++c)
            s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2]))
        return false;
    polynomialModel.c1 = float(x[0]);
    polynomialModel.c2 = float(x[1]);
    polynomialModel.c3 = float(x[2]);
    polynomialModel.kind = 4;
    fixedScale = true;
    return true;
}

bool correctWithLensCorrection(LensCorrection& correction, const KSImageBuffer& source, KSImageBuffer& destination,
                               const IntRect& imageRect)
{
    return correction.resample(source, destination, imageRect);
}

void findLensProfiles(LensProfileLookup* lookup, const QString& maker, const QString& model, const QString& lens,
                      const QString& selectedProfile, QList<LensProfile>& out)
{
    if (!lookup)
        return;
    out.clear();
    if (!selectedProfile.isEmpty()) {
        lookup->profilesForSelection(selectedProfile, out);
        if (!out.isEmpty()) {
            const double crop = lookup->cameraCropFactor(maker, model);
            for (LensProfile& p : out)
                p = p.withCameraCropFactor(crop);
        }
    }
    if (out.isEmpty() && !lens.isEmpty())
        lookup->findProfiles(maker, model, QString(), lens, out);
    if (out.isEmpty())
        lookup->findCameraProfiles(maker, model, out);
}

std::shared_ptr<LensCorrection> makeLensCorrection(LensProfileLookup* lookup, const QString& maker,
                                                   const QString& model, const QString& lens,
                                                   const QString& selectedProfile, float focalLength, float aperture,
                                                   float distance)
{
    QList<LensProfile> profiles;
    findLensProfiles(lookup, maker, model, lens, selectedProfile, profiles);
    if (!(distance > 0))
        distance = 3.0f;
    if (!profiles.isEmpty())
        return LensCorrection::fromProfile(profiles.first(), focalLength, aperture, distance);
    const double crop = lookup ? lookup->cameraCropFactor(maker, model) : std::numeric_limits<double>::quiet_NaN();
    return LensCorrection::fromCropFactor(crop, focalLength, aperture, distance);
}

std::shared_ptr<LensCorrection> LensCorrection::fromRadiusTable(const std::vector<float>& table)
{
    auto c = std::make_shared<LensCorrection>();
    c->radiusTable = table;
    c->radiusTableReady = !table.empty();
    c->fixedScale = false;
    c->outputScale = 1.0f;
    return c;
}

float LensCorrection::computeMaxRadius(int w, int h)
{
    setUpGeometry(side(w), side(h));
    maxRadius = std::hypot(cx / fx, cy / fy) + 0.1f;
    return maxRadius;
}

void LensCorrection::buildRadiusTableFor(int w, int h)
{
    radiusTableReady = false;
    computeMaxRadius(w, h);
    buildRadiusTable();
}

float LensCorrection::cameraModelRadius(float rho) const
{
    const LensCameraModel& m = cameraModel;
    const float u = rho * rho;
    return rho * (m.k[0] + m.k[1] * u + m.k[2] * u * u + m.k[3] * u * u * u);
}

float LensCorrection::searchCameraModelRadius(float value, float step, float limit) const
{
    if (!(step > 0))
        return limit;
    for (float r = 0; r < limit; r += step) {
        if (cameraModelRadius(r) >= value)
            return r;
    }
    return limit;
}

void LensCorrection::buildInverseRadiusTable()
{
    inverseRadiusTable.assign(kRadiusTableSize, 0.0f);
    for (int i = 1; i < kRadiusTableSize; ++i) {
        const double target = double(i) / double(kRadiusTableSize - 1) * double(maxRadius);
        // Secant steps on f(r) = model(r) - target, from the target itself and a point beside it.
        double r0 = target, r1 = target * 1.01 + 1e-6;
        double f0 = double(cameraModelRadius(float(r0))) - target;
        double f1 = double(cameraModelRadius(float(r1))) - target;
        for (int step = 0; step < 30 && std::abs(f1) > 1e-10; ++step) {
            if (f1 == f0)
                break; // a flat stretch: no secant through it
            const double r2 = r1 - f1 * (r1 - r0) / (f1 - f0);
            r0 = r1;
            f0 = f1;
            r1 = r2;
            f1 = double(cameraModelRadius(float(r1))) - target;
        }
        inverseRadiusTable[size_t(i)] = float(r1);
    }
}

float LensCorrection::inverseRadius(float r) const
{
    if (inverseRadiusTable.empty() || !(maxRadius > 0))
        return r;
    const float last = float(inverseRadiusTable.size() - 1);
    const float t = r / maxRadius * last;
    if (!(t > 0))
        return 0;
    if (t >= last)
        return inverseRadiusTable.back();
    const size_t i = size_t(t);
    const float w = t - float(i);
    return (1 - w) * inverseRadiusTable[i] + w * inverseRadiusTable[i + 1];
}

float LensCorrection::cropScale() const
{
    return std::max(1.0f, cameraModel.reserved / 1.5f);
}

LensCameraModel interpolateCameraModels(const LensCameraModel& a, const LensCameraModel& b, float focal)
{
    if (focal == a.calibrationFocal)
        return a;
    if (focal == b.calibrationFocal)
        return b;
    const float span = b.calibrationFocal - a.calibrationFocal;
    if (span == 0)
        return a;
    const float wb = (focal - a.calibrationFocal) / span, wa = 1 - wb;
    LensCameraModel m = a;
    m.focalX = wa * a.focalX + wb * b.focalX;
    m.focalY = wa * a.focalY + wb * b.focalY;
    m.centreX = wa * a.centreX + wb * b.centreX;
    m.centreY = wa * a.centreY + wb * b.centreY;
    for (size_t i = 0; i < 4; ++i)
        m.k[i] = wa * a.k[i] + wb * b.k[i];
    m.p1 = wa * a.p1 + wb * b.p1;
    m.p2 = wa * a.p2 + wb * b.p2;
    m.modelScale = wa * a.modelScale + wb * b.modelScale;
    return m;
}

LensPolynomialModel interpolatePolynomialModels(const LensPolynomialModel& a, const LensPolynomialModel& b, float focal)
{
    if (focal == a.focalLength || a.kind != b.kind)
        return a;
    if (focal == b.focalLength)
        return b;
    const float span = b.focalLength - a.focalLength;
    if (span == 0)
        return a;
    const float wb = (focal - a.focalLength) / span, wa = 1 - wb;
    LensPolynomialModel m = a;
    m.focalLength = focal;
    m.c1 = wa * a.c1 + wb * b.c1;
    m.c2 = wa * a.c2 + wb * b.c2;
    m.c3 = wa * a.c3 + wb * b.c3;
    return m;
}

void GetLensInfo(const QString& lensName, LensInfo& info, float focalLength)
{
    info.message = QStringLiteral("GetLensInfo - not initialized");
    info.lensName = lensName;
    info.focalLength = focalLength;
    info.last = -1;
}
