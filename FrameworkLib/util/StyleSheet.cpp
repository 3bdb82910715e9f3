#include "FrameworkLib/util/StyleSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>

static void initStyleResources()
{
    // The resources live in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(styles);
}

namespace {

QMap<QString, QString>& palette()
{
    static QMap<QString, QString> map;
    return map;
}

QString readResourceText(const QString& path, bool* opened)
{
    QFile f(path);
    *opened = f.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*opened)
        return QString();
    QTextStream in(&f);
    in.setCodec("UTF-8");
    return in.readAll();
}

} // namespace

bool loadColorPaletteFromText(const QString& text)
{
    if (text.isEmpty())
        return false;
    QMap<QString, QString>& map = palette();
    map.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        const QStringList names = parts[1].split(QLatin1Char(','));
        for (const QString& name : names) {
            if (!map.contains(name))
                map.insert(name, parts[0]);
        }
    }
    return true;
}

bool loadColorPalette()
{
    initStyleResources();
    bool opened = false;
    QString text = readResourceText(QStringLiteral(":styles/palette.txt"), &opened);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (!opened || text.isEmpty())
        return false;
    return loadColorPaletteFromText(text);
}

const QMap<QString, QString>& colorPalette()
{
    return palette();
}

QString paletteColor(const QString& name)
{
    return palette().value(name, QStringLiteral("#FF1493"));
}

QString applyColorPalette(const QString& sheet)
{
    QString result = sheet;
    const QMap<QString, QString>& map = palette();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        result.replace(QLatin1Char('%') + it.key() + QLatin1Char('%'), it.value(), Qt::CaseSensitive);
    return result;
}

QString loadStyleSheet()
{
    initStyleResources();
    bool opened = false;
    QString sheet = readResourceText(QStringLiteral(":styles/gray.txt"), &opened);
    QFile extra(QStringLiteral(":styles/gray-mac.txt"));
    if (extra.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = extra.readAll();
        const int nul = bytes.indexOf('\0');
        sheet += QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    }
    return applyColorPalette(sheet);
}

QString hiDpiPixmapPath(const QString& path, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int lastDot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = lastDot < 0 ? QString() : path.mid(lastDot + 1);
    const QString extension = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    const int firstDot = name.indexOf(QLatin1Char('.'));
    const QString stem = info.absolutePath() + QLatin1Char('/') + (firstDot < 0 ? name : name.left(firstDot));
    if (stem.endsWith(QLatin1String("@2x")))
        return path;
    for (const char* mark : {"@2x", "@2X"}) {
        const QString candidate = stem + QLatin1String(mark) + extension;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return path;
}

QPixmap loadHiDpiPixmap(const QString& path, qreal devicePixelRatio)
{
    const QString chosen = hiDpiPixmapPath(path, devicePixelRatio);
    QPixmap pixmap(chosen);
    if (chosen != path)
        pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap loadHiDpiPixmap(const QString& path)
{
    // The application object keeps the ratio it started with; until it exists, Qt's answer.
    const qreal ratio = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
    return loadHiDpiPixmap(path, ratio);
}
