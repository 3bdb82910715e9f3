// Folder loads of the catalogue loader, items built: one folder of 10,000 items, one of
// 100,000, and a recursive load over 1,000 folders of 100 items. Each is timed through
// MediaItemsPoolLoader::process on its loading thread with a fresh id provider per run
// (so every row becomes a new item); median of 3. The catalogue and, for the sqlite3
// shell, the same statements with their parameters set are written to the output folder
// (ten.sql, hundred.sql, tree.sql); loader_folder.sh runs them beside this driver.
//
// Usage: loader_folder --out folder

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "LoaderBenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kTen = 10000;
constexpr int kHundred = 100000;
constexpr int kTreeFolders = 1000;
constexpr int kTreeItems = 100;

// Items first..last (inclusive) in folder; their ids are their numbers.
bool addItems(const QSqlDatabase& db, int first, int last, const QString& folderExpression)
{
    const QString range
        = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) ")
              .arg(first)
              .arg(last);
    const QString edit = QStringLiteral("printf('{%08x-0000-0000-0000-000000000001}', i)");
    return exec(db,
                range
                    + QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, "
                                     "FileSize) SELECT i, printf('IMG_%d.jpg', (i * 7919) % 1000003), 1, "
                                     "'2024-01-01T00:00:00.000Z', printf('{%08x-0000-0000-0000-000000000002}', i), "
                                     "i % 65536, 1000 FROM n"))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO Media (Id, MediaFileId, CaptureTime) SELECT i, i, "
                                     "'2024-01-01T00:00:00.000Z' FROM n"))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO Edits (Id, Master, VirtualFileId, Deleted, Validity, "
                                     "HasEdits, UncroppedWidth, UncroppedHeight, Width, Height, MediaFileId, "
                                     "SearchId) SELECT %1, %1, '', 0, 0, 0, 6000, 4000, 6000, 4000, i, i FROM n")
                          .arg(edit))
        && exec(db, range + QStringLiteral("INSERT INTO RenderParams (EditId, Value) SELECT %1, '' FROM n").arg(edit))
        && exec(db,
                range
                    + QStringLiteral("INSERT INTO FolderEdits (EditId, FolderId, SeqNo) SELECT %1, %2, 0 FROM n")
                          .arg(edit, folderExpression));
}

bool fill(const QSqlDatabase& db)
{
    if (!exec(db, QStringLiteral("BEGIN")))
        return false;
    bool ok = exec(db,
                   QStringLiteral("INSERT INTO Folders (Id, Path) VALUES (1, '/bench/ten/'), (2, "
                                  "'/bench/hundred/'), (3, '/bench/tree/')"))
        && exec(db,
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                               "%1) INSERT INTO Folders (Id, Path) SELECT 10 + i, printf('/bench/tree/f%04d/', "
                               "i) FROM n")
                    .arg(kTreeFolders))
        && addItems(db, 1, kTen, QStringLiteral("1")) && addItems(db, kTen + 1, kTen + kHundred, QStringLiteral("2"))
        && addItems(db, kTen + kHundred + 1, kTen + kHundred + kTreeFolders * kTreeItems,
                    QStringLiteral("11 + (i - %1) / %2").arg(kTen + kHundred + 1).arg(kTreeItems));
    return exec(db, ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) && ok;
}

// The loader's statements for the shell, parameters set as the loader binds them.
bool writeScript(const QString& path, const QList<qint64>& folderIds, bool withFolderQuery)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    if (withFolderQuery) {
        out << ".parameter set :path \"'/bench/tree/'\"\n.parameter set :pathEnd \"'/bench/tree0'\"\n"
            << LoaderSql::folderPathQuery(true) << ";\n";
    }
    for (qint64 id : folderIds)
        out << ".parameter set :folderId " << id << "\n" << LoaderSql::folderItemsSql << ";\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt < 0 || outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: loader_folder --out folder\n");
        return 2;
    }
    const QDir out(args[outAt + 1]);
    Database main(QStringLiteral("bench_main"));
    Database extra(QStringLiteral("bench_extra"));
    if (!initCatalogue(main, extra, out) || !fill(main.dbConnection())) {
        std::fprintf(stderr, "could not build the catalogue\n");
        return 1;
    }
    QList<qint64> treeIds;
    for (int i = 1; i <= kTreeFolders; ++i)
        treeIds << 10 + i;
    if (!writeScript(out.filePath(QStringLiteral("ten.sql")), {1}, false)
        || !writeScript(out.filePath(QStringLiteral("hundred.sql")), {2}, false)
        || !writeScript(out.filePath(QStringLiteral("tree.sql")), treeIds, true)) {
        std::fprintf(stderr, "could not write the scripts\n");
        return 1;
    }

    std::shared_ptr<DBThread> thread = main.addThread(DBThread::Loading, QStringLiteral("MediaItemsPool"));
    thread->attachExtraConnection(*extra.connection(), QStringLiteral("MediaItemsPoolExtra"));
    thread->start();

    struct Case
    {
        const char* name;
        const char* folder;
        bool recursive;
        int items;
    };
    const Case cases[] = {
        {"one folder, 10,000 items", "/bench/ten/", false, kTen},
        {"one folder, 100,000 items", "/bench/hundred/", false, kHundred},
        {"recursive, 1,000 folders of 100 items", "/bench/tree/", true, kTreeFolders * kTreeItems},
    };
    int status = 0;
    for (const Case& c : cases) {
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            MediaItemsPoolLoader loader(thread, DBIdProvider());
            loader.moveToThread(thread.get());
            int items = 0;
            QObject::connect(
                &loader, &MediaItemsPoolLoader::virtualPathLoaded, &loader,
                [&items](const VirtualPath&, MediaList& list) { items += list.size(); }, Qt::DirectConnection);
            MediaItemsRequestPtr request(new MediaItemsRequest(
                MediaItemsRequest::Get, VirtualPath(FolderString(QString::fromLatin1(c.folder))), c.recursive, 50));
            double ms = 0;
            QMetaObject::invokeMethod(
                &loader,
                [&] {
                    QElapsedTimer timer;
                    timer.start();
                    loader.process(request);
                    ms = timer.nsecsElapsed() / 1e6;
                    // Back to this thread, so that it can be deleted here.
                    loader.moveToThread(QCoreApplication::instance()->thread());
                },
                Qt::BlockingQueuedConnection);
            if (items != c.items) {
                std::fprintf(stderr, "%s: %d items instead of %d\n", c.name, items, c.items);
                status = 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: %.1f ms (median of 3)\n", c.name, times[1]);
        if (!c.recursive) {
            // The same item statement with the rows only stepped through: what building
            // the items adds is the difference.
            std::vector<double> rowTimes;
            for (int run = 0; run < 3; ++run) {
                MediaItemsPoolLoader loader(thread, DBIdProvider());
                loader.moveToThread(thread.get());
                double ms = 0;
                QMetaObject::invokeMethod(
                    &loader,
                    [&] {
                        QElapsedTimer timer;
                        timer.start();
                        MediaItemsPoolLoader::runStatement(
                            *thread, false, LoaderSql::folderItemsSql,
                            [&](QSqlQuery& q) { q.bindValue(QStringLiteral(":folderId"), c.items == kTen ? 1 : 2); },
                            [](const QSqlRecord&) {});
                        ms = timer.nsecsElapsed() / 1e6;
                        loader.moveToThread(QCoreApplication::instance()->thread());
                    },
                    Qt::BlockingQueuedConnection);
                rowTimes.push_back(ms);
            }
            std::sort(rowTimes.begin(), rowTimes.end());
            std::printf("  rows alone: %.1f ms (median of 3)\n", rowTimes[1]);
        }
    }
    thread->quitNow();
    thread->wait();
    std::printf("file: %s\n", qPrintable(out.filePath(QStringLiteral("cat.db"))));
    return status;
}
