#include "FrameworkLib/db/DBOpUpdateEdits.h"

#include "FrameworkLib/db/DBAttributeValues.h"
#include "FrameworkLib/db/DBItemValues.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    ParamsUpdate,
    SearchUpdate,
    EditUpdate,
    EditLinksDelete,
    StrValueInsert,
    IntValueInsert,
    FloatValueInsert,
    EditLink,
    PathLinksDelete,
    PathLink,
    RaiseValueCounter,
    RaisePathCounter,
    StatementCount
};

const QString kNotImage = QStringLiteral(":notimage");

int run(BasicQueryGroup& group, int statement, const QHash<QString, QVariant>& values)
{
    DBOpMultiUpdate::bindValues(group.queries[statement], values);
    return statement;
}

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    static const DBItemValues::RepeatedWrites attributes{
        StrValueInsert,
        IntValueInsert,
        FloatValueInsert,
        RaiseValueCounter,
        {{EditLink, QStringLiteral(":editvalueid"), QStringLiteral(":editid")}},
        -1};
    static const DBItemValues::RepeatedWrites paths{
        -1, -1, -1, -1, {{PathLink, QStringLiteral(":virtualpathid"), QStringLiteral(":editid")}}, RaisePathCounter};
    switch (last) {
    case -1: return values.contains(kNotImage) ? DBItemValues::kFailStep : run(group, ParamsUpdate, values);
    case ParamsUpdate:
        // No row changed: the edit is not in the catalogue, and saying saved would lose it.
        if (group.queries[ParamsUpdate].numRowsAffected() <= 0)
            return DBItemValues::kFailStep;
        return run(group, SearchUpdate, values);
    case SearchUpdate: return run(group, EditUpdate, values);
    case EditUpdate:
        if (group.queries[EditUpdate].numRowsAffected() <= 0)
            return DBItemValues::kFailStep;
        return run(group, EditLinksDelete, values);
    case EditLinksDelete:
    case StrValueInsert:
    case IntValueInsert:
    case FloatValueInsert:
    case RaiseValueCounter:
    case EditLink: {
        const int next = DBItemValues::nextRepeatedWrite(group, values, attributes, PathLinksDelete);
        return next == PathLinksDelete ? run(group, PathLinksDelete, values) : next;
    }
    case PathLinksDelete:
    case PathLink:
    case RaisePathCounter: return DBItemValues::nextRepeatedWrite(group, values, paths, StatementCount);
    default: return StatementCount;
    }
}

} // namespace

QStringList DBOpUpdateEdits::queryStatements() const
{
    static const QStringList statements{
        QStringLiteral("UPDATE RenderParams SET Value = :params_value, History = :params_history WHERE EditId = "
                       ":editid"),
        QStringLiteral("UPDATE EditsSearch SET Attributes = :attributes, VirtualPaths = :searchvirtualpaths WHERE "
                       "rowid = (SELECT SearchId FROM Edits WHERE Id = :editid)"),
        QStringLiteral("UPDATE Edits SET Validity = :validity, HasEdits = :hasedits, EditedCaptureTime = "
                       ":editedcapturetime, EditTime = :edittime, UncroppedWidth = :uncroppedwidth, UncroppedHeight = "
                       ":uncroppedheight, Width = :width, Height = :height, CachedAttributes = :cachedattributes, "
                       "CachedVirtualPaths = :cachedvirtualpaths WHERE Id = :editid"),
        QStringLiteral("DELETE FROM EditAttribs WHERE EditId = :editid"),
        DBAttributeValues::kInsertStrValue,
        DBAttributeValues::kInsertIntValue,
        DBAttributeValues::kInsertFloatValue,
        DBAttributeValues::kInsertEditLink,
        QStringLiteral("DELETE FROM VirtualPathEdits WHERE EditId = :editid"),
        DBItemValues::kInsertPathLink,
        DBItemValues::kRaiseValueCounter,
        DBItemValues::kRaisePathCounter};
    return statements;
}

DBQuery::Logic DBOpUpdateEdits::queryLogic() const
{
    return &step;
}

QHash<QString, QVariant> DBOpUpdateEdits::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    if (!ImageMediaItem::imageData(item)) {
        values.insert(kNotImage, true);
        return values;
    }
    DBItemValues::putId(item, values);
    DBItemValues::putEdit(item, values);
    DBAttributeValues::NewRows rows;
    QVariantList editLinks;
    values.insert(QStringLiteral(":cachedattributes"),
                  DBItemValues::joinedOrNull(
                      DBAttributeValues::editAttributesIdList(item, idProvider(), rows, editLinks), QLatin1Char(',')));
    DBItemValues::putNewValueRows(rows.valueIds, rows.attributeIds, rows.values, values);
    values.insert(QStringLiteral(":editvalueid"), editLinks);
    QVariantList pathIds;
    values.insert(QStringLiteral(":cachedvirtualpaths"), linkedPathIds(item, pathIds));
    DBItemValues::putPathLinks(pathIds, values);
    DBItemValues::putSearchTexts(item, values, false);
    return values;
}
