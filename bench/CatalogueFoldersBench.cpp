// CatalogueBench "folders": a catalogue of N items (default 100,000) in 200 folders, the
// first folder holding a fifth of them, opened by DBManager; on a fresh copy each run, in
// this order, each timed from build to done through the catalogue's writer and reader
// threads: the rename of the big folder (DBOpMoveAllMediaItems), marking its edits deleted
// (DBOpDeleteFolders), the purge of its items (DBOpDeleteMediaItems in mode 2) and the
// folder list (DBOpGetFolders). Milliseconds, median of 3. It also writes the same
// statements and transactions for the sqlite3 shell, one file a step (folders-rename.sql,
// folders-delete.sql, folders-purge.sql, folders-list.sql) and all of them as folders.sql;
// CatalogueFoldersBench.sh runs them beside on copies of cat.db.
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBOpDeleteFolders.h"
#include "FrameworkLib/db/DBOpDeleteMediaItems.h"
#include "FrameworkLib/db/DBOpGetFolders.h"
#include "FrameworkLib/db/DBOpMoveAllMediaItems.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kFolders = 200;

QString itemId(int i)
{
    return QStringLiteral("{00000000-0000-4000-8000-%1}").arg(i, 12, 10, QLatin1Char('0'));
}

QString folderPath(int f)
{
    return QStringLiteral("/photos/shoot %1/").arg(f);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool execAll(QSqlQuery& q, const QStringList& statements)
{
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// Items 0..big-1 in the first folder, the rest spread over the other 199.
bool fillCatalogue(int count, int big)
{
    QSqlQuery q(DBManager::dbMain().dbConnection());
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                          .arg(count - 1);
    const QString folderOf
        = QStringLiteral("(CASE WHEN i < %1 THEN 1 ELSE 2 + (i - %1) % %2 END)").arg(big).arg(kFolders - 1);
    const QString id = QStringLiteral("printf('{00000000-0000-4000-8000-%012d}', i)");
    return execAll(
        q,
        {QStringLiteral("BEGIN"),
         QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT INTO "
                        "Folders (Id, Path) SELECT i + 1, '/photos/shoot ' || i || '/' FROM n")
             .arg(kFolders - 1),
         n
             + "INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, FileSize) SELECT i + 1, "
               "'IMG_' || i || '.CR2', 1, '2021-03-04T05:06:07.000Z', "
             + id + ", i, 25000000 FROM n",
         n
             + "INSERT INTO Media (Id, MediaFileId, CaptureTime, CachedAttributes) SELECT i + 1, i + 1, "
               "'2021-03-04T05:06:07.000Z', '' FROM n",
         n + "INSERT INTO EditsSearch (rowid, EditId, Path, FileName, Attributes, VirtualPaths) SELECT i + 1, " + id
             + ", 'photos shoot ' || (" + folderOf
             + " - 1), 'IMG_' || i || '.CR2 IMG ' || i || ' CR2 .CR2', "
               "'Canon EOS 5D 100 f/2.8 ' || (i % 97), NULL FROM n",
         n
             + "INSERT INTO Edits (Id, Master, VirtualFileId, Deleted, Validity, HasEdits, UncroppedWidth, "
               "UncroppedHeight, Width, Height, MediaFileId, SearchId, CachedAttributes, CachedVirtualPaths) SELECT "
             + id + ", " + id + ", NULL, 0, 0, 0, 6000, 4000, 6000, 4000, i + 1, i + 1, '', '' FROM n",
         n + "INSERT INTO FolderEdits (EditId, FolderId, SeqNo) SELECT " + id + ", " + folderOf + ", 0 FROM n",
         n + "INSERT INTO RenderParams (EditId, Value) SELECT " + id + ", '<params/>' FROM n",
         QStringLiteral("COMMIT")});
}

// The shell's side: the same statements, values and transactions as the writer runs.
bool writeScripts(const QString& out, int big, const QString& from, const QString& to)
{
    const auto write = [&out](const QString& name, const QString& text) {
        QFile file(QDir(out).filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(text.toUtf8());
        return true;
    };
    const QString rename
        = QStringLiteral(
              "PRAGMA foreign_keys = ON;\nPRAGMA synchronous = FULL;\nBEGIN;\n"
              "SELECT F.Id FROM  Folders F WHERE F.Path = '%1';\nSELECT F.Id FROM  Folders F WHERE F.Path = '%2';\n"
              "INSERT INTO Folders(Path) values('%2');\n"
              "UPDATE FolderEdits SET FolderId = (SELECT Id FROM Folders WHERE Path = '%2') WHERE FolderId = 1;\n"
              "UPDATE EditsSearch SET Path = 'photos renamed shoot' WHERE rowid IN (SELECT SearchId FROM "
              "FolderEdits FE, Edits E WHERE FE.FolderId = (SELECT Id FROM Folders WHERE Path = '%2') AND E.Id = "
              "FE.EditId);\nDELETE FROM Folders WHERE Id = 1;\nCOMMIT;\n")
              .arg(from, to);
    const QString remove = QStringLiteral("PRAGMA foreign_keys = ON;\nPRAGMA synchronous = FULL;\nBEGIN;\n"
                                          "UPDATE Edits SET Deleted = 1 WHERE Id IN ( SELECT FE.EditId FROM Folders "
                                          "F, FolderEdits FE WHERE F.Path = '%1' AND F.Id = FE.FolderId );\nCOMMIT;\n")
                               .arg(to);
    QString purge = QStringLiteral("PRAGMA foreign_keys = ON;\nPRAGMA synchronous = FULL;\n");
    for (int i = 0; i < big; ++i) {
        if (i % 50 == 0)
            purge += QStringLiteral("BEGIN;\n");
        purge += QStringLiteral("DELETE FROM EditsSearch WHERE rowid IN (SELECT E.SearchId FROM Edits E WHERE "
                                "E.MediaFileId = (SELECT MediaFileId FROM Edits WHERE Id = '%1'));\n"
                                "DELETE FROM MediaFiles WHERE Id = (SELECT MediaFileId FROM Edits WHERE Id = '%1');\n")
                     .arg(itemId(i));
        if (i % 50 == 49 || i == big - 1)
            purge += QStringLiteral("COMMIT;\n");
    }
    const QString list = QStringLiteral("SELECT F.Path FROM Folders F;\n");
    return write(QStringLiteral("folders-rename.sql"), rename) && write(QStringLiteral("folders-delete.sql"), remove)
        && write(QStringLiteral("folders-purge.sql"), purge) && write(QStringLiteral("folders-list.sql"), list)
        && write(QStringLiteral("folders.sql"), rename + remove + purge + list);
}

double timeToEnd(DBOp& op)
{
    QElapsedTimer timer;
    timer.start();
    const int outcome = op.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (outcome != DBOp::Done)
        std::fprintf(stderr, "%s did not end done (%d)\n", op.metaObject()->className(), outcome);
    return outcome == DBOp::Done ? ms : -1;
}

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int runFoldersBench(int count, const QString& out)
{
    const int big = count / 5;
    const QString home = QDir(out).filePath(QStringLiteral("home"));
    const QString dbFolder = QDir(home).filePath(QStringLiteral("db"));
    QDir(home).removeRecursively();
    QDir().mkpath(dbFolder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    const QString main = QDir(dbFolder).filePath(QStringLiteral("strovan.db"));
    const QString extra = QDir(dbFolder).filePath(QStringLiteral("extra.db"));
    const QString saved = QDir(out).filePath(QStringLiteral("cat.db"));
    const QString savedExtra = QDir(out).filePath(QStringLiteral("cat-extra.db"));

    QElapsedTimer made;
    made.start();
    bool ok = DBManager::init(DBInitNoPool) && fillCatalogue(count, big);
    if (ok) {
        QSqlQuery q(DBManager::dbMain().dbConnection());
        ok = q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (DBManager::exists())
        DBManager::shutdown();
    ok = ok && copyFile(main, saved) && copyFile(extra, savedExtra);
    const QString from = folderPath(0);
    const QString to = QStringLiteral("/photos/renamed shoot/");
    ok = ok && writeScripts(out, big, from, to);
    if (!ok) {
        std::fprintf(stderr, "making the catalogue failed\n");
        return 1;
    }
    std::printf("made %s: %d items in %d folders (%d in %s) in %.1f s\n", qPrintable(saved), count, kFolders, big,
                qPrintable(from), made.nsecsElapsed() / 1e9);

    QList<MediaItem> items;
    items.reserve(big);
    for (int i = 0; i < big; ++i)
        items << ImageMediaItem(QUuid(itemId(i)), to, QStringLiteral("IMG_%1.CR2").arg(i));
    std::vector<double> renameMs, deleteMs, purgeMs, listMs;
    for (int run = 0; run < 3; ++run) {
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(main + suffix);
            QFile::remove(extra + suffix);
        }
        if (!copyFile(saved, main) || !copyFile(savedExtra, extra) || !DBManager::init(DBInitNoPool)) {
            std::fprintf(stderr, "opening the copy failed\n");
            return 1;
        }
        DBOpMoveAllMediaItems rename({FolderString(from)}, {FolderString(to)});
        renameMs.push_back(timeToEnd(rename));
        DBOpDeleteFolders deleteFolders({items.first()});
        deleteMs.push_back(timeToEnd(deleteFolders));
        DBOpDeleteMediaItems purge(items, DBOpDeleteMediaItems::Purge);
        purgeMs.push_back(timeToEnd(purge));
        DBOpGetFolders list;
        int listed = 0;
        QObject::connect(&list, &DBOpGetFolders::foldersRetrieved,
                         [&listed](const QStringList& folders) { listed += folders.size(); });
        listMs.push_back(timeToEnd(list));
        QSqlQuery q(DBManager::dbMain().dbConnection());
        q.exec(QStringLiteral("SELECT count(*) FROM Edits"));
        const int left = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        DBManager::shutdown();
        if (listed != kFolders || left != count - big || renameMs.back() < 0 || deleteMs.back() < 0
            || purgeMs.back() < 0 || listMs.back() < 0) {
            std::fprintf(stderr, "run %d: %d folders listed, %d edits left\n", run, listed, left);
            return 1;
        }
    }
    std::printf("folders rename: %d edits in %.1f ms (median of 3)\n", big, median(renameMs));
    std::printf("folders delete: %d edits in %.1f ms (median of 3)\n", big, median(deleteMs));
    std::printf("folders purge: %d items in %.1f ms (median of 3)\n", big, median(purgeMs));
    std::printf("folders list: %d folders in %.1f ms (median of 3)\n", kFolders, median(listMs));
    return 0;
}
