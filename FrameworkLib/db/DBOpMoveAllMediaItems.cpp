#include "FrameworkLib/db/DBOpMoveAllMediaItems.h"

#include "FrameworkLib/db/DBItemValues.h"
#include "FrameworkLib/db/DBOpMultiUpdate.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryWatcher.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    SourceLookup,
    DestinationLookup,
    DestinationInsert,
    MoveLinks,
    RewriteSearchPaths,
    DeleteSource,
    RenameSource,
    StatementCount
};

const QString kFromId = QStringLiteral(":fromfolderid");
const QString kToId = QStringLiteral(":tofolderid");

int run(BasicQueryGroup& group, int statement, const QHash<QString, QVariant>& values)
{
    DBOpMultiUpdate::bindValues(group.queries[statement], values);
    return statement;
}

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    qint64 id = 0;
    switch (last) {
    case -1: return run(group, SourceLookup, values);
    case SourceLookup:
        if (!DBItemValues::firstId(group.queries[SourceLookup], id))
            return StatementCount; // not catalogued: nothing to move
        group.queries[SourceLookup].finish();
        values.insert(kFromId, id);
        return run(group, DestinationLookup, values);
    case DestinationLookup:
        if (!DBItemValues::firstId(group.queries[DestinationLookup], id))
            return run(group, DestinationInsert, values);
        group.queries[DestinationLookup].finish();
        // The source's own row: moving its links onto it and deleting it would take every
        // link with it.
        if (id == values.value(kFromId).toLongLong())
            return run(group, RenameSource, values);
        values.insert(kToId, id);
        return run(group, MoveLinks, values);
    case DestinationInsert: {
        bool ok = false;
        const QVariant inserted = group.queries[DestinationInsert].lastInsertId();
        id = inserted.toLongLong(&ok);
        if (!inserted.isValid() || !ok)
            return DBItemValues::kFailStep;
        values.insert(kToId, id);
        return run(group, MoveLinks, values);
    }
    case MoveLinks: return run(group, RewriteSearchPaths, values);
    case RewriteSearchPaths: return run(group, DeleteSource, values);
    default: return StatementCount;
    }
}

} // namespace

DBOpMoveAllMediaItems::DBOpMoveAllMediaItems(const QVector<FolderString>& from, const QVector<FolderString>& to,
                                             QObject* parent)
    : DBOp(parent), from_(from), to_(to)
{}

void DBOpMoveAllMediaItems::buildDBQuery()
{
    if (!prerequisitesMet())
        return;
    static const QStringList statements{
        QStringLiteral("SELECT F.Id FROM  Folders F WHERE F.Path = :from"),
        QStringLiteral("SELECT F.Id FROM  Folders F WHERE F.Path = :to"),
        QStringLiteral("INSERT INTO Folders(Path) values(:to)"),
        QStringLiteral("UPDATE FolderEdits SET FolderId = :tofolderid WHERE FolderId = :fromfolderid"),
        QStringLiteral("UPDATE EditsSearch SET Path = :searchpath WHERE rowid IN (SELECT SearchId FROM FolderEdits "
                       "FE, Edits E WHERE FE.FolderId = :tofolderid AND E.Id = FE.EditId)"),
        QStringLiteral("DELETE FROM Folders WHERE Id = :fromfolderid"),
        QStringLiteral("UPDATE Folders SET Path = :to WHERE Id = :fromfolderid")};
    QueryGroup group;
    group.priority = priority();
    group.splittable = false;
    group.mustRun = false;
    group.database = 1;
    const int pairs = qMin(from_.size(), to_.size());
    for (int i = 0; i < pairs; ++i) {
        const QString from = DBUtil::catalogueFolderPath(from_.at(i).toString());
        const QString to = DBUtil::catalogueFolderPath(to_.at(i).toString());
        if (from.isEmpty() || to.isEmpty())
            continue; // no folder: nothing to find, and no row may get an empty path
        QHash<QString, QVariant> values{
            {QStringLiteral(":from"), from},
            {QStringLiteral(":to"), to},
            // The words a whole-word folder search looks for, as an added item's row holds them.
            {QStringLiteral(":searchpath"),
             DBItemValues::joinedOrNull(DBSearchTokenizer::tokenizePath(FolderString(to)), QLatin1Char(' '))}};
        DBQuery query(statements, &step, priority());
        auto* watcher = new DBQueryWatcher(query, this);
        connect(watcher, &DBQueryWatcher::commited, this, [this, i] { onQueryEnded(i, Committed); });
        connect(watcher, &DBQueryWatcher::failed, this, [this, i](const QString&) { onQueryEnded(i, NotKept); });
        connect(watcher, &DBQueryWatcher::canceled, this, [this, i] { onQueryEnded(i, Dropped); });
        group.add(query, values);
        pending_.insert(i, true);
    }
    execQueryGroup(group);
}

void DBOpMoveAllMediaItems::onQueryEnded(int pair, QueryEnd how)
{
    if (!pending_.remove(pair))
        return; // a query ends once
    if (how == NotKept)
        anyFailed_ = true;
    else if (how == Dropped)
        anyCanceled_ = true;
    if (!pending_.isEmpty())
        return;
    if (anyFailed_)
        notifyFailed();
    else if (anyCanceled_)
        notifyCanceled();
    else
        notifyDone();
}
