#include "FrameworkLib/mediaitems/RadialRegion.h"

#include "FrameworkLib/mediaitems/MaskNumbers.h"

#include <QJsonValue>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const int registered = [] {
    qRegisterMetaType<RadialRegion>("RadialRegion");
    return 0;
}();

constexpr double kPi = 3.141592654;
constexpr float kHalfPi = 1.5707964f;

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

enum class TokenKind
{
    Number,
    NotANumber,
    NotFinite
};

// Region texts come from sidecars and presets: "inf", "nan" and numbers beyond the float
// range are told apart from words so that each caller can decide what they mean.
float tokenValue(const QString& token, TokenKind& kind)
{
    bool ok = false;
    const double d = token.toDouble(&ok);
    if (ok) {
        kind = MaskNumbers::isFiniteFloat(d) ? TokenKind::Number : TokenKind::NotFinite;
        return kind == TokenKind::Number ? float(d) : 0.0f;
    }
    QString t = token.trimmed().toLower();
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        t.remove(0, 1);
    kind = (t == QLatin1String("inf") || t == QLatin1String("infinity") || t == QLatin1String("nan"))
        ? TokenKind::NotFinite
        : TokenKind::NotANumber;
    return 0.0f;
}

// A geometry number: words and values that are not finite read as 0.
float geometryNumber(const QString& token)
{
    TokenKind kind;
    return tokenValue(token, kind);
}

// Drags divide by distances that can vanish (a press at the centre, a feather of 1).
bool usableDivisor(double d)
{
    return std::isfinite(d) && std::fabs(d) >= 1e-7;
}

QPointF constrainedMove(const QPointF& delta)
{
    const double phi = QLineF(QPointF(0, 0), delta).angle();
    const double dx = delta.x();
    const double dy = delta.y();
    if (phi <= 22.5 || phi >= 337.5 || (phi >= 157.5 && phi <= 202.5))
        return QPointF(dx, 0);
    if ((phi >= 67.5 && phi <= 112.5) || (phi >= 247.5 && phi <= 292.5))
        return QPointF(0, dy);
    if ((phi >= 22.5 && phi <= 67.5) || (phi >= 202.5 && phi <= 247.5)) {
        const double m = std::min(std::fabs(dx), std::fabs(dy));
        return QPointF(dx >= 0 ? m : -m, dy >= 0 ? m : -m);
    }
    const double m = std::min(dx, dy);
    return QPointF(m, m);
}

} // namespace

double RadialRegion::screenAngle(const QPointF& d)
{
    return -QLineF(QPointF(0, 0), d).angle() * kPi / 180.0;
}

double RadialRegion::snappedAngle(double theta)
{
    const float quarter = float(M_PI / 4.0);
    return std::floor(theta / quarter + 0.5) * quarter + 0.0001;
}

RadialRegion::RadialRegion()
{
    (void)registered;
}

QString RadialRegion::toString() const
{
    QStringList parts;
    parts << QString::number(type()) << QString::number(inverted ? 1 : 0) << number(centre_.x()) << number(centre_.y())
          << number(radiusX) << number(radiusY) << number(angle) << number(feather);
    if (pin != 0)
        parts << QStringLiteral("p%1").arg(pin);
    return QLatin1Char('"') + parts.join(QLatin1Char(' ')) + QLatin1Char('"');
}

std::shared_ptr<SingleRegion> RadialRegion::clone() const
{
    return std::make_shared<RadialRegion>(*this);
}

void RadialRegion::resetGeometry()
{
    centre_ = QPointF(0, 0);
    radiusX = 0.2f;
    radiusY = 0.2f;
    angle = 0.0f;
    feather = 0.4f;
    hoverPart = NoPart;
    grabbedPart = NoPart;
}

void RadialRegion::validate()
{
    hoverPart = std::clamp(hoverPart, 0, 8);
    grabbedPart = std::clamp(grabbedPart, 0, 8);
    if (!std::isfinite(centre_.x()) || !std::isfinite(centre_.y()))
        centre_ = QPointF(0, 0);
    if (!std::isfinite(radiusX))
        radiusX = 0.2f;
    if (!std::isfinite(radiusY))
        radiusY = 0.2f;
    if (!std::isfinite(angle))
        angle = 0.0f;
    if (!std::isfinite(feather))
        feather = 0.4f;
    // Negative sizes would turn the outlines inside out and the rasteriser's semi-axes to 0.
    radiusX = std::max(radiusX, 0.0f);
    radiusY = std::max(radiusY, 0.0f);
    feather = std::max(feather, 0.0f);
}

void RadialRegion::appendNumbers(QStringList& parts) const
{
    parts.append(QStringList{number(centre_.x()), number(centre_.y()), number(radiusX), number(radiusY), number(angle),
                             number(feather)}
                     .join(QLatin1Char(' ')));
}

void RadialRegion::takeNumbers(QStringList& parts)
{
    resetGeometry();
    if (parts.size() >= 6) {
        centre_ = QPointF(double(geometryNumber(parts.at(0))), double(geometryNumber(parts.at(1))));
        radiusX = geometryNumber(parts.at(2));
        radiusY = geometryNumber(parts.at(3));
        angle = geometryNumber(parts.at(4));
        feather = geometryNumber(parts.at(5));
        parts.erase(parts.begin(), parts.begin() + 6);
    }
    if (!parts.isEmpty() && parts.first().startsWith(QLatin1Char('p'))) {
        pin = parts.first().mid(1).toInt();
        parts.removeFirst();
    }
    validate();
}

bool RadialRegion::acceptType(int t)
{
    return t == 1;
}

void RadialRegion::fromJson(const QJsonValue& value, bool withOpacity)
{
    if (!value.isString())
        return;
    QStringList parts = value.toString().split(QLatin1Char(' '));
    if (parts.size() < 8 || !acceptType(parts.takeFirst().toInt()))
        return;
    inverted = parts.takeFirst().toInt() != 0;
    takeNumbers(parts);
    if (withOpacity && parts.size() == 1) {
        TokenKind kind;
        const float o = tokenValue(parts.first(), kind);
        // An opacity that is no finite number says nothing: the old one stays.
        if (kind != TokenKind::NotFinite)
            opacity = o;
    }
}

QPointF RadialRegion::toLocal(const QPointF& pixel, const IntRect& image) const
{
    const QPointF p = pixel - halfSizeOf(image) - diagonalOf(image) * centre_;
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    return QPointF(p.x() * c + p.y() * s, -p.x() * s + p.y() * c);
}

QPointF RadialRegion::toPixels(const QPointF& local, const IntRect& image) const
{
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    return centreInPixels(image) + QPointF(local.x() * c - local.y() * s, local.x() * s + local.y() * c);
}

QPointF RadialRegion::centreInPixels(const IntRect& image) const
{
    return halfSizeOf(image) + diagonalOf(image) * centre_;
}

void RadialRegion::setCentreFromPixels(const QPointF& pixel, const IntRect& image)
{
    centre_ = (pixel - halfSizeOf(image)) / diagonalOf(image);
}

float RadialRegion::weight() const
{
    return radiusX * radiusY * 3.1415927f;
}

float RadialRegion::angleTo(const QPointF& pointer, const IntRect& image) const
{
    const QPointF d = (pointer - halfSizeOf(image)) / diagonalOf(image) - centre_;
    return float(-QLineF(QPointF(0, 0), d).angle() * kPi / 180.0);
}

void RadialRegion::geometry(QPainterPath& inner, QPainterPath& outer, QPolygonF& handles, QPointF& centrePixels,
                            const IntRect& image, float scale) const
{
    centrePixels = centreInPixels(image);
    QTransform toImage;
    toImage.translate(centrePixels.x(), centrePixels.y());
    toImage.rotateRadians(double(angle));
    const double D = diagonalOf(image);
    const double a = double(radiusX) * D * double(scale);
    const double b = double(radiusY) * D * double(scale);
    const double in = 1.0 - double(feather);
    const double out = 1.0 + double(feather);
    if (in >= 0) {
        QPainterPath e;
        e.addEllipse(QPointF(0, 0), in * a, in * b);
        inner = toImage.map(e);
    }
    QPainterPath e;
    e.addEllipse(QPointF(0, 0), out * a, out * b);
    outer = toImage.map(e);
    handles
        = toImage.map(QPolygonF({QPointF(in * a, 0), QPointF(0, -in * b), QPointF(-in * a, 0), QPointF(0, in * b)}));
}

void RadialRegion::outline(bool full, const IntRect& image, QPainterPath& path, bool /*shortHalfPlane*/) const
{
    if (!full) {
        const QPointF c = centreInPixels(image);
        path.addRect(c.x() - 50.0, c.y() - 50.0, 100.0, 100.0);
        return;
    }
    QPainterPath inner, outer;
    QPolygonF handles;
    QPointF c;
    geometry(inner, outer, handles, c, image, 1.0f);
    path.addPath(outer);
}

float RadialRegion::handleFade(const IntRect& image, float zoom) const
{
    const double h = toleranceFor(zoom);
    const double r = (double(radiusX) + double(radiusY)) / 2.0 * diagonalOf(image) * (1.0 - double(feather));
    double k = (r - 1.5 * h) / (0.5 * h);
    if (r < 1.5 * h)
        k = 0.0;
    else if (r >= 2.0 * h)
        k = 1.0;
    return float(1.0 - k);
}

int RadialRegion::hitTest(const QPointF& pointer, bool full, const IntRect& image, float zoom) const
{
    if (originalShown())
        return NoPart;
    const double h = toleranceFor(zoom);
    const QPointF local = toLocal(pointer, image);
    const double u = local.x();
    const double v = local.y();
    if (!full)
        return std::hypot(u, v) < h ? CentrePart : NoPart;

    QPainterPath inner, outer;
    QPolygonF handles;
    QPointF c;
    geometry(inner, outer, handles, c, image, 1.0f);
    int candidate = NoPart;
    double nearest = 1e6;
    for (int i = 0; i < handles.size(); ++i) {
        const double dist = QLineF(pointer, handles.at(i)).length();
        if (dist < nearest) {
            nearest = dist;
            candidate = HandlePlusU + i;
        }
    }
    if (nearest > h)
        candidate = NoPart;
    if (candidate != NoPart && handleFade(image, zoom) < 0.99f)
        return candidate;

    const double D = diagonalOf(image);
    const double E = std::hypot(u / double(radiusX), v / double(radiusY));
    const double t = h * (3.0 - 2.0 * std::min(1.0, (double(radiusX) + double(radiusY)) / 2.0));
    const double outerAt = (1.0 + double(feather)) * D;
    if (std::fabs(E - outerAt) <= t)
        return OuterEdgePart;
    if (std::fabs(E - (1.0 - double(feather)) * D) <= t)
        return InnerEdgePart;
    if (E <= outerAt)
        return InsidePart;
    return candidate;
}

void RadialRegion::restoreGeometry(const SingleRegion& atPress)
{
    const auto* press = dynamic_cast<const RadialRegion*>(&atPress);
    if (!press)
        return;
    centre_ = press->centre_;
    radiusX = press->radiusX;
    radiusY = press->radiusY;
    angle = press->angle;
    feather = press->feather;
}

void RadialRegion::moveBy(const QPointF& pointer, Qt::KeyboardModifiers modifiers, const QPointF& pressPoint,
                          const SingleRegion& atPress, const IntRect& image)
{
    const double D = diagonalOf(image);
    if (!usableDivisor(D))
        return;
    QPointF delta = (pointer - pressPoint) / D;
    if (modifiers & Qt::ShiftModifier)
        delta = constrainedMove(delta);
    const QPointF moved = atPress.centre() + delta;
    if (std::isfinite(moved.x()) && std::isfinite(moved.y()))
        centre_ = moved;
}

void RadialRegion::drag(const QPointF& pointer, Qt::KeyboardModifiers modifiers, const QPointF& pressPoint,
                        const SingleRegion& atPress, const IntRect& image)
{
    const auto* press = dynamic_cast<const RadialRegion*>(&atPress);
    const double D = diagonalOf(image);
    if (!press || !usableDivisor(D))
        return;
    if (grabbedPart == InsidePart) {
        moveBy(pointer, modifiers, pressPoint, atPress, image);
        return;
    }
    const QPointF O = halfSizeOf(image);
    const QPointF d = (pointer - O) / D - centre_;
    const QPointF dPress = (pressPoint - O) / D - centre_;
    const double L = double(float(std::hypot(d.x(), d.y())));
    double theta = screenAngle(d);
    if (modifiers & Qt::ShiftModifier)
        theta = snappedAngle(theta);
    const double f0 = double(press->feather);

    double rx = double(radiusX), ry = double(radiusY), a = double(angle), f = double(feather);
    bool ok = true;
    switch (grabbedPart) {
    case InnerEdgePart:
    case OuterEdgePart: {
        const bool innerEdge = grabbedPart == InnerEdgePart;
        const double P = std::hypot(dPress.x(), dPress.y());
        // The outline not dragged stays where it was; a feather of 1 or more has no
        // inner outline to drag.
        const double num = innerEdge ? 1.0 + f0 : 1.0 - f0;
        const double den = innerEdge ? 1.0 - f0 : 1.0 + f0;
        if (den <= 1e-7) {
            ok = false;
            break;
        }
        const double Q = P * num / den;
        if (!usableDivisor(L + Q)) {
            ok = false;
            break;
        }
        const double t = innerEdge ? (Q - L) / (L + Q) : (L - Q) / (L + Q);
        f = std::max(0.0, t);
        const double divisor = innerEdge ? 1.0 + f : 1.0 - f;
        if (!usableDivisor(divisor)) {
            ok = false;
            break;
        }
        double s = num / divisor;
        if (t < 0) {
            if (!usableDivisor(Q)) {
                ok = false;
                break;
            }
            s *= L / Q;
        }
        rx = double(press->radiusX) * s;
        ry = double(press->radiusY) * s;
        break;
    }
    case HandlePlusU:
    case HandleMinusV:
    case HandleMinusU:
    case HandlePlusV: {
        if (1.0 - f0 <= 1e-7) {
            ok = false;
            break;
        }
        const double R = L / (1.0 - f0);
        if (grabbedPart == HandlePlusU) {
            rx = R;
            a = theta;
        } else if (grabbedPart == HandleMinusV) {
            ry = R;
            a = theta - kPi / 2.0;
        } else if (grabbedPart == HandleMinusU) {
            rx = R;
            a = theta - kPi;
        } else {
            ry = R;
            a = theta + 1.570796327;
        }
        break;
    }
    default: return;
    }
    ok = ok && std::isfinite(rx) && std::isfinite(ry) && std::isfinite(a) && std::isfinite(f) && rx >= 0 && ry >= 0;
    if (!ok) {
        restoreGeometry(atPress);
        return;
    }
    radiusX = float(rx);
    radiusY = float(ry);
    angle = float(a);
    feather = float(f);
}

void RadialRegion::transform(const QTransform& t, double scale)
{
    centre_ = t.map(centre_);
    radiusX = float(double(radiusX) * scale);
    radiusY = float(double(radiusY) * scale);
    angle += float(QLineF(t.map(QPointF(0, 0)), t.map(QPointF(1, 0))).angle() * -0.017453292);
}

void RadialRegion::rotateOrFlip(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical)
{
    double x = centre_.x();
    double y = centre_.y();
    if (rotateLeft) {
        const double ox = x;
        x = y;
        y = -ox;
        angle -= kHalfPi;
    } else if (rotateRight) {
        const double ox = x;
        x = -y;
        y = ox;
        angle += kHalfPi;
    }
    if (flipHorizontal) {
        x = -x;
        angle = -angle;
    }
    if (flipVertical) {
        y = -y;
        angle = -angle;
    }
    centre_ = QPointF(x, y);
}

bool RadialRegion::operator==(const RadialRegion& o) const
{
    return std::fabs(centre_.x() - o.centre_.x()) <= 1e-12 && std::fabs(centre_.y() - o.centre_.y()) <= 1e-12
        && radiusX == o.radiusX && radiusY == o.radiusY && angle == o.angle && feather == o.feather
        && opacity == o.opacity && inverted == o.inverted && pin == o.pin;
}

int regionTypeOf(const QJsonValue& value)
{
    if (!value.isString())
        return 0;
    const QString s = value.toString();
    if (s.isEmpty() || s.at(0) < QLatin1Char('0') || s.at(0) > QLatin1Char('9'))
        return 0;
    return s.at(0).digitValue();
}
