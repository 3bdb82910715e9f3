#include "GenFilter/filters/BokehKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSRect.h"

namespace {

inline float smooth(float t)
{
    return (3.0f - 2.0f * t) * t * t;
}

// The stretch of the zoom burst along x (zoom above 1) or y.
void zoomStretch(float zoomScale, float stretch, float& sx, float& sy)
{
    if (zoomScale >= 1.0f) {
        sx = (zoomScale - 1.0f) * stretch + 1.0f;
        sy = 1.0f;
    } else {
        sx = 1.0f;
        sy = (1.0f / zoomScale - 1.0f) * stretch + 1.0f;
    }
}

float ellipseValue(const KernelShapeDescriptorUsingEllipse& e, float x, float y)
{
    const float u = e.inverseScaleX * (e.cosAngle * x + e.sinAngle * y);
    const float v = e.inverseScaleY * (e.cosAngle * y - e.sinAngle * x);
    const float r = std::sqrt(u * u + v * v);
    float edge;
    if (r < e.edgeStart)
        edge = 0.0f;
    else if (r > e.edgeEnd)
        edge = 1.0f;
    else
        edge = smooth((r - e.edgeStart) / (e.edgeEnd - e.edgeStart));
    float ring;
    if (r < e.ringStart)
        ring = 0.0f;
    else if (r > e.ringEnd)
        ring = 1.0f;
    else
        ring = smooth((r - e.ringStart) / (e.ringEnd - e.ringStart));
    return (1.0f - edge) - e.ringStrength * (1.0f - ring);
}

// Value of a signed distance (positive inside) for the outline shapes.
float outlineValue(float d, float w, float ringRadius, float ringStrength)
{
    float edge;
    if (d < -w)
        edge = 0.0f;
    else if (d > w)
        edge = 1.0f;
    else
        edge = smooth((d + w) / (2.0f * w));
    float ring;
    if (d < ringRadius)
        ring = 0.0f;
    else if (d > ringRadius + 2.0f * w)
        ring = 1.0f;
    else
        ring = smooth((d - ringRadius) / (2.0f * w));
    return edge - ringStrength * ring;
}

template <typename ValueAt> void forShape(KernelShapeDescriptor& shape, ValueAt&& body)
{
    switch (shape.type) {
    case KernelShapeDescriptor::Ellipse: {
        auto& e = static_cast<KernelShapeDescriptorUsingEllipse&>(shape);
        body([&e](float x, float y) { return ellipseValue(e, x, y); });
        break;
    }
    case KernelShapeDescriptor::Polygon: {
        auto& p = static_cast<KernelShapeDescriptorUsingPolygon&>(shape);
        body([&p](float x, float y) {
            const float d = p.workPolygon.SignedDistance(Vector2<float>(x, y));
            return outlineValue(d, p.edgeHalfWidth, p.ringRadius, p.ringStrength);
        });
        break;
    }
    case KernelShapeDescriptor::QuadraticBezier: {
        auto& c = static_cast<KernelShapeDescriptorUsingQuadraticBezierCurve&>(shape);
        body([&c](float x, float y) {
            const float d = float(
                c.workCurves.SignedDistance(Vector2<double>(x, y), QuadraticBezierConnectedCurveList::DistanceAlways));
            return outlineValue(d, c.edgeHalfWidth, c.ringRadius, c.ringStrength);
        });
        break;
    }
    default: break;
    }
}

void setIdentity(SingleChannelImage<float>& image)
{
    image.Fill(0.0f, image.bounds);
    if (!image.bounds.IsEmpty())
        *image.Data() = 1.0f;
}

// Wrap-around drawing over the four quadrant blocks of the kernel box, summed in visiting
// order and normalised to 1; the identity kernel when nothing is covered.
template <typename Value>
void drawWrapped(SingleChannelImage<float>& image, int halfWidth, int halfHeight, Value&& value)
{
    const int width = image.bounds.Width();
    const int height = image.bounds.Height();
    const int left = image.bounds.left;
    const int top = image.bounds.top;
    float sum = 0.0f;
    auto visitRow = [&](int r, int y) {
        float* row = image.SamplePtr(left, top + r);
        for (int c = 0; c <= halfWidth; ++c) {
            const float v = value(float(c) + 0.0001f, float(y) + 0.0001f);
            row[c] = v;
            sum += v;
        }
        if (halfWidth > 0)
            for (int c = width - halfWidth; c < width; ++c) {
                const float v = value(float(c - width) + 0.0001f, float(y) + 0.0001f);
                row[c] = v;
                sum += v;
            }
    };
    for (int i = 0; i <= halfHeight; ++i) {
        visitRow(i, -i);
        if (i < halfHeight)
            visitRow(height - halfHeight + i, halfHeight - i);
    }
    if (!(sum > 1e-7f)) {
        setIdentity(image);
        return;
    }
    const float inv = 1.0f / sum;
    auto scaleRow = [&](int r) {
        float* row = image.SamplePtr(left, top + r);
        for (int c = 0; c <= halfWidth; ++c)
            row[c] *= inv;
        if (halfWidth > 0)
            for (int c = width - halfWidth; c < width; ++c)
                row[c] *= inv;
    };
    for (int i = 0; i <= halfHeight; ++i) {
        scaleRow(i);
        if (i < halfHeight)
            scaleRow(height - halfHeight + i);
    }
}

} // namespace

void KernelShapeDescriptorUsingEllipse::prepare(float scale, float stretch, float angle, float zoomScale,
                                                float softness, float ringRadius, float ringStrengthIn)
{
    float sx, sy;
    zoomStretch(zoomScale, stretch, sx, sy);
    inverseScaleX = 1.0f / sx;
    inverseScaleY = 1.0f / sy;
    sinAngle = std::sin(angle);
    cosAngle = std::cos(angle);
    edgeStart = scale * (1.0f - softness - 1e-7f);
    edgeEnd = scale * (1.0f + softness + 1e-7f);
    ringStart = (scale - 1.0f) * (ringRadius - 2.0f * softness - 1e-7f);
    ringEnd = (scale - 1.0f) * ringRadius;
    ringStrength = ringStrengthIn;
}

void KernelShapeDescriptorUsingPolygon::prepare(float scale, float stretch, float angle, float zoomScale,
                                                float softness, float ringRadiusIn, float ringStrengthIn)
{
    float sx, sy;
    zoomStretch(zoomScale, stretch, sx, sy);
    workPolygon = basePolygon;
    workPolygon.Transform(sx * scale, sy * scale, angle);
    const float inner = std::fabs(workPolygon.SignedDistance(Vector2<float>(0.0f, 0.0f)));
    edgeHalfWidth = std::max(1e-7f, softness) * scale;
    ringRadius = std::max(1.0f, std::max(softness, 1.0f - ringRadiusIn) * inner);
    ringStrength = ringStrengthIn;
}

void KernelShapeDescriptorUsingQuadraticBezierCurve::prepare(float scale, float stretch, float angle, float zoomScale,
                                                             float softness, float ringRadiusIn, float ringStrengthIn)
{
    float sx, sy;
    zoomStretch(zoomScale, stretch, sx, sy);
    workCurves = baseCurves;
    workCurves.Transform(double(sx * scale), double(sy * scale), double(angle));
    const float inner = float(std::fabs(
        workCurves.SignedDistance(Vector2<double>(0.0, 0.0), QuadraticBezierConnectedCurveList::DistanceAlways)));
    edgeHalfWidth = std::max(1e-7f, softness) * scale;
    ringRadius = std::max(1.0f, std::max(softness, 1.0f - ringRadiusIn) * inner);
    ringStrength = ringStrengthIn;
}

float bokehZoomScale(float percent)
{
    return percent * 0.01f * 4.0f + 1.0f;
}

std::pair<int, int> kernelHalfExtent(float scale, float zoomScale, float softness, float stretch, float angle)
{
    float sx, sy;
    zoomStretch(zoomScale, stretch, sx, sy);
    // In double with a range check: a huge or non-finite scale must not wrap into a negative
    // or garbage int.
    const double w = std::floor(double(sx * scale * (softness + 1.0f)) + 0.5);
    const double h = std::floor(double(sy * scale * (softness + 1.0f)) + 0.5);
    constexpr double kLimit = 1 << 28;
    if (!std::isfinite(w) || !std::isfinite(h) || w > kLimit || h > kLimit || !std::isfinite(angle))
        return {-1, -1};
    IntRect box(0, 0, std::max(0, int(w)), std::max(0, int(h)));
    box.RotateAndBound(double(angle), Vector2<int>(0, 0));
    return {box.Width(), box.Height()};
}

void BokehKernel::setShape(std::shared_ptr<KernelShapeDescriptor> newShape, float newSoftness, float newRingRadius,
                           float newRingStrength, float newRadius, float newZoomScale)
{
    levels.clear();
    shape = std::move(newShape);
    softness = newSoftness;
    ringRadius = newRingRadius;
    ringStrength = newRingStrength;
    radius = newRadius;
    zoomScale = newZoomScale;
}

int BokehKernel::zoomStepCount() const
{
    if (!(zoomScale - 1.0f > 1e-7f))
        return 0;
    const float steps = std::ceil((zoomScale - 1.0f) * 5.0f);
    // The float is limited before the conversion; the zoom comes from a limited slider.
    return std::max(5, tonekernels::toIntClamped(steps, 0, 1 << 20));
}

bool BokehKernel::rasterize(SingleChannelImage<float>& image, float t, float stretch, float angle)
{
    const float scale = (1.0f - t) * radius;
    const bool large = scale >= 0.5f;
    if (!shape) {
        setIdentity(image);
        return large;
    }
    shape->prepare(scale, stretch, angle, zoomScale, softness, ringRadius, ringStrength);
    const std::pair<int, int> half = kernelHalfExtent(scale, zoomScale, softness, stretch, angle);
    if (half.first < 0 || half.second < 0) {
        setIdentity(image);
        return false;
    }
    if (int64_t(half.first) * 2 + 1 > image.bounds.Width() || int64_t(half.second) * 2 + 1 > image.bounds.Height())
        throw std::invalid_argument("kernel image smaller than the kernel box");
    image.Fill(0.0f, image.bounds);
    if (!(scale > 0.0f)) {
        // Nothing is covered at radius 0 (or a negative one).
        setIdentity(image);
        return large;
    }
    bool drawn = false;
    forShape(*shape, [&](auto value) {
        drawWrapped(image, half.first, half.second, value);
        drawn = true;
    });
    if (!drawn)
        setIdentity(image);
    return large;
}

void BokehKernel::rasterizePreview(SingleChannelImage<float>& image, float t, float stretch, float angle)
{
    const float scale = (1.0f - t) * radius;
    image.Fill(0.0f, image.bounds);
    if (!shape)
        return;
    shape->prepare(scale, stretch, angle, zoomScale, std::max(softness, 0.025f), ringRadius, ringStrength);
    const int width = image.bounds.Width();
    const int height = image.bounds.Height();
    forShape(*shape, [&](auto value) {
        for (int r = 0; r < height; ++r) {
            float* row = image.SamplePtr(image.bounds.left, image.bounds.top + r);
            const float y = float(height / 2) + 0.0001f - float(r);
            for (int c = 0; c < width; ++c)
                row[c] = value(float(c - width / 2) - 0.0001f, y);
        }
    });
}

void BokehKernel::buildLevels(const SingleChannelImage<float>& map, float levelsPerPixel)
{
    levels.clear();
    const IntRect& b = map.bounds;
    if (b.IsEmpty())
        return;
    const double wanted = std::floor(double(levelsPerPixel * radius) + 0.5) + 1.0;
    const int n = std::isfinite(wanted) ? int(std::min(256.0, std::max(1.0, wanted))) : 1;
    std::vector<float> radiusOf(size_t(n), 0.0f);
    for (int i = n - 2; i >= 0; --i)
        radiusOf[size_t(i)] = radiusOf[size_t(i) + 1] + radius / float(n - 1);

    std::vector<int64_t> count(size_t(n), 0);
    std::vector<float> sum(size_t(n), 0.0f);
    for (int y = b.top; y < b.bottom; ++y) {
        const float* row = map.SamplePtr(b.left, y);
        for (int x = 0; x < b.Width(); ++x) {
            const float v = row[x];
            // Values outside 0..1 (and NaN) land in the end bins instead of outside the table.
            const int bin = tonekernels::toIntClamped(std::floor(v * float(n - 1) + 0.5f), 0, n - 1);
            count[size_t(bin)] += 1;
            sum[size_t(bin)] += v;
        }
    }
    std::vector<float> mean(size_t(n), 0.0f);
    for (size_t i = 0; i < size_t(n); ++i)
        mean[i] = count[i] ? sum[i] / float(count[i]) : 0.0f;

    const int64_t threshold = int64_t(b.Width()) * int64_t(b.Height()) / n;
    for (;;) {
        size_t best = 0;
        for (size_t i = 1; i < size_t(n); ++i)
            if (count[i] > count[best])
                best = i;
        if (count[best] == 0)
            break;
        float c = float(count[best]);
        float a = c * radiusOf[best];
        float m = c * mean[best];
        if (count[best] < threshold) {
            auto merge = [&](size_t j) {
                a += float(count[j]) * radiusOf[j];
                m += float(count[j]) * mean[j];
                c += float(count[j]);
                count[j] = 0;
            };
            if (best + 1 < size_t(n))
                merge(best + 1);
            if (best > 0)
                merge(best - 1);
        }
        count[best] = 0;
        levels.push_back(BlurLevel{a / c, m / c});
    }
    std::sort(levels.begin(), levels.end(),
              [](const BlurLevel& l, const BlurLevel& r) { return l.mapValue < r.mapValue; });
    if (!levels.empty() && levels.back().radius * 5.0f > 1.0f)
        levels.push_back(BlurLevel{0.0f, 1.0f});
}

void buildBladePolygon(Polygon2<float>& polygon, int blades, float rotation, float curvature)
{
    polygon.Clear();
    if (blades < 1)
        return;
    const float step = 6.2831855f / float(blades);
    auto tip = [&](int i) {
        const float a = float(i) * step + rotation;
        return Vector2<float>(std::cos(a), std::sin(a));
    };
    for (int i = 0; i < blades; ++i) {
        const Vector2<float> a = tip(i);
        const Vector2<float> next = tip((i + 1) % blades);
        const float mid = float(i) * step + rotation + step / 2.0f;
        const Vector2<float> arc(std::cos(mid), std::sin(mid));
        const Vector2<float> chord((a.x + next.x) / 2.0f, (a.y + next.y) / 2.0f);
        Vector2<float> p;
        if (curvature >= 0.0f)
            p = Vector2<float>(chord.x + curvature * (arc.x - chord.x), chord.y + curvature * (arc.y - chord.y));
        else
            p = Vector2<float>(chord.x * (0.9f * curvature + 1.0f), chord.y * (0.9f * curvature + 1.0f));
        polygon.AddPoint(a);
        polygon.AddPoint(p);
    }
    polygon.AddPoint(tip(0));
}

void buildBladeCurves(QuadraticBezierConnectedCurveList& curves, int blades, float rotation, float curvature)
{
    curves.Clear();
    if (blades < 1)
        return;
    const double step = 6.283185308 / double(blades);
    const double rot = double(rotation);
    const double k = double(curvature);
    auto tip = [&](int i) {
        const double a = double(i) * step + rot;
        return Vector2<double>(std::cos(a), std::sin(a));
    };
    for (int i = 0; i < blades; ++i) {
        const Vector2<double> a = tip(i);
        const Vector2<double> next = tip((i + 1) % blades);
        const double mid = double(i) * step + rot + step / 2.0;
        const Vector2<double> arc(std::cos(mid), std::sin(mid));
        const Vector2<double> chord((a.x + next.x) / 2.0, (a.y + next.y) / 2.0);
        Vector2<double> control;
        if (k >= 0.0)
            control = Vector2<double>(chord.x + 2.0 * k * (arc.x - chord.x), chord.y + 2.0 * k * (arc.y - chord.y));
        else
            control = Vector2<double>(chord.x * (0.8 * k + 1.0), chord.y * (0.8 * k + 1.0));
        curves.AddCurve(QuadraticBezierCurve(a, control, next));
    }
}

void buildHeartCurves(QuadraticBezierConnectedCurveList& curves, float rotation)
{
    curves.Clear();
    Vector2<double> p[8] = {{0, 0.7}, {-0.5, 1}, {-1, 0.5}, {-1, 0}, {0, -1}, {1, 0}, {1, 0.5}, {0.5, 1}};
    const double weight[8] = {0.15, 0.2, 0.05, 0.3, 0.3, 0.05, 0.2, 0.15};
    double far = 0.0;
    for (const Vector2<double>& q : p)
        far = std::max(far, std::sqrt(q.x * q.x + q.y * q.y));
    const double s = 0.9 / far;
    const double a = double(rotation) + 1e-7;
    const double c = std::cos(a), sn = std::sin(a);
    for (Vector2<double>& q : p)
        q = Vector2<double>((q.x * c - q.y * sn) * s, (q.x * sn + q.y * c) * s);
    for (int i = 0; i < 8; ++i) {
        const Vector2<double>& from = p[i];
        const Vector2<double>& to = p[(i + 1) % 8];
        const Line2<double> bisector = Line2<double>::Perpendicular_Bisector(from, to);
        curves.AddCurve(QuadraticBezierCurve(from, bisector.PointAlongLine(-weight[i]), to));
    }
}

void makeBokehKernel(const QString& shapeName, float curvaturePercent, float rotationDegrees, float creamyPercent,
                     float zoomPercent, bool useCurveKernels, float radius, BokehKernel& out)
{
    int blades = 10;
    bool heart = false;
    bool circle = true;
    if (shapeName == QLatin1String("Internal&Heart")) {
        heart = true;
        circle = false;
    } else {
        for (int n = 3; n <= 11; ++n)
            if (shapeName == QStringLiteral("Internal&%1 Blades").arg(n)) {
                blades = n;
                circle = false;
            }
    }
    const float curvature = circle ? 1.0f : curvaturePercent * 0.01f;
    const float rotation = tonekernels::clampRange(rotationDegrees * 0.0174532924f, 0.0f, 6.2831855f);
    const float creamy = creamyPercent * 0.01f;
    std::shared_ptr<KernelShapeDescriptor> shape;
    if (circle && !useCurveKernels) {
        shape = std::make_shared<KernelShapeDescriptorUsingEllipse>();
    } else if (heart) {
        QuadraticBezierConnectedCurveList curves;
        buildHeartCurves(curves, rotation);
        shape = std::make_shared<KernelShapeDescriptorUsingQuadraticBezierCurve>(curves);
    } else if (curvature <= 0.1f && !useCurveKernels) {
        Polygon2<float> polygon;
        buildBladePolygon(polygon, blades, rotation, curvature);
        shape = std::make_shared<KernelShapeDescriptorUsingPolygon>(polygon);
    } else {
        QuadraticBezierConnectedCurveList curves;
        buildBladeCurves(curves, blades, rotation, curvature);
        shape = std::make_shared<KernelShapeDescriptorUsingQuadraticBezierCurve>(curves);
    }
    out.setShape(shape, std::max(creamy, 0.0f), std::max(-creamy, 0.0f), std::max(-creamy, 0.0f), radius,
                 bokehZoomScale(zoomPercent));
}

void makeBokehKernelFromParams(const MediaParams& params, float radius, BokehKernel& out)
{
    // The zoom sets the number of sectors (and transforms) per level, so it must stay in its
    // slider's range.
    static const ParamRange kCurvature{paramKey("BKbc"), 0.0, -100.0, 100.0};
    static const ParamRange kRotation{paramKey("BKro"), 0.0, 0.0, 360.0};
    static const ParamRange kCreamy{paramKey("BKcr"), 10.0, -100.0, 100.0};
    static const ParamRange kZoom{paramKey("BKsf"), 0.0, 0.0, 100.0};
    makeBokehKernel(EditParams::readText(params, paramKey("BKas")), EditParams::readFloat(params, kCurvature),
                    EditParams::readFloat(params, kRotation), EditParams::readFloat(params, kCreamy),
                    EditParams::readFloat(params, kZoom), EditParams::readBool(params, paramKey("BKqb"), false), radius,
                    out);
}
