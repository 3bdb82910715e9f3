#include "FrameworkLib/db/DBUtil.h"

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemEdit.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"

#include <QDir>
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

MediaItem mediaItemFromRecord(DBIdProvider& ids, const QString& folder, const QSqlRecord& record, int skip)
{
    if (skip < 0 || record.count() - skip != 27)
        return MediaItem();
    const auto column = [&record, skip](int i) { return record.value(skip + i); };
    const QUuid id(column(0).toString());
    if (id.isNull())
        return MediaItem();
    // A row never overwrites an item already loaded.
    const MediaItem known = ids.findItem(id);
    if (!known.isNull())
        return ImageMediaItem::imageData(known) ? known : MediaItem();

    MediaFileInfo info;
    const QString fileName = column(1).toString();
    info.path = FilePathString(::withTrailingSlash(folder), fileName);
    info.suffix = MediaFileInfo::suffixOf(fileName);
    info.fileType = column(2).toInt();
    info.lastModified = utcTime(column(3));
    info.hash = QUuid(column(4).toString());
    info.fileSize = column(6).isNull() ? -1 : column(6).toLongLong();
    info.virtualFileIdText = column(14).toString();
    MediaFileSidecar sidecar;
    sidecar.sidecarLastModified = utcTime(column(5));

    MediaItemEdit edit;
    edit.deleted = column(12).toBool();
    const QVariant master = column(13);
    const QUuid masterId = master.userType() == qMetaTypeId<QUuid>() ? master.toUuid() : QUuid(master.toString());
    edit.master = ids.masterRecord(masterId);
    edit.validity = column(15).toInt();
    edit.editTime = utcTime(column(17));
    MediaParamsHistory::Serialized stored;
    stored.renderParams = column(18).toString();
    stored.history = column(19).toByteArray();
    edit.history.deserialize(stored);
    for (qint64 pathId : cachedIds(column(26).toString())) {
        if (ids.containsVirtualPathId(pathId))
            edit.virtualPaths.insert(ids.virtualPath(pathId));
    }

    auto data = std::make_shared<ImageMediaItem::ImageData>(id, info, sidecar, edit);
    ImageMediaItem::Data& image = data->payload;
    image.captureTime = utcTime(column(7));
    bool whiteOk = false;
    const double whiteX = column(8).toDouble(&whiteOk);
    if (!column(8).isNull() && !column(9).isNull() && whiteOk) {
        image.whitePoint.value = DoubleVector2{whiteX, column(9).toDouble()};
        image.whitePoint.state = 1;
    }
    if (!column(10).isNull())
        image.focusDistance = column(10).toFloat();
    if (!column(11).isNull())
        image.brightness = column(11).toFloat();
    image.editedCaptureTime = utcTime(column(16));
    image.uncroppedDimensions = QSize(column(20).toInt(), column(21).toInt());
    image.dimensions = QSize(column(22).toInt(), column(23).toInt());

    MediaItem item(data);
    // An edit attribute wins over a media attribute of the same attribute.
    applyCachedAttributes(ids, column(24).toString(), item);
    applyCachedAttributes(ids, column(25).toString(), item);
    ids.registerItem(item);
    return item;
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

QString catalogueFolderPath(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (path.isEmpty())
        return path;
    int end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/') && path.at(end - 2) == QLatin1Char('/'))
        --end;
    path.truncate(end);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QVariant utcValue(const QDateTime& time)
{
    if (!time.isValid())
        return QVariant(QVariant::DateTime);
    return QVariant(time.toUTC());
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
