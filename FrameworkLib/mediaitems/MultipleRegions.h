#pragma once

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QString>

#include <memory>
#include <utility>

#include "kslib/KSRect.h"

class QTransform;
class SingleRegion;
class RadialRegion;
class PlanarRegion;

// The editable collection of regions behind the in-preview region tools, and the text of
// the bokeh regions 'BKre': "<count> <active> <type> <six numbers> ...". Either empty with
// no active region, or the active index names a region (clearActiveRegion excepted).
// Used by one thread at a time.
class MultipleRegions : public QObject
{
    Q_OBJECT

public:
    MultipleRegions();

    // Appends a default region of type 1, 2 or 3 and makes it active.
    std::shared_ptr<SingleRegion> add(int type, bool inverted);
    void addRadialCopy(const RadialRegion& region);
    void addPlanarCopy(const PlanarRegion& region);
    void removeActive();
    void toggleActiveInverted();
    float activeOpacity() const;
    void setActiveOpacity(float opacity);
    // Always signals -1 first, while the regions are still there.
    void clear();
    // Clears a collection whose active index names no region, then validates every region.
    void normalise();

    QString toString() const;
    void fromString(const QString& text);

    int count() const { return regions_.size(); }
    int activeIndex() const { return activeIndex_; }
    // 0 <= index < count.
    const std::shared_ptr<SingleRegion>& regionAt(int index) const { return regions_.at(index); }

    // The region under the pointer and its part: inactive centres first, then the active
    // region in full; -1 for none.
    int hitTest(const QPointF& pointer, const IntRect& image, int& part, float zoom) const;
    void setActiveRegion(int index);
    void clearActiveRegion();
    void clearHover();
    QPainterPath combinedOutline(const IntRect& image) const;
    void transformAll(const QTransform& t, double scale);
    void rotateOrFlipAll(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical);
    // Centre of the regions weighted by their areas, in pixels; the image middle without any.
    std::pair<float, float> weightedCentre(const IntRect& image) const;

signals:
    void activeRegionChanged(int index);

private:
    void append(std::shared_ptr<SingleRegion> region);

    int activeIndex_ = -1;
    QList<std::shared_ptr<SingleRegion>> regions_;
};
