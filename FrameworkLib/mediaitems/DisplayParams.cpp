#include "FrameworkLib/mediaitems/DisplayParams.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QStringList>

#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"

namespace {

const int registered = [] {
    qRegisterMetaType<PreviewDisplayParams::DisplayMode>("PreviewDisplayParams::DisplayMode");
    qRegisterMetaType<DisplayParams>("DisplayParams");
    return 0;
}();

struct ModeKey
{
    PreviewDisplayParams::DisplayMode mode;
    int key;
};

// 'BKpp' and 'PVit' map to modes but no key maps back to them.
const ModeKey kModeKeys[] = {
    {PreviewDisplayParams::BokehFocusMask, paramKey("BKpd")},
    {PreviewDisplayParams::ModeBKpv, paramKey("BKpv")},
    {PreviewDisplayParams::LayerMask, paramKey("LyMk")},
    {PreviewDisplayParams::BlackClipOverlay, paramKey("PVob")},
    {PreviewDisplayParams::WhiteClipOverlay, paramKey("PVow")},
    {PreviewDisplayParams::BothClipOverlays, paramKey("PVbo")},
    {PreviewDisplayParams::BlackClipView, paramKey("PVsb")},
    {PreviewDisplayParams::WhiteClipView, paramKey("PVsw")},
    {PreviewDisplayParams::SharpenMaskingView, paramKey("PVsm")},
    {PreviewDisplayParams::SharpenRadiusView, paramKey("PVsr")},
    {PreviewDisplayParams::SharpenAmountView, paramKey("PVsa")},
};

// The two parts every new display state starts out sharing; made before any
// DisplayParams and released at exit.
const QExplicitlySharedDataPointer<GlobalDisplayParams>& defaultGlobal()
{
    static const QExplicitlySharedDataPointer<GlobalDisplayParams> part(new GlobalDisplayParams);
    return part;
}

const QExplicitlySharedDataPointer<WatermarkDisplayParams>& defaultWatermarks()
{
    static const QExplicitlySharedDataPointer<WatermarkDisplayParams> part(new WatermarkDisplayParams);
    return part;
}

QString flagList(quint32 bits)
{
    QStringList set;
    for (int b = 0; b < 32; ++b) {
        if (bits & (1u << b))
            set << QStringLiteral("0x") + QString::number(1u << b, 16);
    }
    return QStringLiteral("QFlags(") + set.join(QLatin1Char('|')) + QLatin1Char(')');
}

QString address(const void* p)
{
    return QStringLiteral("0x") + QString::number(quintptr(p), 16);
}

} // namespace

int PreviewDisplayParams::displayModeKey(DisplayMode mode)
{
    if (mode == ModePVit)
        return paramKey("PVit");
    for (const ModeKey& mk : kModeKeys) {
        if (mk.mode == mode)
            return mk.key;
    }
    return paramKey("BKpp");
}

PreviewDisplayParams::DisplayMode PreviewDisplayParams::displayModeFromKey(int key)
{
    for (const ModeKey& mk : kModeKeys) {
        if (mk.key == key)
            return mk.mode;
    }
    return Normal;
}

DisplayParams::DisplayParams()
    : global_(defaultGlobal()), preview_(new PreviewDisplayParams), watermarks_(defaultWatermarks()),
      outputSharpening_(new PrintSharpeningParams)
{}

GlobalDisplayParams& DisplayParams::globalForWrite()
{
    global_.detach();
    return *global_;
}

PreviewDisplayParams& DisplayParams::previewForWrite()
{
    preview_.detach();
    return *preview_;
}

WatermarkDisplayParams& DisplayParams::watermarksForWrite()
{
    watermarks_.detach();
    return *watermarks_;
}

PrintSharpeningParams& DisplayParams::outputSharpeningForWrite()
{
    outputSharpening_.detach();
    return *outputSharpening_;
}

void DisplayParams::detach()
{
    global_.detach();
    preview_.detach();
    watermarks_.detach();
}

QVariant DisplayParams::value(int key) const
{
    if (key == ParamKeys::PDls)
        return QVariant(int(preview_->layerToShow));
    if (key == ParamKeys::BKpm)
        return QVariant(PreviewDisplayParams::displayModeKey(preview_->displayMode));
    return QVariant();
}

void DisplayParams::takeFromLayer(QMap<int, QVariant>& values)
{
    auto it = values.find(ParamKeys::BKpm);
    if (it != values.end()) {
        const PreviewDisplayParams::DisplayMode mode = PreviewDisplayParams::displayModeFromKey(it->toInt());
        values.erase(it);
        PreviewDisplayParams& p = previewForWrite();
        if (p.displayMode != mode)
            p.displayMode = mode;
    }
    it = values.find(ParamKeys::PDls);
    if (it != values.end()) {
        const int layer = it->toInt();
        values.erase(it);
        PreviewDisplayParams& p = previewForWrite();
        if (p.layerToShow != layer)
            p.layerToShow = layer;
    }
}

QByteArray DisplayParams::hashBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(preview_->displayMode) << global_->grain;
    return bytes;
}

QMap<int, float> printSharpeningRadiusByMediaType()
{
    return {{0, 3.25f}, {1, 2.25f}, {2, 1.75f}};
}

int defaultPrintSharpeningMediaType()
{
    return 2;
}

QString printSharpeningAmountName(int amount)
{
    switch (amount) {
    case 0: return QObject::tr("None");
    case 1: return QObject::tr("Low");
    case 2: return QObject::tr("Medium");
    case 3: return QObject::tr("High");
    default: return QString();
    }
}

QString printSharpeningMediaName(int mediaType)
{
    switch (mediaType) {
    case 0: return QObject::tr("Matte");
    case 1: return QObject::tr("Luster");
    case 2: return QObject::tr("Glossy");
    case 3: return QObject::tr("Custom");
    default: return QString();
    }
}

QString displayParamsKeyName(int key)
{
    if (key == ParamKeys::PDls)
        return QStringLiteral("keyPreviewDisplayLayerToShow");
    if (key == ParamKeys::BKpm)
        return QStringLiteral("keyPreviewDisplayMode");
    return QStringLiteral("Unknown");
}

QDebug operator<<(QDebug dbg, const GlobalDisplayParams& p)
{
    dbg.noquote() << "_d:" << address(&p) << "grain:" << (p.grain ? "true" : "false")
                  << "output layer:" << (p.outputLayer ? "true" : "false") << "clip black threshold"
                  << p.clipBlackThreshold << "clip white threshold" << p.clipWhiteThreshold;
    return dbg.quote();
}

QDebug operator<<(QDebug dbg, const PreviewDisplayParams& p)
{
    dbg.noquote() << "_d:" << address(&p) << "display mode:" << flagList(p.displayMode)
                  << "layer to show:" << p.layerToShow;
    return dbg.quote();
}

QDebug operator<<(QDebug dbg, const WatermarkLayerParams& p)
{
    dbg.noquote();
    dbg << "Type:";
    if (p.type == WatermarkLayerParams::Text)
        dbg << "Text";
    else if (p.type == WatermarkLayerParams::Image)
        dbg << "Image";
    else if (p.type == WatermarkLayerParams::Metadata)
        dbg << "Metadata";
    const WatermarkFont& font = p.type == WatermarkLayerParams::Text ? p.textFont : p.metadataFont;
    dbg << "Shared: {color:" << font.color << "sizeMode:" << p.sizeMode << "size:" << p.size << "opacity:" << p.opacity
        << "anchor:" << flagList(quint32(p.anchor))
        << "anchorOffset:" << QStringLiteral("%1 %2").arg(p.anchorOffsetX).arg(p.anchorOffsetY) << "angle:" << p.angle
        << "}";
    if (p.type == WatermarkLayerParams::Text)
        dbg << "Text: {family:" << p.textFont.family << "style:" << p.textFont.style << "}";
    else if (p.type == WatermarkLayerParams::Image)
        dbg << "Image: {filepath:" << p.fileName << "}";
    else if (p.type == WatermarkLayerParams::Metadata)
        dbg << "Metadata: {"
            << "}";
    return dbg.quote();
}

QDebug operator<<(QDebug dbg, const WatermarkDisplayParams& p)
{
    dbg.noquote() << "Count:" << p.layers.size() << "[";
    for (const WatermarkLayerParams& layer : p.layers)
        dbg << layer;
    dbg << "]";
    return dbg.quote();
}

QDebug operator<<(QDebug dbg, const PrintSharpeningParams& p)
{
    static const char* const names[] = {"none", "low", "medium", "high"};
    const char* amount = (p.amount >= 1 && p.amount <= 3) ? names[p.amount] : names[0];
    dbg.noquote() << "_d:" << address(&p) << "sharpen amount:" << amount << "sharpen radius" << p.radius;
    return dbg.quote();
}

QDebug operator<<(QDebug dbg, const DisplayParams& p)
{
    dbg.noquote() << "global  display params:" << p.global() << "\n"
                  << "preview display params:" << p.preview() << "watermark display params:" << p.watermarks();
    return dbg.quote();
}
