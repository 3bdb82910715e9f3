#pragma once

#include <cstdint>
#include <memory>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;

// One overlay layer: a border, a texture, a light effect or one watermark item. It holds the
// picture source (a file, or a text with its font and colour), its placement over the photo,
// how it is blended, and the texture prepared from all of that for the current render.
//
// Borders, textures and light effects are stored in edits as a text of 19 fields joined with
// "*^*" (toString / fromString). Those texts come from sidecars, presets and catalogues: their
// numbers are limited on reading, and their file names resolve only inside the textures folders
// (TextureSource). Watermark items are built with the setters and never stored as text.
class SingleLayer
{
public:
    enum BlendMode
    {
        Opacity = 0,
        Multiply = 1,
        Screen = 2,
        Overlay = 3,
        Lighten = 4,
        SoftLight = 5,
        InvertedScreen = 6,
        InvertedMultiply = 7,
        InvertedOpacity = 8,
        HardLight = 9
    };
    enum Kind
    {
        Image = 0,
        Text = 1
    };
    enum Anchor
    {
        AnchorLeft = 1,
        AnchorHCenter = 2,
        AnchorRight = 4,
        AnchorTop = 8,
        AnchorVCenter = 16,
        AnchorBottom = 32
    };

    static constexpr int kFieldCount = 19;
    static constexpr float kMaxZoom = 4.0f;
    static constexpr float kMaxOffset = 16.0f;

    SingleLayer();

    // Placement and blend fields back to their defaults; drops the prepared texture.
    void reset();

    QString toString() const;
    void fromString(const QString& text);
    void appendFields(QStringList& fields) const;
    // Reads the first n entries of fields as a layer text and removes them. Fewer than n
    // entries, or fewer than nine, change nothing. A change of the file name or of any
    // placement field makes the next preparation load again.
    void takeFields(QStringList& fields, int n);

    void setZoom(float z);
    void setText(const QString& family, QFont::Style style, bool bold, const QColor& color, const QString& text);
    // A path the program chose (a watermark image): used as it is, not looked up among textures.
    void setImage(const QString& path);
    void setFileName(const QString& path);

    // Prepares the texture of an image layer for target through the texture source; a picture
    // that cannot be prepared disables the layer.
    void loadTexture(const QString& fileName, const IntRect& target, int threadCount, AbortTester* abortTester);
    // Draws a text layer's text for target and prepares it like a picture.
    void renderText(const IntRect& target, int threadCount, AbortTester* abortTester);

    int32_t blendMode = 0;
    int32_t sizeMode = 0;
    float opacity = 1.0f;
    float zoom = 1.0f;
    uint8_t enabled = 1;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
    uint8_t flipH = 0;
    uint8_t flipV = 0;
    uint8_t invert = 0;
    float shiftX = 0.0f;
    float shiftY = 0.0f;
    float angle = 0.0f;
    int32_t kind = Image;
    float size = 0.0f;
    int32_t anchor = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    QString fileName;
    int32_t reserved3 = 0;
    QString fontFamily;
    QString text;
    int32_t fontStyle = QFont::StyleNormal;
    uint8_t bold = 0;
    QColor textColor;
    uint8_t shadowEnable = 0;
    float shadowOffsetX = 0.0f;
    float shadowOffsetY = 0.0f;
    float shadowOpacity = 1.0f;
    float shadowBlur = 0.0f;
    uint8_t reverseTurns = 0;
    uint8_t moveFreely = 0;
    uint8_t allowMoveFreely = 0;
    QImage textImage;
    bool textureReady = false;
    std::shared_ptr<KSImageBuffer> texture;

private:
    // What the prepared texture was made from; a texture made for other values is stale.
    struct Placement
    {
        QString fileName;
        int sizeMode = 0;
        float zoom = 1.0f, angle = 0.0f, shiftX = 0.0f, shiftY = 0.0f, size = 0.0f;
        bool flipH = false, flipV = false, reverseTurns = false, moveFreely = false;
        IntRect target;
        bool operator==(const Placement& o) const;
    };
    Placement placement(const IntRect& target) const;

    bool programPath_ = false; // fileName was set by the program, not read from a text
    Placement prepared_;
};

// The largest font pixel size at which text fits rect's width (fitWidth) or height; leaves
// font at the last size tried.
int fitPixelSize(QFont& font, const QString& text, const QRect& rect, bool fitWidth);
