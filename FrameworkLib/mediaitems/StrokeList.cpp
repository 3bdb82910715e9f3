#include "FrameworkLib/mediaitems/StrokeList.h"

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/MaskNumbers.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTransform>

#include <cmath>

namespace {

struct ItemTypes
{
    int list = qRegisterMetaType<StrokeList>("StrokeList");
    int brush = qRegisterMetaType<BrushStroke>("BrushStroke");
    int fill = qRegisterMetaType<FillMaskSolid>("FillMaskSolid");
    int radial = qRegisterMetaType<RadialRegion>("RadialRegion");
    int planar = qRegisterMetaType<PlanarRegion>("PlanarRegion");
};

const ItemTypes& itemTypes()
{
    static const ItemTypes types;
    return types;
}

const int registered = [] {
    itemTypes();
    return 0;
}();

bool isRegion(int kind)
{
    return kind == StrokeList::RadialItem || kind == StrokeList::PlanarItem || kind == StrokeList::HalfPlanarItem;
}

// The region of an item of a region kind, as its own class.
std::shared_ptr<RadialRegion> regionIn(const QVariant& item)
{
    if (item.userType() == itemTypes().planar)
        return std::make_shared<PlanarRegion>(item.value<PlanarRegion>());
    return std::make_shared<RadialRegion>(item.value<RadialRegion>());
}

QVariant itemOf(const RadialRegion& region)
{
    if (const auto* planar = dynamic_cast<const PlanarRegion*>(&region))
        return QVariant::fromValue(*planar);
    return QVariant::fromValue(region);
}

bool sameItem(int kind, const QVariant& a, const QVariant& b)
{
    if (isRegion(kind))
        return *regionIn(a) == *regionIn(b);
    switch (kind) {
    case StrokeList::BrushItem: return a.value<BrushStroke>() == b.value<BrushStroke>();
    case StrokeList::FillItem: return a.value<FillMaskSolid>().opacity() == b.value<FillMaskSolid>().opacity();
    default: return true;
    }
}

bool pointsContinue(const QList<QPointF>& shorter, const QList<QPointF>& longer)
{
    if (shorter.size() > longer.size())
        return false;
    for (int i = 0; i < shorter.size(); ++i)
        if (std::fabs(shorter.at(i).x() - longer.at(i).x()) > 1e-12
            || std::fabs(shorter.at(i).y() - longer.at(i).y()) > 1e-12)
            return false;
    return true;
}

// A rebuilt stroke with the brush of s and the given points.
BrushStroke withPoints(const BrushStroke& s, double size, const QList<QPointF>& points)
{
    BrushStroke out(points);
    out.inverted = s.inverted;
    out.pin = s.pin;
    out.setSize(size);
    out.setFeather(s.feather());
    out.setOpacity(s.opacity());
    return out;
}

} // namespace

StrokeList::StrokeList(bool untouched) : untouched_(untouched)
{
    (void)registered;
}

int StrokeList::itemKind(const QVariant& item)
{
    const ItemTypes& t = itemTypes();
    const int type = item.userType();
    if (type == t.brush)
        return BrushItem;
    if (type == t.fill)
        return FillItem;
    if (type == t.radial)
        return RadialItem;
    if (type == t.planar) {
        const int planarType = item.value<PlanarRegion>().type();
        return planarType == 2 ? PlanarItem : planarType == 3 ? HalfPlanarItem : OtherItem;
    }
    return OtherItem;
}

void StrokeList::replaceAt(int index, const QVariant& item)
{
    if (index >= 0 && index < items_.size())
        items_[index] = item;
}

void StrokeList::removeAt(int index)
{
    if (index >= 0 && index < items_.size())
        items_.removeAt(index);
}

int StrokeList::indexOfKind(int kind) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (itemKind(items_.at(i)) == kind)
            return i;
    return -1;
}

int StrokeList::lastIndexOfKind(int kind) const
{
    for (int i = items_.size() - 1; i >= 0; --i)
        if (itemKind(items_.at(i)) == kind)
            return i;
    return -1;
}

void StrokeList::removeAllOfKind(int kind)
{
    for (int i = items_.size() - 1; i >= 0; --i)
        if (itemKind(items_.at(i)) == kind)
            items_.removeAt(i);
}

void StrokeList::appendPointToStroke(const QPointF& point, int index)
{
    if (index < 0 || index >= items_.size() || itemKind(items_.at(index)) != BrushItem)
        return;
    BrushStroke s = items_.at(index).value<BrushStroke>();
    s.addPoint(point);
    items_[index] = QVariant::fromValue(s);
}

void StrokeList::translateStrokes(const QPointF& offset)
{
    for (QVariant& item : items_) {
        if (itemKind(item) != BrushItem)
            continue;
        BrushStroke s = item.value<BrushStroke>();
        s.translate(offset);
        item = QVariant::fromValue(s);
    }
}

void StrokeList::clear()
{
    items_.clear();
    colorConstraints_.clear();
}

void StrokeList::invert()
{
    untouched_ = !untouched_;
    for (QVariant& item : items_) {
        switch (itemKind(item)) {
        case BrushItem: {
            BrushStroke s = item.value<BrushStroke>();
            s.inverted = !s.inverted;
            item = QVariant::fromValue(s);
            break;
        }
        case FillItem: {
            FillMaskSolid f = item.value<FillMaskSolid>();
            f.inverted = !f.inverted;
            item = QVariant::fromValue(f);
            break;
        }
        case RadialItem:
        case PlanarItem:
        case HalfPlanarItem: {
            const std::shared_ptr<RadialRegion> r = regionIn(item);
            r->inverted = !r->inverted;
            item = itemOf(*r);
            break;
        }
        default: break;
        }
    }
}

namespace {

// The items with every brush stroke's points moved by mapPoint and its size given by sizeOf
// and every region changed by mapRegion; fills and strokes without points stay as they are
// (items of no kind are dropped).
template <typename PointMap, typename SizeOf, typename RegionMap>
QList<QVariant> mapItems(const QList<QVariant>& items, const PointMap& mapPoint, const SizeOf& sizeOf,
                         const RegionMap& mapRegion)
{
    QList<QVariant> out;
    for (const QVariant& item : items) {
        const int kind = StrokeList::itemKind(item);
        if (isRegion(kind)) {
            const std::shared_ptr<RadialRegion> r = regionIn(item);
            mapRegion(*r);
            out.append(itemOf(*r));
        } else if (kind == StrokeList::FillItem) {
            out.append(item);
        } else if (kind == StrokeList::BrushItem) {
            const BrushStroke s = item.value<BrushStroke>();
            if (s.points().isEmpty()) {
                out.append(item);
                continue;
            }
            QList<QPointF> points;
            points.reserve(s.points().size());
            for (const QPointF& p : s.points())
                points.append(mapPoint(p));
            out.append(QVariant::fromValue(withPoints(s, sizeOf(s), points)));
        }
    }
    return out;
}

} // namespace

void StrokeList::transform(const QTransform& pointTransform, const QTransform& regionTransform, double sizeScale,
                           double regionScale)
{
    items_ = mapItems(
        items_, [&](const QPointF& p) { return pointTransform.map(p); },
        [&](const BrushStroke& s) { return double(float(s.size() * sizeScale)); },
        [&](RadialRegion& r) { r.transform(regionTransform, regionScale); });
}

void StrokeList::rotateOrFlip(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical)
{
    auto map = [&](QPointF p) {
        if (rotateLeft)
            p = QPointF(p.y(), 1.0 - p.x());
        else if (rotateRight)
            p = QPointF(1.0 - p.y(), p.x());
        if (flipHorizontal)
            p.setX(1.0 - p.x());
        if (flipVertical)
            p.setY(1.0 - p.y());
        return p;
    };
    items_ = mapItems(
        items_, map, [](const BrushStroke& s) { return s.size(); },
        [&](RadialRegion& r) { r.rotateOrFlip(rotateRight, rotateLeft, flipHorizontal, flipVertical); });
}

QRectF StrokeList::boundingRect(const IntRect& imageRect) const
{
    QRectF result;
    for (const QVariant& item : items_) {
        QRectF r;
        switch (itemKind(item)) {
        case BrushItem: r = item.value<BrushStroke>().boundingRect(imageRect); break;
        case FillItem: r = QRectF(imageRect.left, imageRect.top, imageRect.Width(), imageRect.Height()); break;
        case RadialItem:
        case PlanarItem:
        case HalfPlanarItem: r = regionIn(item)->boundingRect(imageRect); break;
        default: continue;
        }
        if (r.width() > 0 && r.height() > 0)
            result = result.isNull() ? r : result.united(r);
    }
    return result;
}

QString StrokeList::toString() const
{
    if (items_.isEmpty() && untouched_)
        return QString();
    QString text = QStringLiteral("[%1,").arg(untouched_ ? 1 : 0);
    if (colorConstraints_.isInUse())
        text += colorConstraints_.toString() + QLatin1Char(',');
    text += QLatin1Char('[');
    for (const QVariant& item : items_) {
        switch (itemKind(item)) {
        case BrushItem: {
            const BrushStroke s = item.value<BrushStroke>();
            // A stroke without points paints nothing and is not kept.
            if (!s.points().isEmpty())
                text += s.toString() + QLatin1Char(',');
            break;
        }
        case FillItem: text += item.value<FillMaskSolid>().toString() + QLatin1Char(','); break;
        case RadialItem:
        case PlanarItem:
        case HalfPlanarItem: {
            // The opacity goes last inside the region's string.
            const std::shared_ptr<RadialRegion> r = regionIn(item);
            QString piece = QLatin1Char('[') + r->toString() + QStringLiteral("],");
            const int quote = piece.indexOf(QLatin1String("\"]"));
            if (quote >= 0)
                piece.insert(quote, QLatin1Char(' ') + QString::number(double(r->opacity), 'g', 6));
            text += piece;
            break;
        }
        default: break;
        }
    }
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    text += QStringLiteral("]]");
    return text;
}

void StrokeList::fromString(const QString& text)
{
    items_.clear();
    colorConstraints_.clear();
    if (text.startsWith(QLatin1Char('[')))
        readJson(text);
    else
        readLegacy(text);
}

void StrokeList::readJson(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return;
    const QJsonArray root = doc.array();
    if (root.size() != 2 && root.size() != 3)
        return;
    untouched_ = MaskNumbers::finiteDouble(root.at(0), 0.0) == 1.0;
    QJsonValue itemsValue = root.at(1);
    if (root.size() == 3 && root.at(1).isArray()) {
        colorConstraints_.fromJson(root.at(1).toArray());
        itemsValue = root.at(2);
    }
    if (!itemsValue.isArray())
        return;
    for (const QJsonValue& element : itemsValue.toArray()) {
        if (!element.isArray())
            continue;
        const QJsonArray a = element.toArray();
        if (a.size() == 1) {
            if (a.at(0).isString()) {
                const int type = regionTypeOf(a.at(0));
                if (type == 2 || type == 3) {
                    PlanarRegion region(2);
                    region.fromJson(a.at(0), true);
                    items_.append(QVariant::fromValue(region));
                } else if (type == 1) {
                    RadialRegion region;
                    region.fromJson(a.at(0), true);
                    items_.append(QVariant::fromValue(region));
                }
            } else if (a.at(0).isArray()) {
                // A fill covers everything painted before it.
                const QJsonArray fill = a.at(0).toArray();
                const double opacity = fill.at(0).isDouble() ? MaskNumbers::finiteDouble(fill.at(0), 100.0) : 100.0;
                const bool inverted = fill.size() > 1 && fill.at(1).toInt(0) == 1;
                items_.clear();
                items_.append(QVariant::fromValue(FillMaskSolid(MaskNumbers::clampPercent(opacity), inverted)));
            }
            continue;
        }
        BrushStroke stroke;
        stroke.fromJson(element);
        items_.append(QVariant::fromValue(stroke));
    }
}

void StrokeList::readLegacy(const QString& text)
{
    if (text.isEmpty())
        return;
    untouched_ = text.at(0).digitValue() == 1;
    const QString rest = text.mid(2);
    if (rest.isEmpty())
        return;
    for (const QString& part : rest.split(QLatin1Char('^')))
        items_.append(QVariant::fromValue(BrushStroke(part)));
}

QByteArray StrokeList::toByteArray() const
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << untouched_ << colorConstraints_.toString();
    }
    for (const QVariant& item : items_) {
        switch (itemKind(item)) {
        case BrushItem: bytes += item.value<BrushStroke>().toByteArray(); break;
        case FillItem: bytes += item.value<FillMaskSolid>().toByteArray(); break;
        case RadialItem:
        case PlanarItem:
        case HalfPlanarItem: {
            const std::shared_ptr<RadialRegion> r = regionIn(item);
            bytes += r->toString().toLocal8Bit();
            bytes += QStringLiteral(" %1").arg(QString::number(double(r->opacity), 'g', 6)).toLocal8Bit();
            break;
        }
        default: break;
        }
    }
    return bytes;
}

bool StrokeList::operator==(const StrokeList& o) const
{
    if (untouched_ != o.untouched_ || items_.size() != o.items_.size()
        || !colorConstraints_.sameAs(o.colorConstraints_))
        return false;
    for (int i = 0; i < items_.size(); ++i) {
        const QVariant& a = items_.at(i);
        const QVariant& b = o.items_.at(i);
        // A band and a half-plane share a class but are different masks.
        if (a.userType() != b.userType() || itemKind(a) != itemKind(b) || !sameItem(itemKind(a), a, b))
            return false;
    }
    return true;
}

bool StrokeList::startsWith(const StrokeList& other) const
{
    const int n = items_.size();
    const int m = other.items_.size();
    if (n < m || !colorConstraints_.sameAs(other.colorConstraints_))
        return false;
    const int prefix = n > m ? m : m - 1;
    for (int i = 0; i < prefix; ++i) {
        const int kind = itemKind(items_.at(i));
        if (kind != itemKind(other.items_.at(i)) || !sameItem(kind, items_.at(i), other.items_.at(i)))
            return false;
    }
    if (n > m)
        return true;
    if (n == 0)
        return false;
    const QVariant& mine = items_.last();
    const QVariant& theirs = other.items_.last();
    if (itemKind(mine) == BrushItem && itemKind(theirs) == BrushItem)
        return pointsContinue(theirs.value<BrushStroke>().points(), mine.value<BrushStroke>().points());
    return mine.userType() == theirs.userType() && sameItem(itemKind(mine), mine, theirs);
}

bool StrokeList::setDifference(const StrokeList& previous, const StrokeList& current)
{
    if (previous.untouched_ != current.untouched_ || !current.startsWith(previous)
        || !previous.colorConstraints_.sameAs(current.colorConstraints_))
        return false;
    QList<QVariant> added;
    bool result = false;
    const int p = previous.items_.size();
    if (p == current.items_.size()) {
        const QVariant& last = previous.items_.last();
        const QVariant& now = current.items_.last();
        if (last.userType() == now.userType() && itemKind(last) == BrushItem) {
            const QList<QPointF> before = last.value<BrushStroke>().points();
            const BrushStroke s = now.value<BrushStroke>();
            if (before.size() < s.points().size()) {
                added.append(QVariant::fromValue(withPoints(s, s.size(), s.points().mid(before.size()))));
                result = true;
            }
        }
    } else {
        added = current.items_.mid(p);
        result = true;
    }
    items_ = added;
    return result;
}
