#pragma once

#include "FrameworkLib/mediaitems/RadialRegion.h"

// A soft band along a line (type 2), or a graduated edge covering the side of positive v
// (type 3, half-planar). radiusX is the half-length of the lines (fifty diagonals) and
// radiusY the half-width of the band before feathering.
class PlanarRegion : public RadialRegion
{
public:
    explicit PlanarRegion(int type = 2);
    PlanarRegion(const PlanarRegion&) = default;
    PlanarRegion& operator=(const PlanarRegion&) = default;
    ~PlanarRegion() override = default;

    std::shared_ptr<SingleRegion> clone() const override;
    void resetGeometry() override;
    void validate() override;
    int type() const override { return type_; }
    void setType(int type) { type_ = type; }
    void drag(const QPointF& pointer, Qt::KeyboardModifiers modifiers, const QPointF& pressPoint,
              const SingleRegion& atPress, const IntRect& image) override;
    void outline(bool full, const IntRect& image, QPainterPath& path, bool shortHalfPlane) const override;
    int hitTest(const QPointF& pointer, bool full, const IntRect& image, float zoom) const override;
    void geometry(QPainterPath& inner, QPainterPath& outer, QPolygonF& handles, QPointF& centrePixels,
                  const IntRect& image, float scale) const override;

protected:
    bool acceptType(int type) override;

private:
    int type_ = 2;
};

Q_DECLARE_METATYPE(PlanarRegion)
