#include "FrameworkLib/db/diagnostics/DBCommon.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/util/FilePathString.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace DBCommon {

namespace {

const QString kCountsSql
    = QStringLiteral("SELECT F.Path, Count(FE.EditId) FROM Folders F, FolderEdits FE, Edits E  WHERE F.Id = "
                     "FE.FolderId AND FE.EditId = E.Id AND %1 GROUP BY F.Path ORDER BY F.Path");

// A range on the path index rather than LIKE: LIKE ignores ASCII letter case, and "/a/"
// would take in "/A/" and "/Ab/x/" as well.
const QString kFolderPrefixSql
    = QStringLiteral("SELECT F.Path, F.Id FROM Folders F WHERE F.Path >= :path AND F.Path < :pathEnd");

} // namespace

void logQueryError(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    logMessage(QStringLiteral("[Error] - [DB] - Driver text: %1 Database text: %2 Query: %3")
                   .arg(error.driverText(), error.databaseText(), query.lastQuery()));
}

bool loadFolderCounts(QSqlDatabase& database, bool deleted, QMap<FolderString, int>& counts)
{
    QSqlQuery query(database);
    if (!query.exec(kCountsSql.arg(deleted ? QStringLiteral("E.Deleted") : QStringLiteral("NOT E.Deleted")))) {
        logQueryError(query);
        return false;
    }
    while (query.next())
        counts[FolderString(withTrailingSlash(query.value(0).toString()))] = query.value(1).toInt();
    return true;
}

bool loadFolders(QSqlDatabase& database, FolderCounts& folders)
{
    QMap<FolderString, int> live;
    if (!loadFolderCounts(database, false, live))
        return false;
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        folders[it.key()] = qMakePair(it.value(), 0);
    QMap<FolderString, int> deleted;
    if (!loadFolderCounts(database, true, deleted))
        return false;
    for (auto it = deleted.cbegin(); it != deleted.cend(); ++it)
        folders[it.key()].second = it.value();
    return true;
}

bool loadFolderMediaItems(QSqlDatabase& database, DBIdProvider& ids, const FolderString& folderPath, qint64 folderId,
                          FolderItems& live, FolderItems& deleted)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(LoaderSql::folderItemsStatement())) {
        logQueryError(query);
        return false;
    }
    query.bindValue(QStringLiteral(":folderId"), folderId);
    if (!query.exec()) {
        logQueryError(query);
        return false;
    }
    while (query.next()) {
        const MediaItem item = DBUtil::mediaItemFromRecord(ids, folderPath.toString(), query.record(), 0);
        if (item.isNull())
            continue;
        // Of a master and its virtual copies, which share a name, the row read last stays.
        (item.isDeleted() ? deleted : live).insert(item.mediaFile().fileName().toString(), item);
    }
    return true;
}

bool loadFolderIds(QSqlDatabase& main, const FolderString& root, QList<QPair<FolderString, qint64>>& folders)
{
    const QString path = withTrailingSlash(root.toString());
    QSqlQuery query(main);
    query.setForwardOnly(true);
    if (!query.prepare(kFolderPrefixSql)) {
        logQueryError(query);
        return false;
    }
    query.bindValue(QStringLiteral(":path"), path);
    query.bindValue(QStringLiteral(":pathEnd"), LoaderSql::subtreeEnd(path));
    if (!query.exec()) {
        logQueryError(query);
        return false;
    }
    while (query.next()) {
        if (query.record().count() != 2)
            return false;
        bool ok = false;
        const qint64 id = query.value(1).toLongLong(&ok);
        if (!ok)
            return false;
        folders.append(qMakePair(FolderString(withTrailingSlash(query.value(0).toString())), id));
    }
    return true;
}

bool loadAllMediaItems(QSqlDatabase& main, QSqlDatabase& extra, const FolderString& root, AllItems& items)
{
    QList<QPair<FolderString, qint64>> rows;
    if (!loadFolderIds(main, root, rows))
        return false;
    QMap<FolderString, qint64> folders;
    for (const auto& row : rows)
        folders[row.first] = row.second;

    DBIdProvider ids(main, extra, true);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        FolderItems live, deleted;
        if (!loadFolderMediaItems(main, ids, it.key(), it.value(), live, deleted))
            return false;
        QMap<FileNameString, QList<MediaItem>>& names = items[it.key()];
        for (auto i = live.cbegin(); i != live.cend(); ++i)
            names[FileNameString(i.key())].append(i.value());
        for (auto i = deleted.cbegin(); i != deleted.cend(); ++i)
            names[FileNameString(i.key())].append(i.value());
    }
    return true;
}

} // namespace DBCommon
