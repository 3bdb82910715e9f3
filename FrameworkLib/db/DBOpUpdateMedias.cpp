#include "FrameworkLib/db/DBOpUpdateMedias.h"

#include "FrameworkLib/db/DBAttributeValues.h"
#include "FrameworkLib/db/DBItemValues.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    MediaLookup,
    SearchUpdate,
    MediaUpdate,
    MediaLinksDelete,
    StrValueInsert,
    IntValueInsert,
    FloatValueInsert,
    MediaLink,
    RaiseValueCounter,
    StatementCount
};

const QString kNotImage = QStringLiteral(":notimage");
const QString kMediaId = QStringLiteral(":mediaid");
const QString kSearchId = QStringLiteral(":searchid");

int run(BasicQueryGroup& group, int statement, const QHash<QString, QVariant>& values)
{
    DBOpMultiUpdate::bindValues(group.queries[statement], values);
    return statement;
}

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    static const DBItemValues::RepeatedWrites attributes{StrValueInsert,
                                                         IntValueInsert,
                                                         FloatValueInsert,
                                                         RaiseValueCounter,
                                                         {{MediaLink, QStringLiteral(":mediavalueid"), kMediaId}},
                                                         -1};
    switch (last) {
    case -1: return values.contains(kNotImage) ? DBItemValues::kFailStep : run(group, MediaLookup, values);
    case MediaLookup: {
        QSqlQuery& lookup = group.queries[MediaLookup];
        bool mediaOk = false;
        bool searchOk = false;
        if (!lookup.isActive() || !lookup.next())
            return DBItemValues::kFailStep; // nothing to change is not a save
        const qint64 mediaId = lookup.value(0).toLongLong(&mediaOk);
        const qint64 searchId = lookup.value(1).toLongLong(&searchOk);
        if (!mediaOk || !searchOk)
            return DBItemValues::kFailStep;
        values.insert(kMediaId, mediaId);
        values.insert(kSearchId, searchId);
        return run(group, SearchUpdate, values);
    }
    case SearchUpdate: return run(group, MediaUpdate, values);
    case MediaUpdate: return run(group, MediaLinksDelete, values);
    default:
        if (last > MediaUpdate && last < StatementCount)
            return DBItemValues::nextRepeatedWrite(group, values, attributes, StatementCount);
        return StatementCount;
    }
}

} // namespace

QStringList DBOpUpdateMedias::queryStatements() const
{
    static const QStringList statements{
        QStringLiteral("SELECT M.Id, E.SearchId FROM Edits E, Media M WHERE E.Id = :editid AND E.MediaFileId = "
                       "M.MediaFileId"),
        QStringLiteral("UPDATE EditsSearch SET Attributes = :attributes WHERE rowid = :searchid"),
        QStringLiteral("UPDATE Media SET CaptureTime = :capturetime, CachedAttributes = :cachedattributes, WhiteX = "
                       ":whitex, WhiteY = :whitey, FocusDistance = :focusdistance, Brightness = :brightness WHERE Id = "
                       ":mediaid"),
        QStringLiteral("DELETE FROM MediaAttribs WHERE MediaId = :mediaid"),
        DBAttributeValues::kInsertStrValue,
        DBAttributeValues::kInsertIntValue,
        DBAttributeValues::kInsertFloatValue,
        DBAttributeValues::kInsertMediaLink,
        DBItemValues::kRaiseValueCounter};
    return statements;
}

DBQuery::Logic DBOpUpdateMedias::queryLogic() const
{
    return &step;
}

QHash<QString, QVariant> DBOpUpdateMedias::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    if (!ImageMediaItem::imageData(item)) {
        values.insert(kNotImage, true);
        return values;
    }
    DBItemValues::putId(item, values);
    DBItemValues::putMedia(item, values);
    DBAttributeValues::NewRows rows;
    QVariantList mediaLinks;
    values.insert(
        QStringLiteral(":cachedattributes"),
        DBItemValues::joinedOrNull(DBAttributeValues::mediaAttributesIdList(item, idProvider(), rows, mediaLinks),
                                   QLatin1Char(',')));
    DBItemValues::putNewValueRows(rows.valueIds, rows.attributeIds, rows.values, values);
    values.insert(QStringLiteral(":mediavalueid"), mediaLinks);
    values.insert(QStringLiteral(":attributes"),
                  DBItemValues::joinedOrNull(DBUtil::searchAttributesStringList(item), QLatin1Char(' ')));
    return values;
}
