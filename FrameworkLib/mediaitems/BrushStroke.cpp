#include "FrameworkLib/mediaitems/BrushStroke.h"

#include "FrameworkLib/mediaitems/MaskNumbers.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const int registered = [] {
    qRegisterMetaType<BrushStroke>("BrushStroke");
    return 0;
}();

// No image is a billion pixels across; the rasteriser bounds its dabs the same way. A
// radius beyond it would overflow to infinity for outsized sizes from old texts.
constexpr float kLargestRadius = 1e9f;

// Pairs of coordinates; an odd count or a number that is not finite gives no points.
// A part that is not a number reads as 0.
QList<QPointF> pointsFromParts(const QVector<QStringRef>& parts)
{
    QList<QPointF> points;
    if (parts.isEmpty() || parts.size() % 2 != 0)
        return points;
    points.reserve(parts.size() / 2);
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const double x = parts.at(i).toDouble();
        const double y = parts.at(i + 1).toDouble();
        if (!std::isfinite(x) || !std::isfinite(y))
            return {};
        points.append(QPointF(x, y));
    }
    return points;
}

int roundedPercent(double fraction)
{
    return MaskNumbers::clampPercent(std::floor(fraction * 100.0 + 0.5));
}

QString fixed9(float v)
{
    return QString::number(double(v), 'f', 9);
}

} // namespace

BrushStroke::BrushStroke(bool inverted, double size, int feather, int opacity, const QPointF& firstPoint, int pin)
{
    set(inverted, size, feather, opacity, firstPoint);
    this->pin = pin;
}

BrushStroke::BrushStroke(const QList<QPointF>& points) : points_(points) {}

BrushStroke::BrushStroke(const QString& text)
{
    const int close = text.indexOf(QLatin1Char(')'));
    // Without its closing parenthesis the text is no stroke at all.
    if (text.isEmpty() || close < 0)
        return;
    const QStringList params = text.mid(1, close - 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool mode = inverted;
    float size = size_;
    int feather = feather_;
    int opacity = opacity_;
    if (params.size() > 0)
        mode = params.at(0).toInt() != 0;
    if (params.size() > 1) {
        const float s = params.at(1).toFloat();
        if (!std::isfinite(s))
            return;
        size = s;
    }
    if (params.size() > 2)
        feather = MaskNumbers::clampPercent(params.at(2).toInt());
    if (params.size() > 3)
        opacity = MaskNumbers::clampPercent(params.at(3).toInt());
    inverted = mode;
    size_ = size;
    feather_ = feather;
    opacity_ = opacity;
    QString rest = text.mid(close + 2);
    rest.chop(1);
    points_ = pointsFromParts(rest.splitRef(QLatin1Char(','), Qt::SkipEmptyParts));
}

void BrushStroke::set(bool inv, double size, int feather, int opacity, const QPointF& firstPoint)
{
    inverted = inv;
    setSize(size);
    setFeather(feather);
    setOpacity(opacity);
    points_ = {firstPoint};
}

void BrushStroke::setSize(double size)
{
    // A size beyond the float range would make every extent infinite.
    if (MaskNumbers::isFiniteFloat(size))
        size_ = float(size);
}

void BrushStroke::setFeather(int feather)
{
    feather_ = MaskNumbers::clampPercent(feather);
}

void BrushStroke::setFeather(float feather)
{
    if (!std::isnan(feather))
        feather_ = MaskNumbers::clampPercent(std::trunc(double(feather)));
}

void BrushStroke::setOpacity(int opacity)
{
    opacity_ = MaskNumbers::clampPercent(opacity);
}

void BrushStroke::setOpacity(float opacity)
{
    if (!std::isnan(opacity))
        opacity_ = MaskNumbers::clampPercent(std::trunc(double(opacity)));
}

void BrushStroke::fromJson(const QJsonValue& value)
{
    QJsonArray array;
    if (value.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
        if (doc.isArray())
            array = doc.array();
    } else {
        array = value.toArray();
    }
    if (array.size() != 2 || !array.at(0).isArray())
        return;
    const QJsonArray params = array.at(0).toArray().at(0).toArray();
    if (params.size() != 4 && params.size() != 5)
        return;
    // One unreadable number makes the whole parameter set unreadable.
    for (const QJsonValue& p : params)
        if (p.isDouble() && !std::isfinite(p.toDouble()))
            return;
    const double size = params.at(1).toDouble(0.0);
    if (!MaskNumbers::isFiniteFloat(size))
        return;
    inverted = params.at(0).toDouble(0.0) != 0.0;
    size_ = float(size);
    feather_ = roundedPercent(params.at(2).toDouble(0.0));
    opacity_ = roundedPercent(params.at(3).toDouble(0.0));
    if (params.size() == 5)
        pin = params.at(4).toInt(0);
    const QString coordinates = array.at(1).toArray().at(0).toString();
    points_ = pointsFromParts(coordinates.splitRef(QLatin1Char(','), Qt::SkipEmptyParts));
}

void BrushStroke::translate(const QPointF& offset)
{
    for (QPointF& p : points_)
        p += offset;
}

void BrushStroke::extent(double width, double height, float size, int feather, float& radius, float& featherWidth)
{
    const float r = float(std::sqrt(width * width + height * height)) * size * 0.5f;
    radius = r > 0.0f ? std::min(r, kLargestRadius) : 0.0f;
    featherWidth = (float(feather) * 0.01f * 0.995f + 0.005f) * radius;
}

QRectF BrushStroke::boundingRect(const IntRect& imageRect) const
{
    const double w = double(imageRect.Width());
    const double h = double(imageRect.Height());
    const double largest = 3.4028234663852886e38;
    double minX = largest, minY = largest;
    double maxX = -largest, maxY = -largest;
    // Coordinates are any finite doubles; scaled to pixels they could overflow and make
    // the extent infinite, so a point is taken no further out than the largest float.
    for (const QPointF& p : points_) {
        const double x = std::clamp(p.x() * w, -largest, largest);
        const double y = std::clamp(p.y() * h, -largest, largest);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    float r, f;
    extent(w, h, size_, feather_, r, f);
    const double u = double(std::max(f, 0.0f) + r);
    return QRectF(minX - u, minY - u, (maxX + u) - (minX - u), (maxY + u) - (minY - u));
}

IntRect BrushStroke::pixelBounds(const IntRect& imageRect) const
{
    const QRectF r = boundingRect(imageRect);
    return IntRect(int(std::floor(r.x())), int(std::floor(r.y())), int(std::ceil(r.x() + r.width())),
                   int(std::ceil(r.y() + r.height())));
}

QByteArray BrushStroke::toByteArray() const
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << quint8(inverted ? 1 : 0) << double(size_) << qint32(feather_) << qint32(opacity_) << qint32(pin);
    }
    // The points in little-endian order whatever the machine, so signatures agree.
    const int head = bytes.size();
    bytes.resize(head + points_.size() * 16);
    char* dst = bytes.data() + head;
    for (const QPointF& p : points_) {
        for (const double d : {p.x(), p.y()}) {
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            qToLittleEndian(bits, dst);
            dst += 8;
        }
    }
    return bytes;
}

QString BrushStroke::toString() const
{
    QString text = QStringLiteral("[[[%1,%2,%3,%4")
                       .arg(inverted ? 1 : 0)
                       .arg(fixed9(size_), fixed9(float(feather_) * 0.01f), fixed9(float(opacity_) * 0.01f));
    if (pin != 0)
        text += QStringLiteral(",%1").arg(pin);
    text += QStringLiteral("]],[\"");
    text.reserve(text.size() + points_.size() * 20 + 4);
    for (int i = 0; i < points_.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(points_.at(i).x(), 'g', 6) + QLatin1Char(',')
            + QString::number(points_.at(i).y(), 'g', 6);
    }
    text += QStringLiteral("\"]]");
    return text;
}

namespace {
bool samePoints(const QList<QPointF>& a, const QList<QPointF>& b, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(a.at(i).x() - b.at(i).x()) > 1e-12 || std::fabs(a.at(i).y() - b.at(i).y()) > 1e-12)
            return false;
    return true;
}
} // namespace

bool BrushStroke::operator==(const BrushStroke& o) const
{
    return points_.size() == o.points_.size() && samePoints(points_, o.points_, points_.size()) && size_ == o.size_
        && feather_ == o.feather_ && opacity_ == o.opacity_ && inverted == o.inverted && pin == o.pin;
}

bool BrushStroke::tailAfter(const BrushStroke& other, BrushStroke& out) const
{
    if (inverted != other.inverted || size_ != other.size_ || feather_ != other.feather_ || opacity_ != other.opacity_
        || other.points_.size() < points_.size() || !samePoints(points_, other.points_, points_.size()))
        return false;
    out.inverted = other.inverted;
    out.size_ = other.size_;
    out.feather_ = other.feather_;
    out.opacity_ = other.opacity_;
    out.points_ = other.points_.mid(points_.size());
    return true;
}
