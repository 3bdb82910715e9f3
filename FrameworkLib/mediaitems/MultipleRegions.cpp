#include "FrameworkLib/mediaitems/MultipleRegions.h"

#include "FrameworkLib/mediaitems/PlanarRegion.h"

#include <QPolygonF>
#include <QStringList>
#include <QTransform>

#include <algorithm>

MultipleRegions::MultipleRegions()
{
    clear();
}

void MultipleRegions::append(std::shared_ptr<SingleRegion> region)
{
    regions_.append(std::move(region));
    activeIndex_ = regions_.size() - 1;
    emit activeRegionChanged(activeIndex_);
}

std::shared_ptr<SingleRegion> MultipleRegions::add(int type, bool inverted)
{
    std::shared_ptr<SingleRegion> region;
    if (type == 2 || type == 3)
        region = std::make_shared<PlanarRegion>(type);
    else
        region = std::make_shared<RadialRegion>();
    if (inverted)
        region->inverted = true;
    append(region);
    return region;
}

void MultipleRegions::addRadialCopy(const RadialRegion& region)
{
    append(std::make_shared<RadialRegion>(region));
}

void MultipleRegions::addPlanarCopy(const PlanarRegion& region)
{
    append(std::make_shared<PlanarRegion>(region));
}

void MultipleRegions::removeActive()
{
    if (activeIndex_ < 0 || activeIndex_ >= regions_.size())
        return;
    const int old = activeIndex_;
    regions_.removeAt(old);
    if (regions_.isEmpty()) {
        activeIndex_ = -1;
        emit activeRegionChanged(-1);
        return;
    }
    activeIndex_ = std::max(0, std::min(old, int(regions_.size()) - 1));
    if (activeIndex_ != old)
        emit activeRegionChanged(activeIndex_);
}

void MultipleRegions::toggleActiveInverted()
{
    if (activeIndex_ >= 0 && activeIndex_ < regions_.size())
        regions_.at(activeIndex_)->inverted = !regions_.at(activeIndex_)->inverted;
}

float MultipleRegions::activeOpacity() const
{
    if (activeIndex_ < 0 || activeIndex_ >= regions_.size())
        return 1.0f;
    return regions_.at(activeIndex_)->opacity;
}

void MultipleRegions::setActiveOpacity(float opacity)
{
    if (activeIndex_ >= 0 && activeIndex_ < regions_.size())
        regions_.at(activeIndex_)->opacity = opacity;
}

void MultipleRegions::clear()
{
    activeIndex_ = -1;
    emit activeRegionChanged(-1);
    regions_.clear();
}

void MultipleRegions::normalise()
{
    // No regions means no active one: an index read as -3 must not outlive an empty list.
    if (activeIndex_ >= regions_.size() || activeIndex_ < -1 || (activeIndex_ == -1 && !regions_.isEmpty()))
        clear();
    const QList<std::shared_ptr<SingleRegion>> walk = regions_;
    for (const std::shared_ptr<SingleRegion>& r : walk)
        r->validate();
}

QString MultipleRegions::toString() const
{
    const QList<std::shared_ptr<SingleRegion>> walk = regions_;
    if (walk.isEmpty())
        return QStringLiteral("0");
    QStringList entries;
    for (const std::shared_ptr<SingleRegion>& r : walk) {
        entries.append(QString::number(r->type()));
        r->appendNumbers(entries);
    }
    return QStringLiteral("%1 %2 %3").arg(walk.size()).arg(activeIndex_).arg(entries.join(QLatin1Char(' ')));
}

void MultipleRegions::fromString(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(' '));
    const int count = parts.takeFirst().toInt();
    // A text that ends after its count names no active region: nothing to read.
    if (count <= 0 || parts.isEmpty()) {
        activeIndex_ = -1;
        emit activeRegionChanged(-1);
        regions_.clear();
        normalise();
        return;
    }
    const int active = parts.takeFirst().toInt();
    regions_.clear();
    while (regions_.size() < count && !parts.isEmpty()) {
        const int type = parts.takeFirst().toInt();
        std::shared_ptr<SingleRegion> region;
        if (type == 1)
            region = std::make_shared<RadialRegion>();
        else if (type == 2 || type == 3)
            region = std::make_shared<PlanarRegion>(type);
        else
            break; // an unknown type: its numbers cannot be told from the next entry's
        region->takeNumbers(parts);
        regions_.append(region);
    }
    activeIndex_ = active;
    emit activeRegionChanged(active);
    normalise();
}

int MultipleRegions::hitTest(const QPointF& pointer, const IntRect& image, int& part, float zoom) const
{
    part = 0;
    if (regions_.isEmpty())
        return -1;
    int found = -1;
    double nearest = 1e10;
    for (int i = 0; i < regions_.size(); ++i) {
        if (i == activeIndex_)
            continue;
        const SingleRegion& r = *regions_.at(i);
        if (r.hitTest(pointer, false, image, zoom) == 0)
            continue;
        const QPointF d = r.centreInPixels(image) - pointer;
        const double dist = d.x() * d.x() + d.y() * d.y();
        if (dist < nearest) {
            nearest = dist;
            found = i;
        }
    }
    if (found >= 0) {
        part = SingleRegion::CentrePart;
        return found;
    }
    if (activeIndex_ >= 0 && activeIndex_ < regions_.size()) {
        part = regions_.at(activeIndex_)->hitTest(pointer, true, image, zoom);
        return part != 0 ? activeIndex_ : -1;
    }
    return -1;
}

void MultipleRegions::setActiveRegion(int index)
{
    activeIndex_ = index;
    emit activeRegionChanged(index);
}

void MultipleRegions::clearActiveRegion()
{
    if (activeIndex_ == -1)
        return;
    activeIndex_ = -1;
    emit activeRegionChanged(-1);
}

void MultipleRegions::clearHover()
{
    const QList<std::shared_ptr<SingleRegion>> walk = regions_;
    for (const std::shared_ptr<SingleRegion>& r : walk) {
        r->hoverPart = 0;
        r->validate();
    }
}

QPainterPath MultipleRegions::combinedOutline(const IntRect& image) const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int i = 0; i < regions_.size(); ++i)
        regions_.at(i)->outline(i == activeIndex_, image, path, true);
    return path;
}

void MultipleRegions::transformAll(const QTransform& t, double scale)
{
    const QList<std::shared_ptr<SingleRegion>> walk = regions_;
    for (const std::shared_ptr<SingleRegion>& r : walk)
        r->transform(t, scale);
}

void MultipleRegions::rotateOrFlipAll(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical)
{
    const QList<std::shared_ptr<SingleRegion>> walk = regions_;
    for (const std::shared_ptr<SingleRegion>& r : walk)
        r->rotateOrFlip(rotateRight, rotateLeft, flipHorizontal, flipVertical);
}

std::pair<float, float> MultipleRegions::weightedCentre(const IntRect& image) const
{
    const QList<std::shared_ptr<SingleRegion>> walk = regions_;
    float sumX = 0.0f, sumY = 0.0f, sumW = 0.0f;
    for (const std::shared_ptr<SingleRegion>& r : walk) {
        QPainterPath inner, outer;
        QPolygonF handles;
        QPointF c;
        r->geometry(inner, outer, handles, c, image, 1.0f);
        const double w = double(r->weight());
        sumX += float(w * c.x());
        sumY += float(w * c.y());
        sumW += float(w);
    }
    if (sumW > 1e-7f)
        return {sumX / sumW, sumY / sumW};
    return {float(image.left + (image.right - image.left - 1) / 2.0),
            float(image.top + (image.bottom - image.top - 1) / 2.0)};
}
