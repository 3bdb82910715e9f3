#include "FrameworkLib/db/DBUtil.h"

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QVariant>

namespace DBUtil {

namespace {

const QString kSpecialCharacters = QStringLiteral("!@$%^&()-+={}[];:'|\\?/`~.,<>");

QDateTime utcTime(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (time.isValid())
        time.setTimeSpec(Qt::UTC);
    return time;
}

// The decimal ids of a cached list; parts that are no number are dropped.
QList<qint64> cachedIds(const QString& cached)
{
    QList<qint64> ids;
    for (const QStringRef& part : cached.splitRef(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok, 10);
        if (ok)
            ids << id;
    }
    return ids;
}

} // namespace

bool requireQuotes(const QString& text)
{
    static const QRegularExpression special(QLatin1Char('[') + QRegularExpression::escape(kSpecialCharacters)
                                            + QLatin1Char(']'));
    return text.contains(special);
}

QString ftsMatchString(const QStringList& terms, int mode)
{
    QStringList out;
    for (const QString& term : terms) {
        // Inside an FTS5 string only the double quote is special; the text is bound, so an
        // apostrophe stays one apostrophe. FTS5 ends a query at a NUL, which would leave
        // the string open: NULs are dropped.
        QString quoted = term;
        quoted.remove(QChar(0));
        if (quoted.isEmpty())
            continue;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        switch (mode) {
        case 0: out << QLatin1Char('"') + quoted + QLatin1String("\"*"); break;
        case 1: out << QLatin1String("\"_") + quoted + QLatin1String("_\""); break;
        default: out << QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return out.join(QLatin1Char(' '));
}

MediaFile mediaFileFromRecord(const QSqlRecord& record)
{
    if (record.count() != 6)
        return MediaFile(MediaFileInfo(), MediaFileSidecar());
    MediaFileInfo info;
    const QString fileName = record.value(0).toString();
    info.path = FilePathString(::withTrailingSlash(record.value(1).toString()), fileName);
    info.suffix = MediaFileInfo::suffixOf(fileName);
    info.fileType = record.value(2).toInt();
    info.lastModified = utcTime(record.value(3));
    info.fileSize = record.value(5).isNull() ? -1 : record.value(5).toLongLong();
    MediaFileSidecar sidecar;
    sidecar.sidecarLastModified = utcTime(record.value(4));
    return MediaFile(info, sidecar);
}

void applyCachedAttributes(const DBIdProvider& ids, const QString& cached, MediaItem& item)
{
    if (cached.isEmpty())
        return;
    for (qint64 id : cachedIds(cached)) {
        const QPair<qint64, QVariant> value = ids.attributeValue(id);
        if (value.first < 1 || value.first > DBIdProvider::kAttributeCount)
            continue;
        item.setProperty(
            MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + quint32(value.first)),
            value.second);
    }
}

QString cachedVirtualPathsString(const MediaItem& item, const DBIdProvider& ids, QVariantList* idsOut)
{
    QStringList texts;
    for (const VirtualPath& path : item.virtualPaths().toSet()) {
        const qint64 id = ids.virtualPathId(path);
        if (id < 0)
            continue;
        if (idsOut)
            idsOut->append(QVariant(id));
        texts << QString::number(id);
    }
    return texts.join(QLatin1Char(','));
}

void assignVirtualPathIds(const QList<MediaItem>& items, DBIdProvider& ids, QList<qint64>& newIds,
                          QList<VirtualPath>& newPaths)
{
    for (const MediaItem& item : items) {
        if (!item.data() || item.data()->type != MediaItem::ImageItemType)
            continue;
        for (const VirtualPath& path : item.virtualPaths().toSet()) {
            if (ids.virtualPathId(path) >= 0)
                continue;
            const qint64 id = ids.addVirtualPath(path);
            if (id < 0)
                continue; // no id left: logged by the provider
            newIds << id;
            newPaths << path;
        }
    }
}

QList<qint64> releaseVirtualPathIds(DBIdProvider& ids, const QList<VirtualPath>& paths)
{
    QList<qint64> released;
    for (const VirtualPath& path : paths) {
        const qint64 id = ids.releaseVirtualPath(path);
        if (id >= 0)
            released << id;
    }
    return released;
}

} // namespace DBUtil
