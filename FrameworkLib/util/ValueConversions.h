#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

// Conversions between the program's value types and Qt's, and the text forms under which
// points, rectangles and the crop parameter are stored. Numbers are written in the C
// locale like %g with six significant digits.

// Qt's inclusive right and bottom become exclusive, and back.
IntRect toIntRect(const QRect& r);
QRect toQRect(const IntRect& r);

inline QPoint toQPoint(const Vector2<int>& p)
{
    return QPoint(p.x, p.y);
}
inline Vector2<int> toVector2(const QPoint& p)
{
    return Vector2<int>(p.x(), p.y());
}
inline QPointF toQPointF(const Vector2<double>& p)
{
    return QPointF(p.x, p.y);
}
inline QPointF toQPointF(const Vector2<float>& p)
{
    return QPointF(double(p.x), double(p.y));
}

// "(x,y)".
QString pointToText(const QPointF& p);
// (0, 0) unless the text is "(x,y)" with two readable finite numbers.
QPointF pointFromText(const QString& text);

// "{left,top,right,bottom}"; a Qt rectangle gives its stored coordinates, a double
// rectangle x, y, x + width, y + height.
QString rectToText(const IntRect& r);
QString rectToText(const QRect& r);
QString rectToText(const QRectF& r);

// "{angle,left,top,right,bottom}", empty when valid is clear.
QString cropToText(const CropAndRotationParameters& crop, bool normalize);
// The canonical crop text, or the empty text for a crop that must not be kept: an angle
// outside [-45, 45], a value that is not a finite number, or an empty rectangle.
QString normalizeCropText(const QString& text);
// With normalizeFirst the text is first replaced by its normalised form.
CropAndRotationParameters cropFromText(QString& text, bool normalizeFirst);
CropAndRotationParameters cropFromText(const QString& text);

// False exactly for the full frame (valid is not looked at).
bool hasCrop(const CropAndRotationParameters& crop);
bool hasCrop(const QString& text);

// Whether a crop can be applied to an image of this size: finite, 0 <= left < right <= 1,
// 0 <= top < bottom <= 1, angle within [-45, 45] and a straightened size that is not empty.
// Crops read from files that fail this are treated as no crop.
bool isCropUsable(const CropAndRotationParameters& crop, const IntRect& image);
// The normalised text of a crop for that image, or the empty text (no crop).
QString usableCropText(const QString& text, const IntRect& image);

// The crop converted between an image's stored and displayed orientation (Exif code; 6 is
// shown turned a quarter clockwise, 8 counter-clockwise) over the cropped size. Other codes,
// the full frame, and an unknown (non-positive) cropped size give the crop unchanged.
CropAndRotationParameters cropStoredToDisplayed(const CropAndRotationParameters& crop, int orientation,
                                                int croppedWidth, int croppedHeight);
CropAndRotationParameters cropDisplayedToStored(const CropAndRotationParameters& crop, int orientation,
                                                int croppedWidth, int croppedHeight);

// The crop after a quarter turn (clockwise for rotateRight) and then a mirror (left-right
// for flipHorizontal) of an image of the given full size. The crop is returned unchanged
// for an empty size.
CropAndRotationParameters cropAfterTurnOrFlip(const CropAndRotationParameters& crop, bool rotateRight, bool rotateLeft,
                                              bool flipHorizontal, bool flipVertical, Vector2<int> imageSize);
