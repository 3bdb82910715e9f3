#pragma once

#include "FrameworkLib/mediaitems/SingleRegion.h"

#include <QMetaType>

class QJsonValue;

// A rotated ellipse with a soft edge: full inside the inner outline (the radii times
// 1 - feather), none beyond the outer one (times 1 + feather). PlanarRegion reuses its
// fields and its text form.
class RadialRegion : public SingleRegion
{
public:
    RadialRegion();
    RadialRegion(const RadialRegion&) = default;
    RadialRegion& operator=(const RadialRegion&) = default;
    ~RadialRegion() override = default;

    // The region's text: a JSON string literal, quotes included, e.g. "1 0 0 0 0.2 0.2 0 0.4".
    QString toString() const override;

    std::shared_ptr<SingleRegion> clone() const override;
    void resetGeometry() override;
    void validate() override;
    void appendNumbers(QStringList& parts) const override;
    void takeNumbers(QStringList& parts) override;
    int type() const override { return 1; }
    void drag(const QPointF& pointer, Qt::KeyboardModifiers modifiers, const QPointF& pressPoint,
              const SingleRegion& atPress, const IntRect& image) override;
    void outline(bool full, const IntRect& image, QPainterPath& path, bool shortHalfPlane) const override;
    int hitTest(const QPointF& pointer, bool full, const IntRect& image, float zoom) const override;
    float weight() const override;
    float angleTo(const QPointF& pointer, const IntRect& image) const override;
    QPointF centreInPixels(const IntRect& image) const override;
    QPointF centre() const override { return centre_; }
    void setCentreFromPixels(const QPointF& pixel, const IntRect& image) override;
    void setCentre(const QPointF& centre) override { centre_ = centre; }
    void geometry(QPainterPath& inner, QPainterPath& outer, QPolygonF& handles, QPointF& centrePixels,
                  const IntRect& image, float scale) const override;
    void transform(const QTransform& t, double scale) override;
    void rotateOrFlip(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical) override;

    // Reads the text form; withOpacity takes a trailing opacity (as in mask texts). A value
    // that is not a string of at least eight parts, or of another type, changes nothing.
    virtual void fromJson(const QJsonValue& value, bool withOpacity);
    void setAngle(float a) { angle = a; }
    // 1 while the inner outline is too small on screen for its handles, 0 when large.
    float handleFade(const IntRect& image, float zoom) const;

    // Centres and geometry equal; id, the part fields and the planar type are not compared.
    bool operator==(const RadialRegion& o) const;
    bool operator!=(const RadialRegion& o) const { return !(*this == o); }

    float radiusX = 0.2f;
    float radiusY = 0.2f;
    float angle = 0.0f; // clockwise on screen
    float feather = 0.4f;

protected:
    // Clockwise screen angle in radians of a vector (y grows downwards).
    static double screenAngle(const QPointF& d);
    // Shift holds angles to eighths of a turn.
    static double snappedAngle(double theta);
    // Local coordinates (u along the angle, v a quarter turn clockwise) of a pixel point.
    QPointF toLocal(const QPointF& pixel, const IntRect& image) const;
    QPointF toPixels(const QPointF& local, const IntRect& image) const;
    // Reads the type and polarity parts; false when the type is not one this class takes.
    virtual bool acceptType(int type);
    // Puts back the geometry of a region at press (a drag that would divide by nothing).
    void restoreGeometry(const SingleRegion& atPress);
    // Shared by both kinds: a move of the whole region, with Shift keeping it straight.
    void moveBy(const QPointF& pointer, Qt::KeyboardModifiers modifiers, const QPointF& pressPoint,
                const SingleRegion& atPress, const IntRect& image);

    QPointF centre_;
};

// The region type of a mask item string: its first character as a digit, else 0.
int regionTypeOf(const QJsonValue& value);

Q_DECLARE_METATYPE(RadialRegion)
