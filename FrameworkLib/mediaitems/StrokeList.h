#pragma once

#include "FrameworkLib/mediaitems/ColorConstraintSet.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include "kslib/KSRect.h"

class QTransform;

// The mask of one layer, the value of 'BRst': mask items applied first to last, a flag
// that says whether the mask starts fully on, and the colour constraints that narrow
// it. A value: copies share their item storage until one of them changes.
class StrokeList
{
public:
    enum ItemKind
    {
        OtherItem = 0,
        RadialItem = 1,
        PlanarItem = 2,
        HalfPlanarItem = 3,
        BrushItem = 4,
        FillItem = 5
    };

    // Masks of new layers start untouched: fully on.
    explicit StrokeList(bool untouched = true);
    StrokeList(const StrokeList&) = default;
    StrokeList& operator=(const StrokeList&) = default;
    virtual ~StrokeList() = default;

    QList<QVariant>& items() { return items_; }
    const QList<QVariant>& items() const { return items_; }
    void append(const QVariant& item) { items_.append(item); }
    // No items; the flag and the constraints do not count.
    bool isEmpty() const { return items_.isEmpty(); }

    bool isUntouched() const { return untouched_; }
    void setUntouched(bool untouched) { untouched_ = untouched; }

    ColorConstraintSet& colorConstraints() { return colorConstraints_; }
    const ColorConstraintSet& colorConstraints() const { return colorConstraints_; }

    static int itemKind(const QVariant& item);

    void replaceAt(int index, const QVariant& item);
    void removeAt(int index);
    int indexOfKind(int kind) const;
    int lastIndexOfKind(int kind) const;
    void removeAllOfKind(int kind);
    void appendPointToStroke(const QPointF& point, int index);
    void translateStrokes(const QPointF& offset);
    // Removes the items and empties the constraint set; the flag stays.
    void clear();
    // Toggles the flag and every item's polarity: the complementary mask.
    void invert();
    // Maps every item through new image geometry (crop, straightening).
    void transform(const QTransform& pointTransform, const QTransform& regionTransform, double sizeScale,
                   double regionScale);
    // A quarter turn or flip; several flags act in the order left turn or else right
    // turn, then horizontal flip, then vertical flip.
    void rotateOrFlip(bool rotateRight, bool rotateLeft, bool flipHorizontal, bool flipVertical);
    // Union of the items' extents in pixels.
    QRectF boundingRect(const IntRect& imageRect) const;

    virtual QString toString() const;
    // Reads the JSON form (text starting with "[") or the legacy form.
    void fromString(const QString& text);
    // The byte signature of the whole mask.
    QByteArray toByteArray() const;

    bool operator==(const StrokeList& o) const;
    bool operator!=(const StrokeList& o) const { return !(*this == o); }
    // True when this list is other continued by painting.
    bool startsWith(const StrokeList& other) const;
    // Sets this list's items to what current adds to previous; false when current is
    // no continuation of previous.
    bool setDifference(const StrokeList& previous, const StrokeList& current);

private:
    void readJson(const QString& text);
    void readLegacy(const QString& text);

    QList<QVariant> items_;
    bool untouched_ = true;
    ColorConstraintSet colorConstraints_;
};

Q_DECLARE_METATYPE(StrokeList)
