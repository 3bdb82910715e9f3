// The catalogue loader's searches over 100,000 edits: an all-of search on three
// attributes, a file name that contains a text, the cropped edits, a keyword subtree of
// 5,000 edits, and 1,801 edit ids turned into items (batches of 900, a fresh id provider
// per run). Each is timed on the loading thread, median of 3. The final statements of
// each search, with their parameters set as the loader binds them, are written for the
// sqlite3 shell (search_<n>.sql); loader_search.sh runs them beside this driver.
//
// Usage: loader_search --out folder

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
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kEdits = 100000;
constexpr int kKeywordEdits = 5000;
constexpr int kIdsToItems = 1801;

QString editIdText(const char* n)
{
    return QStringLiteral("printf('{%08x-0000-0000-0000-000000000001}', %1)").arg(QLatin1String(n));
}

// Star ratings 0 to 5 (values 1 to 6), ten camera models (10 to 19), five ISO speeds
// (20 to 24) on every media record; every seventh edit cropped; the first 5,000 edits
// under fifty keywords below "animals", the next 15,000 under "other".
bool fill(const QSqlDatabase& db, const QSqlDatabase& extra)
{
    const QString n
        = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(kEdits);
    const QStringList statements = {
        QStringLiteral("BEGIN"),
        QStringLiteral("INSERT INTO Folders (Id, Path) VALUES (1, '/bench/a/'), (2, '/bench/b/')"),
        n
            + QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, FileSize) "
                             "SELECT i, printf('IMG_%d.jpg', (i * 7919) % 1000003), 1, '2024-01-01T00:00:00.000Z', "
                             "printf('{%08x-0000-0000-0000-000000000002}', i), i % 65536, 1000 FROM n"),
        n
            + QStringLiteral("INSERT INTO Media (Id, MediaFileId, CaptureTime) SELECT i, i, '2024-01-01T00:00:00.000Z' "
                             "FROM n"),
        n
            + QStringLiteral(
                  "INSERT INTO Edits (Id, Master, VirtualFileId, Deleted, Validity, HasEdits, UncroppedWidth, "
                  "UncroppedHeight, Width, Height, MediaFileId, SearchId) SELECT %1, %1, '', 0, 0, 0, 6000, "
                  "4000, CASE WHEN i % 7 = 0 THEN 5000 ELSE 6000 END, 4000, i, i FROM n")
                  .arg(editIdText("i")),
        n + QStringLiteral("INSERT INTO RenderParams (EditId, Value) SELECT %1, '' FROM n").arg(editIdText("i")),
        n
            + QStringLiteral("INSERT INTO FolderEdits (EditId, FolderId, SeqNo) SELECT %1, 1 + i % 2, 0 FROM n")
                  .arg(editIdText("i")),
        QStringLiteral("INSERT INTO AttributeValues (Id, AttribId, StrValue, IntValue, FloatValue) VALUES (1, 5, "
                       "NULL, 0, NULL), (2, 5, NULL, 1, NULL), (3, 5, NULL, 2, NULL), (4, 5, NULL, 3, NULL), (5, 5, "
                       "NULL, 4, NULL), (6, 5, NULL, 5, NULL), (10, 13, 'Model 0', NULL, NULL), (11, 13, 'Model 1', "
                       "NULL, NULL), (12, 13, 'Model 2', NULL, NULL), (13, 13, 'Model 3', NULL, NULL), (14, 13, "
                       "'Model 4', NULL, NULL), (15, 13, 'Model 5', NULL, NULL), (16, 13, 'Model 6', NULL, NULL), "
                       "(17, 13, 'Model 7', NULL, NULL), (18, 13, 'Model 8', NULL, NULL), (19, 13, 'Model 9', NULL, "
                       "NULL), (20, 18, NULL, 100, NULL), (21, 18, NULL, 200, NULL), (22, 18, NULL, 400, NULL), (23, "
                       "18, NULL, 800, NULL), (24, 18, NULL, 1600, NULL)"),
        n
            + QStringLiteral(
                "INSERT INTO MediaAttribs (MediaId, ValueId) SELECT i, 1 + i % 6 FROM n UNION ALL SELECT i, "
                "10 + i % 10 FROM n UNION ALL SELECT i, 20 + i % 5 FROM n"),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT INTO "
                       "VirtualPathEdits (EditId, VirtualPathId, SeqNo) SELECT %2, CASE WHEN i <= %3 THEN 2 + i % 50 "
                       "ELSE 100 END, 0 FROM n")
            .arg(kKeywordEdits * 4)
            .arg(editIdText("i"))
            .arg(kKeywordEdits),
        QStringLiteral("COMMIT"),
    };
    for (const QString& sql : statements) {
        if (!exec(db, sql))
            return false;
    }
    return exec(extra,
                QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (1, 'kywd:||animals|'), (100, "
                               "'kywd:||other|')"))
        && exec(extra,
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < "
                               "51) INSERT INTO VirtualPaths (Id, Path) SELECT i, printf('kywd:||animals|k%d|', "
                               "i) FROM n"));
}

SearchValue text(const QString& t, StringMatchMode mode)
{
    auto d = std::make_unique<SVDString>();
    d->text = t;
    d->mode = mode;
    return SearchValue(std::move(d));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt < 0 || outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: loader_search --out folder\n");
        return 2;
    }
    const QDir out(args[outAt + 1]);
    Database main(QStringLiteral("bench_main"));
    Database extra(QStringLiteral("bench_extra"));
    if (!initCatalogue(main, extra, out) || !fill(main.dbConnection(), extra.dbConnection())) {
        std::fprintf(stderr, "could not build the catalogue\n");
        return 1;
    }

    using Conditions = MediaItemsPoolLoader::PropertyConditions;
    const Conditions attributes
        = {{MediaItemPropertyID::MPR_StarRating, SearchValue::number(4)},
           {MediaItemPropertyID::MPR_CameraModel, text(QStringLiteral("Model 4"), StringMatchMode::Equal)},
           {MediaItemPropertyID::MPR_ISO, SearchValue::number(1600)}};
    const Conditions fileName
        = {{MediaItemPropertyID::MPR_FileName, text(QStringLiteral("123"), StringMatchMode::Contains)}};
    const Conditions cropped = {{MediaItemPropertyID::MPR_IsCropped, SearchValue::simple(true)}};
    const QSet<VirtualPath> keyword = {VirtualPath(QStringLiteral("kywd:||animals|"))};
    QList<QVariant> ids;
    for (int i = 1; i <= kIdsToItems; ++i)
        ids << QStringLiteral("{%1-0000-0000-0000-000000000001}").arg(i * 37, 8, 16, QLatin1Char('0'));

    // The shell's statements: the value lookups and the edit statement of the all-of
    // search (value ids as the catalogue numbers them), then each other search's last one.
    const bool written
        = writeFile(out.filePath(QStringLiteral("search_1.sql")),
                    [&](QTextStream& s) {
                        const LoaderSql::BoundClause conditions[]
                            = {LoaderSql::attributeCondition(0, quint32(MediaItemPropertyID::MPR_StarRating), 4, 0),
                               LoaderSql::stringAttributeCondition(0, quint32(MediaItemPropertyID::MPR_CameraModel),
                                                                   QStringLiteral("Model 4"), 0),
                               LoaderSql::attributeCondition(0, quint32(MediaItemPropertyID::MPR_ISO), 1600, 0)};
                        for (const LoaderSql::BoundClause& c : conditions)
                            writeStatement(s, LoaderSql::attributeValueIdsSql.arg(c.text), c.bindings);
                        writeStatement(s, LoaderSql::mediaAttributeEditsSql[0],
                                       {qMakePair(QStringLiteral(":valueIds"), QVariant(QStringLiteral("[5,14,24]"))),
                                        qMakePair(QStringLiteral(":valueCount"), QVariant(3))});
                    })
        && writeFile(out.filePath(QStringLiteral("search_2.sql")),
                     [&](QTextStream& s) {
                         int counter = 0;
                         const LoaderSql::BoundClause c = LoaderSql::stringColumnCondition(
                             QStringLiteral("FileName"), QStringLiteral("123"), 2, counter);
                         writeStatement(s, LoaderSql::columnEditsSql[0].arg(c.text), c.bindings);
                     })
        && writeFile(out.filePath(QStringLiteral("search_3.sql")),
                     [&](QTextStream& s) {
                         writeStatement(
                             s, LoaderSql::specialSearchTable().value(quint32(MediaItemPropertyID::MPR_IsCropped))[0],
                             {});
                     })
        && writeFile(out.filePath(QStringLiteral("search_4.sql")),
                     [&](QTextStream& s) {
                         QList<qint64> subtree;
                         for (qint64 i = 1; i <= 51; ++i)
                             subtree << i;
                         writeStatement(s, LoaderSql::virtualPathEditsSql[0],
                                        {qMakePair(QStringLiteral(":pathIds"), QVariant(LoaderSql::idArray(subtree)))});
                     })
        && writeFile(out.filePath(QStringLiteral("search_5.sql")), [&](QTextStream& s) {
               for (int first = 0; first < ids.size(); first += kItemBatchSize) {
                   QStringList batch;
                   for (const QVariant& id : ids.mid(first, kItemBatchSize))
                       batch << QStringLiteral("\"%1\"").arg(id.toString());
                   writeStatement(
                       s, LoaderSql::editItemsByIdSql,
                       {qMakePair(QStringLiteral(":ids"),
                                  QVariant(QLatin1Char('[') + batch.join(QLatin1Char(',')) + QLatin1Char(']')))});
               }
           });
    if (!written) {
        std::fprintf(stderr, "could not write the scripts\n");
        return 1;
    }

    std::shared_ptr<DBThread> thread = main.addThread(DBThread::Loading, QStringLiteral("MediaItemsPool"));
    thread->attachExtraConnection(*extra.connection(), QStringLiteral("MediaItemsPoolExtra"));
    thread->start();
    MediaItemsPoolLoader loader(thread, DBIdProvider());
    loader.moveToThread(thread.get());

    struct Case
    {
        const char* name;
        std::function<int()> run; // the number found
    };
    const Case cases[] = {
        {"all of three attributes",
         [&] {
             return loader.searchAttributes(*thread, {LoaderSql::mediaAttributeEditsSql[0], {}}, attributes, true)
                 .ids.size();
         }},
        {"file name contains", [&] { return loader.searchColumnAttributes(*thread, fileName, true).ids.size(); }},
        {"cropped", [&] { return loader.searchCustomAttributes(*thread, cropped, true).ids.size(); }},
        {"keyword subtree",
         [&] {
             return loader
                 .searchVirtualPaths(*thread, {LoaderSql::virtualPathEditsSql[0], {}}, keyword,
                                     MediaItemsPoolLoader::MatchAll)
                 .ids.size();
         }},
        {"ids to items",
         [&] {
             DBIdProvider fresh;
             QSet<QUuid> wanted;
             for (const QVariant& id : ids)
                 wanted.insert(QUuid(id.toString()));
             QList<QUuid> missing;
             MediaList items = itemsFromIdProvider(fresh, wanted, missing, true);
             QList<QVariant> batch;
             for (const QUuid& id : missing) {
                 batch << id.toString();
                 if (batch.size() == kItemBatchSize || id == missing.last()) {
                     if (!loadMisById(thread, fresh, batch, items))
                         return -1;
                     batch.clear();
                 }
             }
             return items.size();
         }},
    };
    for (const Case& c : cases) {
        std::vector<double> times;
        int found = 0;
        for (int run = 0; run < 3; ++run) {
            QMetaObject::invokeMethod(
                &loader,
                [&] {
                    QElapsedTimer timer;
                    timer.start();
                    found = c.run();
                    times.push_back(timer.nsecsElapsed() / 1e6);
                },
                Qt::BlockingQueuedConnection);
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: %.1f ms (median of 3), %d found\n", c.name, times[1], found);
    }
    QMetaObject::invokeMethod(
        &loader, [&] { loader.moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
    thread->quitNow();
    thread->wait();
    return 0;
}
