#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "kslib/KSRect.h"

// A mask item: brush stroke, region or fill. Items are values held in variants inside a
// StrokeList; the virtual interface is what the list asks of every kind.
class Stroke
{
public:
    Stroke() = default;
    Stroke(const Stroke&) = default;
    Stroke& operator=(const Stroke&) = default;
    virtual ~Stroke() = default;

    virtual void translate(const QPointF& /*offset*/) {}
    // Extent in pixels for an image of the given rectangle.
    virtual QRectF boundingRect(const IntRect& /*imageRect*/) const { return QRectF(0, 0, 0, 0); }
    virtual DoubleRect bounds(const IntRect& imageRect) const
    {
        const QRectF r = boundingRect(imageRect);
        return DoubleRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
    }
    virtual IntRect pixelBounds(const IntRect& /*imageRect*/) const { return IntRect(0, 0, 0, 0); }
    // The item's part of the mask's byte signature.
    virtual QByteArray toByteArray() const { return toString().toUtf8(); }
    // The item's text inside a mask text.
    virtual QString toString() const { return QString(); }

    bool inverted = false; // polarity: erase, inverted gradient or complement fill
    qint32 pin = 0; // layer pin the item belongs to; 0 for none
};
