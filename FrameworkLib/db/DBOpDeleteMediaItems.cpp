#include "FrameworkLib/db/DBOpDeleteMediaItems.h"

#include "FrameworkLib/db/DBItemValues.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    SetDeletedFlag,
    PurgeSearchRows,
    PurgeFile,
    RemoveSearchRows,
    RemoveEdit,
    StatementCount
};

// Binds the statements in order and ends after the last.
DBQuery::Logic sequence(QList<int> statements)
{
    return [statements](BasicQueryGroup& group, int last, QHash<QString, QVariant>& values) {
        const int at = last < 0 ? 0 : statements.indexOf(last) + 1;
        if ((last >= 0 && at == 0) || at >= statements.size())
            return int(StatementCount);
        const int next = statements.at(at);
        DBOpMultiUpdate::bindValues(group.queries[next], values);
        return next;
    };
}

} // namespace

DBOpDeleteMediaItems::DBOpDeleteMediaItems(const QList<MediaItem>& items, int mode, QObject* parent)
    : DBOpMultiUpdate(items, parent), mode_(mode)
{}

QStringList DBOpDeleteMediaItems::queryStatements() const
{
    // The full-text table takes no part in the cascades: its rows go by SearchId first,
    // while the edits that name them are still there.
    static const QStringList statements{
        QStringLiteral("UPDATE Edits SET Deleted = :deleted WHERE Id = :id"),
        QStringLiteral("DELETE FROM EditsSearch WHERE rowid IN (SELECT E.SearchId FROM Edits E WHERE E.MediaFileId = "
                       "(SELECT MediaFileId FROM Edits WHERE Id = :id))"),
        QStringLiteral("DELETE FROM MediaFiles WHERE Id = (SELECT MediaFileId FROM Edits WHERE Id = :id)"),
        // The edit and its copies, and theirs: every edit the cascade from Master removes.
        QStringLiteral("DELETE FROM EditsSearch WHERE rowid IN (WITH RECURSIVE Tree(Id) AS (SELECT :id UNION SELECT "
                       "E.Id FROM Edits E JOIN Tree T ON E.Master = T.Id) SELECT E.SearchId FROM Edits E JOIN Tree T "
                       "ON E.Id = T.Id)"),
        QStringLiteral("DELETE FROM Edits WHERE Id = :id")};
    return statements;
}

DBQuery::Logic DBOpDeleteMediaItems::queryLogic() const
{
    switch (mode_) {
    case MarkDeleted: return sequence({SetDeletedFlag});
    case Remove: return sequence({RemoveSearchRows, RemoveEdit});
    case Purge: return sequence({PurgeSearchRows, PurgeFile});
    default: return sequence({});
    }
}

QHash<QString, QVariant> DBOpDeleteMediaItems::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    if (mode_ < MarkDeleted || mode_ > Purge)
        return values;
    values.insert(QStringLiteral(":id"), item.id().toString());
    if (mode_ == MarkDeleted)
        values.insert(QStringLiteral(":deleted"), item.isDeleted());
    return values;
}
