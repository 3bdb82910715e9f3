#pragma once

#include "FrameworkLib/mediaitems/Stroke.h"

#include <QPointF>
#include <QStringList>
#include <QUuid>
#include <Qt>

#include <memory>

class QPainterPath;
class QPolygonF;
class QTransform;

// A geometric mask item: a radial, planar or half-planar region. Lengths are fractions of
// the image diagonal D and positions offsets from the half-size point O = (W/2, H/2), so a
// region keeps its place whatever the resolution it is drawn at. Besides the mask item
// interface it carries what the in-preview tools need: outlines, hit tests and drags.
class SingleRegion : public Stroke
{
public:
    // Parts returned by hit tests and held in hoverPart and grabbedPart. Planar regions
    // read 3 as the centre line, 4 as an edge line and 5 as the centre point.
    enum Part
    {
        NoPart = 0,
        CentrePart = 1, // from a centre-only test
        InsidePart = 2,
        InnerEdgePart = 3,
        OuterEdgePart = 4,
        HandlePlusU = 5,
        HandleMinusV = 6,
        HandleMinusU = 7,
        HandlePlusV = 8
    };

    ~SingleRegion() override = default;

    // The full outline's bounds, in pixels.
    QRectF boundingRect(const IntRect& image) const override;

    // A copy of every field, kept by the tools as the state at press of a drag.
    virtual std::shared_ptr<SingleRegion> clone() const = 0;
    virtual void resetGeometry() = 0;
    // Replaces unusable numbers and clamps the rest into range.
    virtual void validate() = 0;
    virtual void appendNumbers(QStringList& parts) const = 0;
    // Reads and removes six geometry numbers and an optional "p<pin>" token, then validates.
    virtual void takeNumbers(QStringList& parts) = 0;
    // 1 radial, 2 planar, 3 half-planar.
    virtual int type() const = 0;

    virtual bool grab(int part);
    virtual void release();
    virtual void drag(const QPointF& /*pointer*/, Qt::KeyboardModifiers /*modifiers*/, const QPointF& /*pressPoint*/,
                      const SingleRegion& /*atPress*/, const IntRect& /*image*/)
    {}
    virtual void outline(bool full, const IntRect& image, QPainterPath& path, bool shortHalfPlane) const = 0;
    virtual int hitTest(const QPointF& /*pointer*/, bool /*full*/, const IntRect& /*image*/, float /*zoom*/) const
    {
        return NoPart;
    }
    // Area-like weight for the collection's centre.
    virtual float weight() const = 0;
    // Clockwise screen angle in radians from the centre to the pointer.
    virtual float angleTo(const QPointF& pointer, const IntRect& image) const = 0;
    virtual QPointF centreInPixels(const IntRect& image) const = 0;
    virtual QPointF centre() const = 0;
    virtual void setCentreFromPixels(const QPointF& pixel, const IntRect& image) = 0;
    virtual void setCentre(const QPointF& centre) = 0;
    // Drawing geometry in pixels; scale multiplies the lengths only.
    virtual void geometry(QPainterPath& inner, QPainterPath& outer, QPolygonF& handles, QPointF& centrePixels,
                          const IntRect& image, float scale) const = 0;
    // New image geometry: t maps centres (in diagonals), scale multiplies the radii.
    virtual void transform(const QTransform& t, double scale) = 0;
    // One quarter turn or flip of the image; several act in the order left or else right
    // turn, horizontal flip, vertical flip.
    virtual void rotateOrFlip(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical) = 0;

    int hoverPart = NoPart;
    int grabbedPart = NoPart;
    float opacity = 1.0f;
    QUuid id; // links a region under edit to its mask item; never written

    // Image frame of a rectangle: its diagonal and its half-size point.
    static double diagonalOf(const IntRect& image);
    static QPointF halfSizeOf(const IntRect& image);
    // Twenty screen pixels in image pixels.
    static float toleranceFor(float zoom);
    // True while the unedited original is shown: no part is hit then.
    static bool originalShown();

protected:
    SingleRegion() = default;
    SingleRegion(const SingleRegion&) = default;
    SingleRegion& operator=(const SingleRegion&) = default;
};
