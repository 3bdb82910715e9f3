#include "GenFilter/filters/SpotFixGeometry.h"

#include <algorithm>
#include <cmath>

#include <QJsonValue>

namespace SpotFixGeometry {

namespace {

constexpr double kLimit = 1073741824.0; // 2^30: rectangles of far-off strokes stay integers

int limited(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, -kLimit, kLimit));
}

} // namespace

BrushStroke strokeOf(const SpotFixInfo& spot)
{
    BrushStroke stroke;
    stroke.fromJson(QJsonValue(spot.stroke));
    return stroke;
}

bool hasUsableSource(const SpotFixInfo& spot)
{
    if (spot.source.isEmpty())
        return false;
    const QPointF& p = spot.source.first();
    return std::fabs(p.x()) <= 2.0 && std::fabs(p.y()) <= 2.0; // false for NaN too
}

IntRect pixelRect(const BrushStroke& stroke, const IntRect& full)
{
    if (stroke.points().isEmpty())
        return IntRect();
    const QRectF r = stroke.boundingRect(full);
    return IntRect(limited(std::floor(r.x())), limited(std::floor(r.y())), limited(std::ceil(r.x() + r.width())),
                   limited(std::ceil(r.y() + r.height())));
}

IntRect maskRect(const BrushStroke& stroke, const IntRect& full)
{
    const IntRect r = pixelRect(stroke, full);
    return r.IsEmpty() ? r : r.Expanded(1);
}

BrushStroke eraseStroke(const BrushStroke& stroke, const IntRect& full)
{
    BrushStroke e = stroke;
    e.setOpacity(100);
    const float w = float(full.Width()), h = float(full.Height());
    const float d = std::sqrt(w * w + h * h);
    const float r = std::max(float(stroke.size()) * d * 0.5f, 0.0f);
    const float big = r + std::max((float(stroke.feather()) * 0.01f * 0.995f + 0.005f) * r, 0.0f);
    const int n = limited(double(std::ceil(big)));
    if (d > 0.0f)
        e.setSize(double(2.0f * float(n) / d));
    e.setFeather(0);
    return e;
}

Vector2<float> sourceCorner(const SpotFixInfo& spot, const BrushStroke& stroke, const IntRect& full,
                            const IntRect& mask, int clipLeft, int clipTop)
{
    const QPointF& s = spot.source.first();
    const float ox = float(double(full.Width()) * s.x());
    const float oy = float(double(full.Height()) * s.y());
    const QRectF b = stroke.boundingRect(full);
    const float x = float(clipLeft - mask.left) + (float(double(mask.left) - b.x()) + ox);
    const float y = float(clipTop - mask.top) + (float(double(mask.top) - b.y()) + oy);
    return Vector2<float>(x, y);
}

SpotRects spotRects(const SpotFixInfo& spot, const IntRect& full)
{
    SpotRects out;
    const BrushStroke stroke = strokeOf(spot);
    out.mask = maskRect(stroke, full);
    if (out.mask.IsEmpty())
        return out;
    out.footprint = maskRect(eraseStroke(stroke, full), full).Union(out.mask);
    if (!hasUsableSource(spot) || stroke.opacity() < 1)
        return out;
    const Vector2<float> corner = sourceCorner(spot, stroke, full, out.mask, out.mask.left, out.mask.top);
    const int fx = limited(double(std::floor(corner.x))), fy = limited(double(std::floor(corner.y)));
    // The bilinear read takes the pixel right of and below every source pixel.
    out.source
        = IntRect(fx, fy, limited(double(fx) + out.mask.Width() + 1), limited(double(fy) + out.mask.Height() + 1))
              .Expanded(1);
    return out;
}

} // namespace SpotFixGeometry
