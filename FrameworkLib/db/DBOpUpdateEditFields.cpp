#include "FrameworkLib/db/DBOpUpdateEditFields.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBItemValues.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    SearchUpdate,
    EditUpdate,
    PathLinksDelete,
    PathLink,
    RaisePathCounter,
    StatementCount
};

int run(BasicQueryGroup& group, int statement, const QHash<QString, QVariant>& values)
{
    DBOpMultiUpdate::bindValues(group.queries[statement], values);
    return statement;
}

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    static const DBItemValues::RepeatedWrites paths{
        -1, -1, -1, -1, {{PathLink, QStringLiteral(":virtualpathid"), QStringLiteral(":editid")}}, RaisePathCounter};
    switch (last) {
    case -1: return run(group, SearchUpdate, values);
    case SearchUpdate:
    case EditUpdate:
        // No row changed: the edit (or its full-text row) is not in the catalogue.
        if (group.queries[last].numRowsAffected() <= 0)
            return DBItemValues::kFailStep;
        return run(group, last == SearchUpdate ? EditUpdate : PathLinksDelete, values);
    case PathLinksDelete:
    case PathLink:
    case RaisePathCounter: return DBItemValues::nextRepeatedWrite(group, values, paths, StatementCount);
    default: return StatementCount;
    }
}

} // namespace

DBOpUpdateEditFields::DBOpUpdateEditFields(const DBIdProvider& ids, const QList<MediaItem>& items,
                                           const QList<MediaItemPropertyID>& fields, QObject* parent)
    : DBOpMultiUpdate(ids, items, parent), fields_(fields)
{}

void DBOpUpdateEditFields::buildDBQuery()
{
    for (MediaItemPropertyID field : qAsConst(fields_)) {
        if (field != MediaItemPropertyID::MPR_VirtualPaths) {
            logMessage(QStringLiteral("Error: DBOpUpdateEditFields: field %1 is not written by this operation; the "
                                      "change was refused.")
                           .arg(quint32(field), 8, 16, QLatin1Char('0')));
            failUnbuilt();
            return;
        }
    }
    DBOpMultiUpdate::buildDBQuery();
}

QStringList DBOpUpdateEditFields::queryStatements() const
{
    static const QStringList statements{
        QStringLiteral("UPDATE EditsSearch SET VirtualPaths = :searchvirtualpaths WHERE rowid = (SELECT SearchId FROM "
                       "Edits WHERE Id = :editid)"),
        QStringLiteral("UPDATE Edits SET CachedVirtualPaths = :cachedvirtualpaths WHERE Id = :editid"),
        QStringLiteral("DELETE FROM VirtualPathEdits WHERE EditId = :editid"), DBItemValues::kInsertPathLink,
        DBItemValues::kRaisePathCounter};
    return statements;
}

DBQuery::Logic DBOpUpdateEditFields::queryLogic() const
{
    return &step;
}

QHash<QString, QVariant> DBOpUpdateEditFields::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    DBItemValues::putId(item, values);
    QVariantList pathIds;
    values.insert(QStringLiteral(":cachedvirtualpaths"), linkedPathIds(item, pathIds));
    DBItemValues::putPathLinks(pathIds, values);
    values.insert(QStringLiteral(":searchvirtualpaths"), DBItemValues::searchVirtualPaths(item));
    return values;
}
