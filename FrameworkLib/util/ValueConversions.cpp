#include "FrameworkLib/util/ValueConversions.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>
#include <QStringList>

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

CropAndRotationParameters fullFrame(bool valid)
{
    CropAndRotationParameters c;
    c.valid = valid;
    return c;
}

// Far longer than any crop or point text ever written, however many digits its numbers have.
constexpr int kMaxNumbersTextLength = 1024;

// The five pieces of a crop text, or none when the text is not five comma-separated pieces
// of a sensible length. Stored texts can be anything: length and count are checked before
// anything is copied or split.
QStringList cropPieces(const QString& text)
{
    if (text.size() > kMaxNumbersTextLength || text.count(QLatin1Char(',')) != 4)
        return QStringList();
    QString t = text;
    t.remove(QLatin1Char('{'));
    t.remove(QLatin1Char('}'));
    return t.split(QLatin1Char(','));
}

bool readFloats(const QStringList& pieces, float* out)
{
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        out[i] = pieces[i].toFloat(&ok);
        if (!ok)
            return false;
    }
    return true;
}

float clampf(float v, float lo, float hi)
{
    return std::min(hi, std::max(lo, v));
}

} // namespace

IntRect toIntRect(const QRect& r)
{
    return IntRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

QRect toQRect(const IntRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QString pointToText(const QPointF& p)
{
    return QStringLiteral("(%1,%2)").arg(number(p.x()), number(p.y()));
}

QPointF pointFromText(const QString& text)
{
    if (text.size() > kMaxNumbersTextLength)
        return QPointF(0, 0);
    static const QRegularExpression separators(QStringLiteral("[(,)]"));
    const QStringList pieces = text.split(separators);
    if (pieces.size() != 4)
        return QPointF(0, 0);
    bool okx = false;
    bool oky = false;
    const double x = pieces[1].toDouble(&okx);
    const double y = pieces[2].toDouble(&oky);
    // "nan" and "inf" read as numbers; a point from a sidecar must be a place on the image.
    if (!okx || !oky || !std::isfinite(x) || !std::isfinite(y))
        return QPointF(0, 0);
    return QPointF(x, y);
}

QString rectToText(const IntRect& r)
{
    return QStringLiteral("{%1,%2,%3,%4}").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

QString rectToText(const QRect& r)
{
    return QStringLiteral("{%1,%2,%3,%4}").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

QString rectToText(const QRectF& r)
{
    return QStringLiteral("{%1,%2,%3,%4}")
        .arg(number(r.x()), number(r.y()), number(r.x() + r.width()), number(r.y() + r.height()));
}

QString cropToText(const CropAndRotationParameters& crop, bool normalize)
{
    if (!crop.valid)
        return QString();
    const QString text = QStringLiteral("{%1,%2,%3,%4,%5}")
                             .arg(number(double(crop.angle)), number(double(crop.left)), number(double(crop.top)),
                                  number(double(crop.right)), number(double(crop.bottom)));
    return normalize ? normalizeCropText(text) : text;
}

QString normalizeCropText(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QStringList pieces = cropPieces(text);
    float v[5] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    if (pieces.size() == 5) {
        if (!readFloats(pieces, v))
            return QString();
        if (!(v[0] >= -45.0f && v[0] <= 45.0f))
            return QString();
        // Clamping would turn an infinite or NaN edge into a plausible one.
        for (float f : v) {
            if (!std::isfinite(f))
                return QString();
        }
    }
    CropAndRotationParameters c;
    c.angle = clampf(v[0], -45.0f, 45.0f);
    c.left = clampf(v[1], 0.0f, 1.0f);
    c.top = clampf(v[2], 0.0f, 1.0f);
    c.right = clampf(v[3], 0.0f, 1.0f);
    c.bottom = clampf(v[4], 0.0f, 1.0f);
    // Collapsed onto an edge or inside out: nothing would be left to show.
    if (!(c.left < c.right) || !(c.top < c.bottom))
        return QString();
    c.valid = true;
    const QString result = cropToText(c, false);
    // Six digits can make two close edges one: check again what the text will say.
    const CropAndRotationParameters written = cropFromText(result);
    if (!(written.left < written.right) || !(written.top < written.bottom))
        return QString();
    return result;
}

CropAndRotationParameters cropFromText(const QString& text)
{
    if (text.isEmpty())
        return fullFrame(true);
    const QStringList pieces = cropPieces(text);
    float v[5];
    if (pieces.size() != 5 || !readFloats(pieces, v))
        return fullFrame(false);
    CropAndRotationParameters c;
    c.angle = v[0];
    c.left = v[1];
    c.top = v[2];
    c.right = v[3];
    c.bottom = v[4];
    c.valid = true;
    return c;
}

CropAndRotationParameters cropFromText(QString& text, bool normalizeFirst)
{
    if (normalizeFirst)
        text = normalizeCropText(text);
    return cropFromText(static_cast<const QString&>(text));
}

bool hasCrop(const CropAndRotationParameters& c)
{
    return !(c.angle == 0.0f && c.left == 0.0f && c.top == 0.0f && c.right == 1.0f && c.bottom == 1.0f);
}

bool hasCrop(const QString& text)
{
    if (text.isEmpty())
        return false;
    return hasCrop(cropFromText(text));
}

bool isCropUsable(const CropAndRotationParameters& c, const IntRect& image)
{
    const float v[5] = {c.angle, c.left, c.top, c.right, c.bottom};
    for (float f : v) {
        if (!std::isfinite(f))
            return false;
    }
    if (!(c.angle >= -45.0f && c.angle <= 45.0f))
        return false;
    if (!(c.left >= 0.0f && c.left < c.right && c.right <= 1.0f))
        return false;
    if (!(c.top >= 0.0f && c.top < c.bottom && c.bottom <= 1.0f))
        return false;
    return !c.getFinalRect(image).IsEmpty();
}

QString usableCropText(const QString& text, const IntRect& image)
{
    const QString normalized = normalizeCropText(text);
    if (normalized.isEmpty())
        return normalized;
    if (!isCropUsable(cropFromText(normalized), image))
        return QString();
    return normalized;
}

CropAndRotationParameters cropStoredToDisplayed(const CropAndRotationParameters& crop, int orientation,
                                                int croppedWidth, int croppedHeight)
{
    if ((orientation != 6 && orientation != 8) || !hasCrop(crop))
        return crop;
    if (croppedWidth <= 0 || croppedHeight <= 0)
        return crop;
    const float W = float(croppedWidth);
    const float H = float(croppedHeight);
    const auto k = crop.getCorners(IntRect(0, 0, croppedHeight, croppedWidth));
    const Vector2<float> TR = k.topRight;
    const Vector2<float> BL = k.bottomLeft;
    CropAndRotationParameters r = crop;
    if (orientation == 6) {
        r.left = (W + BL.y) / W;
        r.top = BL.x / H;
        r.right = (W + TR.y) / W;
        r.bottom = TR.x / H;
    } else {
        r.left = -TR.y / W;
        r.top = (H - std::min(H, TR.x)) / H;
        r.right = -BL.y / W;
        r.bottom = (H - BL.x) / H;
    }
    return r;
}

CropAndRotationParameters cropDisplayedToStored(const CropAndRotationParameters& crop, int orientation,
                                                int croppedWidth, int croppedHeight)
{
    if ((orientation != 6 && orientation != 8) || !hasCrop(crop))
        return crop;
    if (croppedWidth <= 0 || croppedHeight <= 0)
        return crop;
    const float W = float(croppedWidth);
    const float H = float(croppedHeight);
    const auto k = crop.getCorners(IntRect(0, 0, croppedWidth, croppedHeight));
    const Vector2<float> TR = k.topRight;
    const Vector2<float> BL = k.bottomLeft;
    CropAndRotationParameters r = crop;
    if (orientation == 6) {
        r.left = -TR.y / H;
        r.top = (W - TR.x) / W;
        r.right = -BL.y / H;
        r.bottom = (W - BL.x) / W;
    } else {
        r.left = (H + BL.y) / H;
        r.top = std::min(W, BL.x) / W;
        r.right = (H + TR.y) / H;
        r.bottom = TR.x / W;
    }
    return r;
}

CropAndRotationParameters cropAfterTurnOrFlip(const CropAndRotationParameters& crop, bool rotateRight, bool rotateLeft,
                                              bool flipHorizontal, bool flipVertical, Vector2<int> imageSize)
{
    if (imageSize.x <= 0 || imageSize.y <= 0)
        return crop;
    const float X = float(imageSize.x);
    const float Y = float(imageSize.y);
    const IntRect frame(0, 0, imageSize.x, imageSize.y);
    CropAndRotationParameters c = crop;
    if (rotateRight || rotateLeft) {
        const auto k = c.getCorners(frame);
        const Vector2<float> TR = k.topRight;
        const Vector2<float> BL = k.bottomLeft;
        if (rotateRight) {
            c.left = (Y + BL.y) / Y;
            c.top = BL.x / X;
            c.right = (Y + TR.y) / Y;
            c.bottom = TR.x / X;
        } else {
            c.left = -TR.y / Y;
            c.top = (X - TR.x) / X;
            c.right = -BL.y / Y;
            c.bottom = (X - BL.x) / X;
        }
    }
    if (flipHorizontal || flipVertical) {
        const auto k = c.getCorners(frame);
        const Vector2<float> TR = k.topRight;
        const Vector2<float> BL = k.bottomLeft;
        if (flipHorizontal) {
            c.left = (X - TR.x) / X;
            c.top = -TR.y / Y;
            c.right = (X - BL.x) / X;
            c.bottom = -BL.y / Y;
        } else {
            c.left = BL.x / X;
            c.top = (Y + BL.y) / Y;
            c.right = TR.x / X;
            c.bottom = (Y + TR.y) / Y;
        }
        c.angle = -c.angle;
    }
    return c;
}
