#include "FrameworkLib/db/DBOpAddMediaItems.h"

#include "FrameworkLib/db/DBAttributeValues.h"
#include "FrameworkLib/db/DBItemValues.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    FolderLookup,
    FolderInsert,
    MasterFileLookup,
    FileInsert,
    MediaInsert,
    SearchInsert,
    EditInsert,
    FolderLink,
    ParamsInsert,
    StrValueInsert,
    IntValueInsert,
    FloatValueInsert,
    MediaLink,
    EditLink,
    PathLink,
    RaiseValueCounter,
    RaisePathCounter,
    StatementCount
};

const QString kIsMaster = QStringLiteral(":ismaster");
const QString kNotImage = QStringLiteral(":notimage");
const QString kFolderId = QStringLiteral(":folderid");
const QString kMediaFileId = QStringLiteral(":mediafileid");
const QString kMediaId = QStringLiteral(":mediaid");
const QString kSearchId = QStringLiteral(":searchid");

// Binds the statement's placeholders from the values and returns its number.
int run(BasicQueryGroup& group, int statement, const QHash<QString, QVariant>& values)
{
    DBOpMultiUpdate::bindValues(group.queries[statement], values);
    return statement;
}

// Once the render parameters are in: value rows, the value counter, then the links.
int nextAfterEdit(BasicQueryGroup& group, QHash<QString, QVariant>& values)
{
    static const DBItemValues::RepeatedWrites writes{
        StrValueInsert,
        IntValueInsert,
        FloatValueInsert,
        RaiseValueCounter,
        {{MediaLink, QStringLiteral(":mediavalueid"), kMediaId},
         {EditLink, QStringLiteral(":editvalueid"), QStringLiteral(":editid")},
         {PathLink, QStringLiteral(":virtualpathid"), QStringLiteral(":editid")}},
        RaisePathCounter};
    return DBItemValues::nextRepeatedWrite(group, values, writes, StatementCount);
}

bool inserted(const QSqlQuery& statement, qint64& id)
{
    const QVariant last = statement.lastInsertId();
    bool ok = false;
    id = last.toLongLong(&ok);
    return last.isValid() && ok;
}

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    const bool master = values.value(kIsMaster).toBool();
    const int afterFolder = master ? FileInsert : MasterFileLookup;
    qint64 id = 0;
    switch (last) {
    case -1:
        if (values.contains(kNotImage))
            return DBItemValues::kFailStep;
        return run(group, FolderLookup, values);
    case FolderLookup:
        if (DBItemValues::firstId(group.queries[FolderLookup], id)) {
            values.insert(kFolderId, id);
            return run(group, afterFolder, values);
        }
        return run(group, FolderInsert, values);
    case FolderInsert:
        if (!inserted(group.queries[FolderInsert], id))
            return DBItemValues::kFailStep;
        values.insert(kFolderId, id);
        return run(group, afterFolder, values);
    case MasterFileLookup:
        // A copy without its master's edit row would name rows that were never written.
        if (!DBItemValues::firstId(group.queries[MasterFileLookup], id))
            return DBItemValues::kFailStep;
        values.insert(kMediaFileId, id);
        return run(group, SearchInsert, values);
    case FileInsert:
        if (!inserted(group.queries[FileInsert], id))
            return DBItemValues::kFailStep;
        values.insert(kMediaFileId, id);
        return run(group, MediaInsert, values);
    case MediaInsert:
        if (!inserted(group.queries[MediaInsert], id))
            return DBItemValues::kFailStep;
        values.insert(kMediaId, id);
        return run(group, SearchInsert, values);
    case SearchInsert:
        if (!inserted(group.queries[SearchInsert], id))
            return DBItemValues::kFailStep;
        values.insert(kSearchId, id);
        return run(group, EditInsert, values);
    case EditInsert: return run(group, FolderLink, values);
    case FolderLink: return run(group, ParamsInsert, values);
    default:
        if (last >= ParamsInsert && last < StatementCount)
            return nextAfterEdit(group, values);
        return StatementCount;
    }
}

} // namespace

DBOpAddMediaItems::DBOpAddMediaItems(const DBIdProvider& ids, const QList<MediaItem>& items, QObject* parent)
    : DBOpMultiUpdate(ids, mastersFirst(items), parent)
{}

QList<MediaItem> DBOpAddMediaItems::mastersFirst(const QList<MediaItem>& items)
{
    QList<MediaItem> masters;
    QList<MediaItem> copies;
    for (const MediaItem& item : items)
        (item.isMaster() ? masters : copies).append(item);
    return masters + copies;
}

QStringList DBOpAddMediaItems::queryStatements() const
{
    static const QStringList statements{
        QStringLiteral("SELECT F.Id FROM Folders F WHERE F.Path = :path"),
        QStringLiteral("INSERT INTO Folders(Path) values(:path)"),
        QStringLiteral("SELECT E.MediaFileId FROM Edits E WHERE E.Id = :master"),
        QStringLiteral("INSERT INTO MediaFiles(FileName, FileType, LastModified, SidecarLastModified, Hash, MiniHash, "
                       "FileSize) values(:filename, :filetype, :lastmodified, :sidecarlastmodified, :hash, :minihash, "
                       ":filesize)"),
        QStringLiteral("INSERT INTO Media(MediaFileId, CaptureTime, CachedAttributes, WhiteX, WhiteY, FocusDistance, "
                       "Brightness) values(:mediafileid, :capturetime, :cachedmediaattributes, :whitex, :whitey, "
                       ":focusdistance, :brightness)"),
        QStringLiteral("INSERT INTO EditsSearch(EditId, Path, FileName, Attributes, VirtualPaths) VALUES (:id, "
                       ":searchpath, :searchfilename, :attributes, :searchvirtualpaths)"),
        QStringLiteral("INSERT INTO Edits(Id, Master, VirtualFileId, Deleted, Validity, HasEdits, EditedCaptureTime, "
                       "EditTime, UncroppedWidth, UncroppedHeight, Width, Height, MediaFileId, SearchId, "
                       "CachedAttributes, CachedVirtualPaths) VALUES(:id, :master, :virtualfileid, 0, :validity, "
                       ":hasedits, :editedcapturetime, :edittime, :uncroppedwidth, :uncroppedheight, :width, :height, "
                       ":mediafileid, :searchid, :cachededitattributes, :cachedvirtualpaths)"),
        QStringLiteral("INSERT INTO FolderEdits(EditId, FolderId, SeqNo) values(:editid, :folderid, 0)"),
        QStringLiteral("INSERT INTO RenderParams(EditId, Value, History) values(:editid, :params_value, "
                       ":params_history)"),
        DBAttributeValues::kInsertStrValue,
        DBAttributeValues::kInsertIntValue,
        DBAttributeValues::kInsertFloatValue,
        DBAttributeValues::kInsertMediaLink,
        DBAttributeValues::kInsertEditLink,
        DBItemValues::kInsertPathLink,
        DBItemValues::kRaiseValueCounter,
        DBItemValues::kRaisePathCounter};
    return statements;
}

DBQuery::Logic DBOpAddMediaItems::queryLogic() const
{
    return &step;
}

QHash<QString, QVariant> DBOpAddMediaItems::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    if (!ImageMediaItem::imageData(item)) {
        values.insert(kNotImage, true);
        return values;
    }
    const bool master = item.isMaster();
    DBItemValues::putId(item, values);
    values.insert(QStringLiteral(":path"), DBUtil::catalogueFolderPath(item.mediaFile().folder().toString()));
    values.insert(kIsMaster, master);
    values.insert(QStringLiteral(":master"), item.masterId().toString());
    const VirtualFileId fileId = item.virtualFileId();
    values.insert(QStringLiteral(":virtualfileid"),
                  fileId.components().size() <= 1 ? QVariant(QVariant::String) : QVariant(fileId.toString()));
    DBItemValues::putFile(item, values);
    DBItemValues::putMedia(item, values);
    DBItemValues::putEdit(item, values);

    DBAttributeValues::NewRows rows;
    QVariantList mediaLinks;
    QVariantList editLinks;
    // A copy shares its master's media record: its media values are neither looked up nor
    // given ids.
    if (master) {
        values.insert(
            QStringLiteral(":cachedmediaattributes"),
            DBItemValues::joinedOrNull(DBAttributeValues::mediaAttributesIdList(item, idProvider(), rows, mediaLinks),
                                       QLatin1Char(',')));
    }
    values.insert(QStringLiteral(":cachededitattributes"),
                  DBItemValues::joinedOrNull(
                      DBAttributeValues::editAttributesIdList(item, idProvider(), rows, editLinks), QLatin1Char(',')));
    DBItemValues::putNewValueRows(rows.valueIds, rows.attributeIds, rows.values, values);
    values.insert(QStringLiteral(":mediavalueid"), mediaLinks);
    values.insert(QStringLiteral(":editvalueid"), editLinks);

    QVariantList pathIds;
    values.insert(QStringLiteral(":cachedvirtualpaths"), linkedPathIds(item, pathIds));
    DBItemValues::putPathLinks(pathIds, values);
    DBItemValues::putSearchTexts(item, values, true);
    return values;
}
