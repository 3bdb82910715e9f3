#pragma once

#include <QColor>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QVariant>

class QDebug;

// How an image is shown rather than developed. Four parts, each shared between
// copies; a holder that crosses threads or writes fields directly detaches first.
struct GlobalDisplayParams : QSharedData
{
    bool grain = true;
    bool outputLayer = false;
    float clipBlackThreshold = 0.5f / 255.0f;
    float clipWhiteThreshold = 1.0f - 0.5f / 255.0f;
};

struct PreviewDisplayParams : QSharedData
{
    using DisplayMode = quint32;
    enum : DisplayMode
    {
        Normal = 0,
        BokehFocusMask = 1,
        ModeBKpv = 32,
        LayerMask = 64,
        BlackClipOverlay = 128,
        WhiteClipOverlay = 256,
        BothClipOverlays = 384,
        BlackClipView = 512,
        WhiteClipView = 1024,
        SharpenMaskingView = 2048,
        SharpenRadiusView = 4096,
        SharpenAmountView = 8192,
        ModePVit = 0x4000,
    };

    DisplayMode displayMode = Normal;
    qint32 layerToShow = 0;

    static int displayModeKey(DisplayMode mode);
    static DisplayMode displayModeFromKey(int key);
};

struct WatermarkFont
{
    QString family;
    qint32 style = 0; // 1 for italics
    bool bold = false;
    QColor color = Qt::black;
};

struct WatermarkLayerParams
{
    enum Type
    {
        Text = 0,
        Image = 1,
        Metadata = 2
    };
    qint32 type = Text;
    qint32 sizeMode = 0;
    qint32 size = 0;
    qint32 opacity = 100;
    qint32 anchor = 33;
    qint32 anchorOffsetX = 0;
    qint32 anchorOffsetY = 0;
    float angle = 0.0f;
    bool shadowEnable = false;
    qint32 shadowOffsetX = 0;
    qint32 shadowOffsetY = 0;
    qint32 shadowOpacity = 100;
    qint32 shadowBlur = 0;
    WatermarkFont textFont;
    QString text;
    QString fileName;
    WatermarkFont metadataFont;
    qint32 metadataType = 0;
    QString dateTimeFormat;
    QString customDateTimeFormat;
};

struct WatermarkDisplayParams : QSharedData
{
    QList<WatermarkLayerParams> layers;
};

struct PrintSharpeningParams : QSharedData
{
    qint32 amount = 0; // 0 none, 1 low, 2 medium, 3 high
    float radius = 1.75f;
};

class DisplayParams
{
public:
    DisplayParams();

    const GlobalDisplayParams& global() const { return *global_; }
    const PreviewDisplayParams& preview() const { return *preview_; }
    const WatermarkDisplayParams& watermarks() const { return *watermarks_; }
    const PrintSharpeningParams& outputSharpening() const { return *outputSharpening_; }

    // Writable parts; each is made private first.
    GlobalDisplayParams& globalForWrite();
    PreviewDisplayParams& previewForWrite();
    WatermarkDisplayParams& watermarksForWrite();
    PrintSharpeningParams& outputSharpeningForWrite();

    // Makes the global, preview and watermark parts private; output sharpening stays shared.
    void detach();

    // 'PDls' (layer to show) and 'BKpm' (display-mode key); invalid for any other key.
    QVariant value(int key) const;
    // Takes 'BKpm' and 'PDls' out of a layer's values into the preview part.
    void takeFromLayer(QMap<int, QVariant>& values);
    // Display mode (32-bit) and grain flag, appended to the edit-parameter hash bytes.
    QByteArray hashBytes() const;

    // For tests and diagnosis: whether two values share a part.
    bool sharesGlobalWith(const DisplayParams& o) const { return global_ == o.global_; }
    bool sharesPreviewWith(const DisplayParams& o) const { return preview_ == o.preview_; }
    bool sharesWatermarksWith(const DisplayParams& o) const { return watermarks_ == o.watermarks_; }
    bool sharesOutputSharpeningWith(const DisplayParams& o) const { return outputSharpening_ == o.outputSharpening_; }

private:
    QExplicitlySharedDataPointer<GlobalDisplayParams> global_;
    QExplicitlySharedDataPointer<PreviewDisplayParams> preview_;
    QExplicitlySharedDataPointer<WatermarkDisplayParams> watermarks_;
    QExplicitlySharedDataPointer<PrintSharpeningParams> outputSharpening_;
};

QMap<int, float> printSharpeningRadiusByMediaType();
int defaultPrintSharpeningMediaType();
QString printSharpeningAmountName(int amount);
QString printSharpeningMediaName(int mediaType);
QString displayParamsKeyName(int key);

QDebug operator<<(QDebug dbg, const GlobalDisplayParams& p);
QDebug operator<<(QDebug dbg, const PreviewDisplayParams& p);
QDebug operator<<(QDebug dbg, const WatermarkLayerParams& p);
QDebug operator<<(QDebug dbg, const WatermarkDisplayParams& p);
QDebug operator<<(QDebug dbg, const PrintSharpeningParams& p);
QDebug operator<<(QDebug dbg, const DisplayParams& p);

Q_DECLARE_METATYPE(DisplayParams)
