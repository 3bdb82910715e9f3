#include "FrameworkLib/LayerComposition/SingleLayer.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include "FrameworkLib/LayerComposition/TextureSource.h"
#include "FrameworkLib/render/ProcessOverlayPipeline.h"
#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSImageBuffer.h"

namespace {

const QString& separator()
{
    static const QString s = QStringLiteral("*^*");
    return s;
}

QString number(float v)
{
    return QString::number(double(v), 'g', 6);
}

QString flag(uint8_t v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

int readInt(const QString& field)
{
    bool ok = false;
    const int v = QLocale::c().toInt(field, &ok);
    return ok ? v : 0;
}

uint8_t readFlag(const QString& field)
{
    return readInt(field) != 0 ? 1 : 0;
}

// A field that does not convert reads as 0; one that converts to an infinity or NaN ("inf",
// "nan") as the field's default, so that no non-finite value reaches a placement.
float readFloat(const QString& field, float defaultValue)
{
    bool ok = false;
    const float v = QLocale::c().toFloat(field, &ok);
    if (!ok)
        return 0.0f;
    return std::isfinite(v) ? v : defaultValue;
}

float limitedZoom(float z)
{
    return z > 0.0f ? std::min(z, SingleLayer::kMaxZoom) : 1.0f;
}

float limitedOffset(float v)
{
    return std::clamp(v, -SingleLayer::kMaxOffset, SingleLayer::kMaxOffset);
}

// Degrees in [0, 360).
float normalisedAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    a = std::fmod(a, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

std::shared_ptr<KSImageBuffer> wrapTextImage(const QImage& image)
{
    PixelOrganization org(ColorModelRGB, 3, true, kColorSpaceProPhoto);
    org.orientation = 1;
    const IntRect bounds(0, 0, image.width(), image.height());
    const ptrdiff_t rowBytes = std::max<ptrdiff_t>(4 * ptrdiff_t(image.width()), image.bytesPerLine());
    auto wrapped = std::make_shared<KSImageBuffer>(const_cast<uchar*>(image.constBits()), bounds, rowBytes, 1, org);
    wrapped->maxValue = 255;
    return wrapped;
}

} // namespace

bool SingleLayer::Placement::operator==(const Placement& o) const
{
    return fileName == o.fileName && sizeMode == o.sizeMode && zoom == o.zoom && angle == o.angle && shiftX == o.shiftX
        && shiftY == o.shiftY && size == o.size && flipH == o.flipH && flipV == o.flipV
        && reverseTurns == o.reverseTurns && moveFreely == o.moveFreely && target == o.target;
}

SingleLayer::Placement SingleLayer::placement(const IntRect& target) const
{
    Placement p;
    p.fileName = fileName;
    p.sizeMode = sizeMode;
    p.zoom = zoom;
    p.angle = angle;
    p.shiftX = shiftX;
    p.shiftY = shiftY;
    p.size = size;
    p.flipH = flipH != 0;
    p.flipV = flipV != 0;
    p.reverseTurns = reverseTurns != 0;
    p.moveFreely = moveFreely != 0;
    p.target = target;
    return p;
}

SingleLayer::SingleLayer()
{
    reset();
}

void SingleLayer::reset()
{
    blendMode = 0;
    sizeMode = 0;
    opacity = 1.0f;
    enabled = 1;
    reserved1 = 0;
    reserved2 = 0;
    shiftX = 0.0f;
    shiftY = 0.0f;
    fileName.clear();
    programPath_ = false;
    invert = 0;
    flipH = 0;
    flipV = 0;
    zoom = 1.0f;
    angle = 0.0f;
    kind = Image;
    anchor = 0;
    offsetX = 0.0f;
    offsetY = 0.0f;
    textureReady = false;
    texture.reset();
}

void SingleLayer::appendFields(QStringList& fields) const
{
    fields << fileName << QString::number(blendMode) << QString::number(sizeMode) << number(opacity) << flag(enabled)
           << flag(reserved1) << flag(reserved2) << number(shiftX) << number(shiftY) << flag(invert) << flag(flipH)
           << flag(flipV) << number(zoom) << number(angle) << number(offsetX) << number(offsetY) << flag(reverseTurns)
           << flag(moveFreely) << flag(allowMoveFreely);
}

QString SingleLayer::toString() const
{
    QStringList fields;
    appendFields(fields);
    return fields.join(separator());
}

void SingleLayer::fromString(const QString& text)
{
    QStringList fields = text.split(separator(), Qt::KeepEmptyParts, Qt::CaseSensitive);
    takeFields(fields, fields.size());
}

void SingleLayer::takeFields(QStringList& fields, int n)
{
    // The first nine fields are required; a shorter text is not a layer.
    if (n < 9 || fields.size() < n)
        return;
    const Placement before = placement(IntRect());
    const QString name = fields.at(0);
    if (name != fileName)
        textureReady = false;
    fileName = name;
    programPath_ = false;
    const int mode = readInt(fields.at(1));
    blendMode = mode >= Opacity && mode <= HardLight ? mode : Opacity;
    const int sizing = readInt(fields.at(2));
    sizeMode = sizing >= 0 && sizing <= 4 ? sizing : 0;
    opacity = std::clamp(readFloat(fields.at(3), 1.0f), 0.0f, 1.0f);
    enabled = readFlag(fields.at(4));
    reserved1 = readFlag(fields.at(5));
    reserved2 = readFlag(fields.at(6));
    shiftX = limitedOffset(readFloat(fields.at(7), 0.0f));
    shiftY = limitedOffset(readFloat(fields.at(8), 0.0f));
    const bool full = n >= 13;
    invert = full ? readFlag(fields.at(9)) : 0;
    flipH = full ? readFlag(fields.at(10)) : 0;
    flipV = full ? readFlag(fields.at(11)) : 0;
    zoom = full ? limitedZoom(readFloat(fields.at(12), 1.0f)) : 1.0f;
    angle = n >= 14 ? std::fmod(readFloat(fields.at(13), 0.0f), 360.0f) : 0.0f;
    // In a text of exactly 15 fields field 14 stands alone and is ignored.
    offsetX = n >= 16 ? limitedOffset(readFloat(fields.at(14), 0.0f)) : 0.0f;
    offsetY = n >= 16 ? limitedOffset(readFloat(fields.at(15), 0.0f)) : 0.0f;
    reverseTurns = n >= 17 ? readFlag(fields.at(16)) : 1;
    if (n >= 18)
        moveFreely = readFlag(fields.at(17));
    if (n >= 19)
        allowMoveFreely = readFlag(fields.at(18));
    if (!(placement(IntRect()) == before))
        textureReady = false;
    fields.erase(fields.begin(), fields.begin() + n);
}

void SingleLayer::setZoom(float z)
{
    zoom = std::min(kMaxZoom, z);
}

void SingleLayer::setText(const QString& family, QFont::Style style, bool isBold, const QColor& color,
                          const QString& value)
{
    kind = Text;
    fontFamily = family;
    fontStyle = style;
    bold = isBold ? 1 : 0;
    textColor = color;
    text = value;
}

void SingleLayer::setImage(const QString& path)
{
    kind = Image;
    if (path != fileName) {
        fileName = path;
        textureReady = false;
    }
    programPath_ = true;
}

void SingleLayer::setFileName(const QString& path)
{
    if (path == fileName)
        return;
    fileName = path;
    programPath_ = true;
    textureReady = false;
    kind = Image;
}

void SingleLayer::loadTexture(const QString& name, const IntRect& target, int threadCount, AbortTester* abortTester)
{
    const Placement wanted = placement(target);
    if (textureReady && wanted == prepared_)
        return;
    const int w = target.right - target.left, h = target.bottom - target.top;
    const int side = int(std::floor(std::sqrt(float(w) * float(w) + float(h) * float(h)) * size * 1.3f + 0.5f));
    int extent[2] = {w, h};
    // The zoom of a layer sized to the target is spent on the target size; the layer keeps its
    // own value, so that the next preparation starts from it again.
    float spentZoom = zoom;
    if (side > 0) {
        extent[0] = extent[1] = side;
    } else if (spentZoom > 1.0f) {
        extent[0] = int(std::lround(float(w) * spentZoom));
        extent[1] = int(std::lround(float(h) * spentZoom));
        spentZoom = 1.0f;
    }
    const float shift[2] = {float(w) * shiftX * 0.5f, float(h) * shiftY * 0.5f};
    const bool ok = textureSource()->overlayTexture(name, threadCount, extent, sizeMode, flipH != 0, spentZoom, angle,
                                                    flipV != 0, shift, abortTester, texture, reverseTurns != 0,
                                                    moveFreely != 0, programPath_ && name == fileName);
    textureReady = ok;
    enabled = ok ? 1 : 0;
    if (ok)
        prepared_ = wanted;
    else
        texture.reset();
}

int fitPixelSize(QFont& font, const QString& text, const QRect& rect, bool fitWidth)
{
    const int extent = fitWidth ? rect.right() - rect.left() + 1 : rect.bottom() - rect.top() + 1;
    if (extent < 3)
        return 1;
    int lo = 1, hi = extent;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        font.setPixelSize(mid);
        const QRect box = QFontMetrics(font).boundingRect(rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
        const int m = fitWidth ? box.width() : box.height();
        if (m > extent)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void SingleLayer::renderText(const IntRect& target, int threadCount, AbortTester* abortTester)
{
    QFont font(fontFamily);
    font.setStyle(QFont::Style(fontStyle));
    font.setWeight(bold ? 75 : 50);
    font.setStyleStrategy(QFont::PreferAntialias);

    const float a = normalisedAngle(angle);
    const int W = target.right - target.left, H = target.bottom - target.top;
    int pixelSize;
    if (sizeMode == 2 || sizeMode == 3) {
        QRect fit(QPoint(target.left, target.top), QPoint(target.right - 1, target.bottom - 1));
        if ((a > 45.0f && a < 135.0f) || (a > 225.0f && a < 315.0f))
            fit = QRect(QPoint(fit.top(), fit.left()), QPoint(fit.bottom(), fit.right()));
        QFont probe(font);
        pixelSize = fitPixelSize(probe, text, fit, sizeMode == 2);
    } else {
        pixelSize = int(std::floor(std::sqrt(float(W) * float(W) + float(H) * float(H)) * size * 0.5f + 0.5f));
    }
    if (pixelSize >= 1)
        font.setPixelSize(pixelSize);

    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, W, H), Qt::AlignHCenter | Qt::AlignVCenter, text);
    const bool across = (a > 45.0f && a <= 135.0f) || (a > 225.0f && a <= 315.0f);
    const int allowedW = across ? H : W, allowedH = across ? W : H;
    const int iw = std::max(0, std::min(box.width(), allowedW));
    const int ih = std::max(0, std::min(box.height(), allowedH));
    textImage = QImage(iw, ih, QImage::Format_RGBA8888_Premultiplied);
    textImage.fill(Qt::transparent);
    if (iw > 0 && ih > 0) {
        QPainter painter(&textImage);
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(QRect(0, 0, iw, ih), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    texture = wrapTextImage(textImage);

    const int side = std::max(iw, ih);
    const IntRect square(0, 0, side, side);
    CropAndRotationParameters window;
    const float z = (1.0f / zoom - 1.0f) * 0.5f + 1.0f;
    window.left = 1.0f - z;
    window.top = 1.0f - z;
    window.right = z;
    window.bottom = z;
    window.valid = true;
    int orientation = 1;
    float residual = angle;
    splitOverlayRotation(4, texture->bounds, square, residual, orientation, reverseTurns != 0);
    texture = processOverlayImage(texture, threadCount, square, 4, flipH != 0, zoom, residual, flipV != 0, shiftX,
                                  shiftY, window, abortTester, orientation);
    // A text that cannot be drawn or placed is left out rather than drawn as a black square.
    if (!texture)
        enabled = 0;
}
