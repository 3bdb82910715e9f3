#include "FrameworkLib/db/DBItemValues.h"

#include "FrameworkLib/db/DBAttributeValues.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

#include <QSqlQuery>

namespace DBItemValues {

const QString kRaiseValueCounter
    = QStringLiteral("UPDATE IdCounters SET NextValueId = max(NextValueId, :nextvalueid) WHERE Id = 1");
const QString kRaisePathCounter
    = QStringLiteral("UPDATE IdCounters SET NextPathId = max(NextPathId, :nextpathid) WHERE Id = 1");
const QString kInsertPathLink
    = QStringLiteral("INSERT INTO VirtualPathEdits (EditId, VirtualPathId) VALUES (:editid, :virtualpathid)");

namespace {

QVariant nullText()
{
    return QVariant(QVariant::String);
}

QVariant nullDouble()
{
    return QVariant(QVariant::Double);
}

} // namespace

QString joinedOrNull(const QStringList& words, QChar separator)
{
    return words.isEmpty() ? QString() : words.join(separator);
}

void putId(const MediaItem& item, Values& values)
{
    const QString id = item.id().toString();
    values.insert(QStringLiteral(":id"), id);
    values.insert(QStringLiteral(":editid"), id);
}

void putFile(const MediaItem& item, Values& values)
{
    const MediaFile& file = item.mediaFile();
    const MediaFileInfo& info = file.info();
    values.insert(QStringLiteral(":filename"), info.path.fileName);
    values.insert(QStringLiteral(":filetype"), info.fileType);
    values.insert(QStringLiteral(":lastmodified"), DBUtil::utcValue(info.lastModified));
    putSidecar(item, values);
    values.insert(QStringLiteral(":hash"), info.hash.isNull() ? nullText() : QVariant(info.hash.toString()));
    values.insert(QStringLiteral(":minihash"), qint64(mediaFileMiniHash(info.hash)));
    values.insert(QStringLiteral(":filesize"),
                  info.fileSize < 0 ? QVariant(QVariant::LongLong) : QVariant(info.fileSize));
}

void putSidecar(const MediaItem& item, Values& values)
{
    values.insert(QStringLiteral(":sidecarlastmodified"), DBUtil::utcValue(item.mediaFile().sidecarLastModified()));
}

void putMedia(const MediaItem& item, Values& values)
{
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);
    if (!image)
        return;
    const ImageMediaItem::Data& data = image->payload;
    values.insert(QStringLiteral(":capturetime"), DBUtil::utcValue(data.captureTime));
    const bool white = data.whitePoint.state != 0;
    values.insert(QStringLiteral(":whitex"), white ? QVariant(data.whitePoint.value.x) : nullDouble());
    values.insert(QStringLiteral(":whitey"), white ? QVariant(data.whitePoint.value.y) : nullDouble());
    values.insert(QStringLiteral(":focusdistance"), double(data.focusDistance));
    values.insert(QStringLiteral(":brightness"), double(data.brightness));
}

void putEdit(const MediaItem& item, Values& values)
{
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);
    if (!image)
        return;
    const ImageMediaItem::Data& data = image->payload;
    const MediaParamsHistory history = item.history();
    const MediaParamsHistory::Serialized stored = history.serialize(true);
    values.insert(QStringLiteral(":validity"), item.validity());
    values.insert(QStringLiteral(":hasedits"), history.currentMediaParams().hasEdits());
    // The item's own edited capture time: the capture time must not be stored in its place.
    values.insert(QStringLiteral(":editedcapturetime"), DBUtil::utcValue(data.editedCaptureTime));
    values.insert(QStringLiteral(":edittime"), DBUtil::utcValue(item.editTime()));
    values.insert(QStringLiteral(":uncroppedwidth"), data.uncroppedDimensions.width());
    values.insert(QStringLiteral(":uncroppedheight"), data.uncroppedDimensions.height());
    values.insert(QStringLiteral(":width"), data.dimensions.width());
    values.insert(QStringLiteral(":height"), data.dimensions.height());
    values.insert(QStringLiteral(":params_value"), stored.renderParams);
    values.insert(QStringLiteral(":params_history"), stored.history);
}

QString searchVirtualPaths(const MediaItem& item)
{
    return joinedOrNull(DBSearchTokenizer::tokenizeVirtualPaths(item.virtualPaths()), QLatin1Char(' '));
}

void putSearchTexts(const MediaItem& item, Values& values, bool paths)
{
    values.insert(QStringLiteral(":attributes"),
                  joinedOrNull(DBUtil::searchAttributesStringList(item), QLatin1Char(' ')));
    values.insert(QStringLiteral(":searchvirtualpaths"), searchVirtualPaths(item));
    if (!paths)
        return;
    const MediaFile& file = item.mediaFile();
    values.insert(QStringLiteral(":searchpath"),
                  joinedOrNull(DBSearchTokenizer::tokenizePath(file.folder()), QLatin1Char(' ')));
    values.insert(QStringLiteral(":searchfilename"),
                  joinedOrNull(DBSearchTokenizer::tokenizeFileName(file.fileName()), QLatin1Char(' ')));
}

void putNewValueRows(const QVariantList& ids, const QVariantList& attributeIds, const QVariantList& rowValues,
                     Values& values)
{
    values.insert(QStringLiteral(":attribvalueid"), ids);
    values.insert(QStringLiteral(":attribid"), attributeIds);
    values.insert(QStringLiteral(":attribvalue"), rowValues);
    qint64 largest = -1;
    for (const QVariant& id : ids)
        largest = qMax(largest, id.toLongLong());
    if (largest >= 0)
        values.insert(QStringLiteral(":nextvalueid"), largest + 1);
}

void putPathLinks(const QVariantList& pathIds, Values& values)
{
    values.insert(QStringLiteral(":virtualpathid"), pathIds);
    qint64 largest = -1;
    for (const QVariant& id : pathIds)
        largest = qMax(largest, id.toLongLong());
    if (largest >= 0)
        values.insert(QStringLiteral(":nextpathid"), largest + 1);
}

int nextRepeatedWrite(BasicQueryGroup& group, Values& values, const RepeatedWrites& writes, int end)
{
    static const QString nextValueId = QStringLiteral(":nextvalueid");
    static const QString nextPathId = QStringLiteral(":nextpathid");
    if (writes.strValue >= 0) {
        const int row
            = DBAttributeValues::nextValueRowStatement(values, writes.strValue, writes.intValue, writes.floatValue);
        if (row == -2)
            return kFailStep;
        if (row >= 0) {
            DBAttributeValues::bindAndTakeValueRow(group.queries[row], values);
            return row;
        }
    }
    if (writes.valueCounter >= 0 && values.contains(nextValueId)) {
        group.queries[writes.valueCounter].bindValue(nextValueId, values.take(nextValueId));
        return writes.valueCounter;
    }
    for (const RepeatedWrites::Link& link : writes.links) {
        if (DBAttributeValues::bindAndTakeFront(group.queries[link.statement], values, link.listKey)) {
            group.queries[link.statement].bindValue(link.ownerKey, values.value(link.ownerKey));
            return link.statement;
        }
    }
    if (writes.pathCounter >= 0 && values.contains(nextPathId)) {
        group.queries[writes.pathCounter].bindValue(nextPathId, values.take(nextPathId));
        return writes.pathCounter;
    }
    return end;
}

bool firstId(QSqlQuery& statement, qint64& id)
{
    if (!statement.isActive() || !statement.next())
        return false;
    bool ok = false;
    id = statement.value(0).toLongLong(&ok);
    return ok && !statement.value(0).isNull();
}

} // namespace DBItemValues
