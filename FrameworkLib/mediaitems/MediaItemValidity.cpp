#include "FrameworkLib/mediaitems/MediaItemValidity.h"

#include <QCoreApplication>
#include <QHash>

#include "FrameworkLib/util/StyleSheet.h"

static void initPlaceholderResources()
{
    // The pictures live in this static library; the linker keeps them only when referenced.
    Q_INIT_RESOURCE(placeholders);
}

namespace MediaItemValidityTexts {

namespace {

bool isRawOrDng(int kind)
{
    return kind == 1 || kind == 2 || kind == 7;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

QString message(qint32 validity, int recordedFileType, int pathKind)
{
    if (recordedFileType == kVideoFileType)
        return tr("Video not supported");
    switch (validity) {
    case MIV_Invalid: return tr("Invalid file");
    case MIV_Unsupported: return isRawOrDng(pathKind) ? tr("Unsupported camera model") : tr("Unsupported file type");
    case MIV_Corrupted: return tr("Corrupted file");
    case MIV_Missing: return tr("Missing file");
    case MIV_UnsupportedColorModel: return tr("Unsupported color model");
    // Kept untranslated, as it always was.
    case MIV_TooLarge: return QStringLiteral("Image is too large or there is not enough memory");
    case MIV_CorruptedSidecar: return tr("Corrupted sidecar file");
    case MIV_UnsupportedPlanarLayout: return tr("Unsupported tiff planar layout");
    case MIV_UnsupportedBitDepth: return tr("Unsupported bit depth");
    case MIV_PsdWithoutCompatibility: return tr("PSD was saved without Maximum Compatibility");
    case MIV_PsdInExternalEditor: return tr("PSD is not supported in External Editor mode");
    default: return QString(QLatin1String(""));
    }
}

QString placeholderName(qint32 validity, int recordedFileType, int pathKind)
{
    if (recordedFileType == kVideoFileType)
        return QStringLiteral(":/unsupported-video");
    switch (validity) {
    case MIV_Invalid:
    case MIV_Corrupted:
    case MIV_Missing:
    case MIV_TooLarge:
    case MIV_CorruptedSidecar: return QStringLiteral(":/corrupt");
    case MIV_Unsupported:
    case MIV_UnsupportedColorModel:
    case MIV_UnsupportedPlanarLayout:
    case MIV_UnsupportedBitDepth:
        return isRawOrDng(pathKind) ? QStringLiteral(":/unsupported-camera") : QStringLiteral(":/unsupported-file");
    case MIV_PsdWithoutCompatibility:
    case MIV_PsdInExternalEditor: return QStringLiteral(":/unsupported-psd");
    default: return QString();
    }
}

QPixmap placeholder(qint32 validity, int recordedFileType, int pathKind)
{
    // Loaded together on first use under the thread-safe static initialisation; the
    // pixmaps are only ever copied afterwards.
    static const QHash<QString, QPixmap> pictures = [] {
        initPlaceholderResources();
        QHash<QString, QPixmap> all;
        for (const char* name :
             {":/corrupt", ":/unsupported-file", ":/unsupported-camera", ":/unsupported-psd", ":/unsupported-video"})
            all.insert(QLatin1String(name), loadHiDpiPixmap(QLatin1String(name)));
        return all;
    }();
    const QString name = placeholderName(validity, recordedFileType, pathKind);
    return name.isNull() ? QPixmap() : pictures.value(name);
}

} // namespace MediaItemValidityTexts
