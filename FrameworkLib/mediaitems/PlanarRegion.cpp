#include "FrameworkLib/mediaitems/PlanarRegion.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const int registered = [] {
    qRegisterMetaType<PlanarRegion>("PlanarRegion");
    return 0;
}();

constexpr double kPi = 3.141592654;

} // namespace

PlanarRegion::PlanarRegion(int type) : type_(type)
{
    (void)registered;
    resetGeometry();
}

std::shared_ptr<SingleRegion> PlanarRegion::clone() const
{
    return std::make_shared<PlanarRegion>(*this);
}

void PlanarRegion::resetGeometry()
{
    RadialRegion::resetGeometry();
    radiusX = 50.0f;
    radiusY = 0.1f;
    feather = 1.0f;
}

void PlanarRegion::validate()
{
    RadialRegion::validate();
    if (type_ != 2 && type_ != 3)
        type_ = 2;
    radiusX = 50.0f;
}

bool PlanarRegion::acceptType(int t)
{
    if (t != 2 && t != 3)
        return false;
    type_ = t;
    return true;
}

void PlanarRegion::geometry(QPainterPath& inner, QPainterPath& outer, QPolygonF& handles, QPointF& centrePixels,
                            const IntRect& image, float scale) const
{
    centrePixels = centreInPixels(image);
    QTransform toImage;
    toImage.translate(centrePixels.x(), centrePixels.y());
    toImage.rotateRadians(double(angle));
    const double D = diagonalOf(image);
    const double L = double(radiusX) * D * double(scale);
    const double w = (1.0 + double(feather)) * double(radiusY) * D * double(scale);
    if (1.0 - double(feather) >= 0) {
        QPainterPath line;
        line.moveTo(L, 0);
        line.lineTo(-L, 0);
        inner = toImage.map(line);
    }
    QPainterPath edges;
    if (type_ == 2) {
        edges.moveTo(L, w);
        edges.lineTo(-L, w);
    }
    edges.moveTo(L, -w);
    edges.lineTo(-L, -w);
    outer = toImage.map(edges);
    handles = toImage.map(QPolygonF({QPointF(0, 0)}));
}

void PlanarRegion::outline(bool full, const IntRect& image, QPainterPath& path, bool shortHalfPlane) const
{
    if (!full) {
        RadialRegion::outline(false, image, path, shortHalfPlane);
        return;
    }
    const double D = diagonalOf(image);
    const double L = double(radiusX) * D;
    const double E = (1.0 + double(feather)) * double(radiusY) * D;
    QPolygonF local;
    local << QPointF(-L, -E) << QPointF(L, -E);
    if (type_ == 2) {
        local << QPointF(L, E) << QPointF(-L, E);
    } else {
        // The covered side reaches past the image; drawn short it stops 50 pixels past the line.
        const double K = shortHalfPlane ? 50.0 : (1.0 + double(feather)) * D * (double(radiusY) + 1.0);
        local << QPointF(L, K) << QPointF(-L, K);
    }
    local << QPointF(-L, -E);
    QPolygonF mapped;
    for (const QPointF& p : local)
        mapped << toPixels(p, image);
    path.addPolygon(mapped);
    path.closeSubpath();
}

int PlanarRegion::hitTest(const QPointF& pointer, bool full, const IntRect& image, float zoom) const
{
    if (originalShown())
        return NoPart;
    const double h = toleranceFor(zoom);
    const QPointF local = toLocal(pointer, image);
    const double u = local.x();
    const double v = local.y();
    if (!full)
        return std::hypot(u, v) < h ? CentrePart : NoPart;
    const double w = (1.0 + double(feather)) * double(radiusY) * diagonalOf(image);
    if (std::fabs(v + w) < h || (type_ == 2 && std::fabs(v - w) < h))
        return OuterEdgePart;
    if (std::hypot(u, v) < h)
        return HandlePlusU;
    if (std::fabs(v) < h)
        return InnerEdgePart;
    if (type_ == 2)
        return std::fabs(v) < w ? InsidePart : NoPart;
    if (type_ == 3)
        return (v < 0 && std::fabs(v) < w) ? InsidePart : NoPart;
    return NoPart;
}

void PlanarRegion::drag(const QPointF& pointer, Qt::KeyboardModifiers modifiers, const QPointF& pressPoint,
                        const SingleRegion& atPress, const IntRect& image)
{
    const auto* press = dynamic_cast<const RadialRegion*>(&atPress);
    const double D = diagonalOf(image);
    if (!press || !std::isfinite(D) || D < 1e-7)
        return;
    if (grabbedPart == InsidePart || grabbedPart == HandlePlusU) {
        moveBy(pointer, modifiers, pressPoint, atPress, image);
        return;
    }
    const QPointF O = halfSizeOf(image);
    const QPointF d = (pointer - O) / D - centre_;
    const QPointF dPress = (pressPoint - O) / D - centre_;
    if (grabbedPart == InnerEdgePart) {
        double a = double(press->angle) + screenAngle(d) - screenAngle(dPress);
        if (modifiers & Qt::ShiftModifier)
            a = snappedAngle(a);
        if (std::isfinite(a))
            angle = float(a);
        else
            restoreGeometry(atPress);
        return;
    }
    if (grabbedPart != OuterEdgePart)
        return;
    const double alpha = double(angle);
    const QPointF n(-std::sin(alpha), std::cos(alpha));
    const double pressAcross = QPointF::dotProduct(dPress, n);
    // A press on the centre line gives no width to scale.
    if (!std::isfinite(pressAcross) || std::fabs(pressAcross) < 1e-7) {
        restoreGeometry(atPress);
        return;
    }
    const double r = QPointF::dotProduct(d, n) / pressAcross;
    const double width = std::max(0.001, std::fabs(double(press->radiusY) * r));
    if (!std::isfinite(width)) {
        restoreGeometry(atPress);
        return;
    }
    radiusY = float(width);
    if (type_ == 3) {
        // Dragging the edge across the centre line turns the half-plane over, and back.
        const bool flipped = std::fabs(alpha - double(press->angle)) > 1e-7;
        if (flipped != (r < 0))
            angle = float(alpha + (r < 0 ? kPi : -kPi));
    }
}
