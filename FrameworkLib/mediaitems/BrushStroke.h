#pragma once

#include "FrameworkLib/mediaitems/Stroke.h"

#include <QList>
#include <QMetaType>

class QJsonValue;

// A polyline painted with a round brush: points in fractions of the image width and
// height, a size in fractions of the image diagonal, feather and opacity in percent.
// `inverted` is the erase mode.
class BrushStroke : public Stroke
{
public:
    BrushStroke() = default;
    BrushStroke(bool inverted, double size, int feather, int opacity, const QPointF& firstPoint, int pin);
    // Reads the legacy text form of old masks.
    explicit BrushStroke(const QString& legacyText);
    explicit BrushStroke(const QList<QPointF>& points);

    void set(bool inverted, double size, int feather, int opacity, const QPointF& firstPoint);
    // Fills the stroke in from its JSON form; what the value does not supply stays.
    void fromJson(const QJsonValue& value);

    double size() const { return double(size_); }
    void setSize(double size);
    int feather() const { return feather_; }
    void setFeather(int feather);
    void setFeather(float feather);
    int opacity() const { return opacity_; }
    void setOpacity(int opacity);
    void setOpacity(float opacity);

    const QList<QPointF>& points() const { return points_; }
    QList<QPointF>& points() { return points_; }
    void addPoint(const QPointF& p) { points_.append(p); }

    void translate(const QPointF& offset) override;
    QRectF boundingRect(const IntRect& imageRect) const override;
    IntRect pixelBounds(const IntRect& imageRect) const override;
    QByteArray toByteArray() const override;
    QString toString() const override;

    bool operator==(const BrushStroke& o) const;
    bool operator!=(const BrushStroke& o) const { return !(*this == o); }
    // True when other is this stroke drawn further; out then gets other's brush and
    // the points other adds.
    bool tailAfter(const BrushStroke& other, BrushStroke& out) const;
    // The brush radius and feather width in pixels for an image of the given size; the
    // rasteriser uses the same figures.
    static void extent(double width, double height, float size, int feather, float& radius, float& featherWidth);

private:
    QList<QPointF> points_;
    float size_ = 300.0f;
    qint32 feather_ = 50;
    qint32 opacity_ = 10;
};

Q_DECLARE_METATYPE(BrushStroke)
