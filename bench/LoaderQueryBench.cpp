// The catalogue loader's smart-collection load and the pool's per-keystroke searches over
// 100,000 edits: a smart collection (a keyword subtree, star rating at least 3 and f/2.8,
// all of them) loaded with its items; "s", "su", "sun" and "sun" with a folder fragment,
// typed in a folder of 10,000 edits and over the whole catalogue. Each is carried out as
// the pool's request on the loading thread, median of 3. The statements each one ran,
// with their parameters, are written for the sqlite3 shell (query_<n>.sql);
// loader_query.sh runs them beside this driver.
//
// Usage: loader_query --out folder

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "LoaderBenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int kEdits = 100000;

QString editIdText(const char* n)
{
    return QStringLiteral("printf('{%08x-0000-0000-0000-000000000001}', %1)").arg(QLatin1String(n));
}

// Every tenth edit in "/bench/c/" (10,000), the others in "/bench/a/" and "/bench/b/";
// star ratings 0 to 5 on the edits (values 1 to 6), f/2.8 or f/4 on the media (30, 31);
// the first 20,000 edits under fifty keywords below "animals"; searchable words from a
// list of six, one per edit.
bool fill(const QSqlDatabase& db, const QSqlDatabase& extra)
{
    const QString n
        = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(kEdits);
    const QString id = editIdText("i");
    const QStringList statements = {
        QStringLiteral("BEGIN"),
        QStringLiteral("INSERT INTO Folders (Id, Path) VALUES (1, '/bench/a/'), (2, '/bench/b/'), (3, '/bench/c/')"),
        n
            + QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, FileSize) "
                             "SELECT i, printf('IMG_%d.jpg', i), 1, '2024-01-01T00:00:00.000Z', "
                             "printf('{%08x-0000-0000-0000-000000000002}', i), i % 65536, 1000 FROM n"),
        n + QStringLiteral("INSERT INTO Media (Id, MediaFileId) SELECT i, i FROM n"),
        n
            + QStringLiteral("INSERT INTO Edits (Id, Master, VirtualFileId, Deleted, Validity, HasEdits, "
                             "UncroppedWidth, UncroppedHeight, Width, Height, MediaFileId, SearchId) SELECT %1, %1, "
                             "'', 0, 0, 0, 6000, 4000, 6000, 4000, i, i FROM n")
                  .arg(id),
        n + QStringLiteral("INSERT INTO RenderParams (EditId, Value) SELECT %1, '' FROM n").arg(id),
        n
            + QStringLiteral("INSERT INTO FolderEdits (EditId, FolderId, SeqNo) SELECT %1, CASE WHEN i % 10 = 0 "
                             "THEN 3 ELSE 1 + i % 2 END, 0 FROM n")
                  .arg(id),
        QStringLiteral("INSERT INTO AttributeValues (Id, AttribId, StrValue, IntValue, FloatValue) VALUES (1, 5, "
                       "NULL, 0, NULL), (2, 5, NULL, 1, NULL), (3, 5, NULL, 2, NULL), (4, 5, NULL, 3, NULL), (5, 5, "
                       "NULL, 4, NULL), (6, 5, NULL, 5, NULL), (30, 19, NULL, NULL, 2.8), (31, 19, NULL, NULL, 4.0)"),
        n + QStringLiteral("INSERT INTO EditAttribs (EditId, ValueId) SELECT %1, 1 + i % 6 FROM n").arg(id),
        n + QStringLiteral("INSERT INTO MediaAttribs (MediaId, ValueId) SELECT i, 30 + i % 2 FROM n"),
        n
            + QStringLiteral("INSERT INTO VirtualPathEdits (EditId, VirtualPathId, SeqNo) SELECT %1, 2 + i % 50, 0 "
                             "FROM n WHERE i <= 20000")
                  .arg(id),
        n
            + QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) SELECT %1, "
                             "'', printf('img_%d.jpg', i), CASE i % 6 WHEN 0 THEN 'sun beach' WHEN 1 THEN 'sunset "
                             "lake' WHEN 2 THEN 'summer' WHEN 3 THEN 'snow' WHEN 4 THEN 'street' ELSE 'forest' END, "
                             "'' FROM n")
                  .arg(id),
        // The sqlite3 shell cannot load the catalogue's own tokenizer: its full-text
        // statements read this copy, indexed by SQLite's tokenizer with the same options.
        QStringLiteral("CREATE VIRTUAL TABLE EditsSearchPeer USING fts5(EditId UNINDEXED, Path, FileName, Attributes, "
                       "VirtualPaths, prefix='1 3', tokenize=\"unicode61 tokenchars "
                       "'!@£$%^&()_-+={}[];:''|\\?/`~.,<>'\")"),
        n
            + QStringLiteral("INSERT INTO EditsSearchPeer (EditId, Path, FileName, Attributes, VirtualPaths) SELECT "
                             "%1, '', printf('img_%d.jpg', i), CASE i % 6 WHEN 0 THEN 'sun beach' WHEN 1 THEN "
                             "'sunset lake' WHEN 2 THEN 'summer' WHEN 3 THEN 'snow' WHEN 4 THEN 'street' ELSE "
                             "'forest' END, '' FROM n")
                  .arg(id),
        QStringLiteral("COMMIT"),
    };
    for (const QString& sql : statements) {
        if (!exec(db, sql))
            return false;
    }
    return exec(extra, QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (1, 'kywd:||animals|')"))
        && exec(extra,
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 51) "
                               "INSERT INTO VirtualPaths (Id, Path) SELECT i, printf('kywd:||animals|k%d|', i) "
                               "FROM n"));
}

QString braced(const QSet<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts << QStringLiteral("\"%1\"").arg(id.toString());
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt < 0 || outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: loader_query --out folder\n");
        return 2;
    }
    const QDir out(args[outAt + 1]);
    Database main(QStringLiteral("bench_main"));
    Database extra(QStringLiteral("bench_extra"));
    if (!initCatalogue(main, extra, out) || !fill(main.dbConnection(), extra.dbConnection())) {
        std::fprintf(stderr, "could not build the catalogue\n");
        return 1;
    }

    std::shared_ptr<DBThread> thread = main.addThread(DBThread::Loading, QStringLiteral("MediaItemsPool"));
    thread->attachExtraConnection(*extra.connection(), QStringLiteral("MediaItemsPoolExtra"));
    thread->start();
    MediaItemsPoolLoader loader(thread, DBIdProvider());
    loader.moveToThread(thread.get());

    // The smart collection.
    const VirtualPath animals(QStringLiteral("kywd:||animals|"));
    const MediaItemsQuery smart(
        {MediaItemsQuery::Term(
             qint64(MediaItemPropertyID::MPR_KeywordPaths),
             SearchValue(std::make_unique<SVDVirtualPaths>(VirtualPaths(VirtualPathSet{animals}), SetMatchMode::All))),
         MediaItemsQuery::Term(qint64(MediaItemPropertyID::MPR_StarRating),
                               SearchValue::range(3, {}, true, true, false, false)),
         MediaItemsQuery::Term(qint64(MediaItemPropertyID::MPR_FStop), SearchValue::number(2.8f))},
        MediaItemsQuery::AllTerms, QStringLiteral("bench"));
    const VirtualPath smartPath = smart.toVirtualPath();
    const VirtualPath folderC(FolderString(QStringLiteral("/bench/c/")));

    struct Case
    {
        const char* name;
        int kind;
        VirtualPath path;
        QString typed;
    };
    const Case cases[] = {
        {"smart collection", MediaItemsRequest::LoadVirtualPath, smartPath, QString()},
        {"folder, s", MediaItemsRequest::Search, folderC, QStringLiteral("s")},
        {"folder, su", MediaItemsRequest::Search, folderC, QStringLiteral("su")},
        {"folder, sun", MediaItemsRequest::Search, folderC, QStringLiteral("sun")},
        {"catalogue, s", MediaItemsRequest::Search, smartPath, QStringLiteral("s")},
        {"catalogue, su", MediaItemsRequest::Search, smartPath, QStringLiteral("su")},
        {"catalogue, sun", MediaItemsRequest::Search, smartPath, QStringLiteral("sun")},
        {"catalogue, sun bench/c", MediaItemsRequest::Search, smartPath, QStringLiteral("sun bench/c")},
    };
    QList<QSet<QUuid>> results;
    int status = 0;
    for (const Case& c : cases) {
        std::vector<double> times;
        int found = -1;
        bool ok = false;
        QSet<QUuid> ids;
        for (int run = 0; run < 3; ++run) {
            MediaItemsRequestPtr request(new MediaItemsRequest(c.kind, c.path, false, 50));
            request->criteria.text = SearchTextParser(c.typed);
            // A fresh provider each run, so the smart collection reads every item.
            MediaItemsPoolLoader runner(thread, DBIdProvider());
            runner.moveToThread(thread.get());
            QObject::connect(
                &runner, &MediaItemsPoolLoader::virtualPathLoaded, &runner,
                [&](const VirtualPath&, MediaList& items) { found = items.size(); }, Qt::DirectConnection);
            QObject::connect(
                &runner, &MediaItemsPoolLoader::searchMediaItemsFinished, &runner,
                [&](const MediaItemsRequestPtr&, const QSet<QUuid>& editIds, bool success) {
                    found = editIds.size();
                    ids = editIds;
                    ok = success;
                },
                Qt::DirectConnection);
            QObject::connect(
                &runner, &MediaItemsPoolLoader::virtualPathLoadFinished, &runner,
                [&](const MediaItemsRequestPtr&, bool success) { ok = success; }, Qt::DirectConnection);
            QMetaObject::invokeMethod(
                &runner,
                [&] {
                    QElapsedTimer timer;
                    timer.start();
                    runner.process(request);
                    times.push_back(timer.nsecsElapsed() / 1e6);
                    runner.moveToThread(QCoreApplication::instance()->thread());
                },
                Qt::BlockingQueuedConnection);
        }
        if (c.kind == MediaItemsRequest::LoadVirtualPath) {
            QMetaObject::invokeMethod(
                &loader,
                [&] {
                    ids = loader.searchQueryConditions(*thread, smart.searchTerms(), MediaItemsQuery::AllTerms).ids;
                },
                Qt::BlockingQueuedConnection);
        }
        results << ids;
        std::sort(times.begin(), times.end());
        std::printf("%s: %.1f ms (median of 3), %d found%s\n", c.name, times[1], found, ok ? "" : ", FAILED");
        if (!ok)
            status = 1;
    }

    // The shell's statements: the same texts with the same parameters (the keyword
    // subtree's path-id lookup on the second file is ours alone).
    const auto fts
        = [](const QString& typed) { return QVariant(DBUtil::ftsMatchString(SearchTextParser(typed).tokens(), 0)); };
    QList<qint64> subtree;
    for (qint64 i = 1; i <= 51; ++i)
        subtree << i;
    bool written = writeFile(out.filePath(QStringLiteral("query_1.sql")), [&](QTextStream& s) {
        writeStatement(s, LoaderSql::virtualPathEditsSql[0],
                       {qMakePair(QStringLiteral(":pathIds"), QVariant(LoaderSql::idArray(subtree)))});
        const LoaderSql::BoundClause star
            = LoaderSql::attributeCondition(0, quint32(MediaItemPropertyID::MPR_StarRating), 3, 5);
        const LoaderSql::BoundClause fStop
            = LoaderSql::attributeCondition(0, quint32(MediaItemPropertyID::MPR_FStop), 2.8f, 0);
        writeStatement(s, LoaderSql::attributeValueIdsSql.arg(fStop.text), fStop.bindings);
        writeStatement(s, LoaderSql::mediaAttributeEditsSql[0],
                       {qMakePair(QStringLiteral(":valueIds"), QVariant(QStringLiteral("[30]"))),
                        qMakePair(QStringLiteral(":valueCount"), QVariant(1))});
        writeStatement(s, LoaderSql::attributeValueIdsSql.arg(star.text), star.bindings);
        writeStatement(s, LoaderSql::editAttributeEditsSql[1],
                       {qMakePair(QStringLiteral(":valueIds"), QVariant(QStringLiteral("[4,5,6]")))});
        QList<QUuid> all = results[0].values();
        for (int first = 0; first < all.size(); first += kItemBatchSize) {
            const QList<QUuid> part = all.mid(first, kItemBatchSize);
            writeStatement(
                s, LoaderSql::editItemsByIdSql,
                {qMakePair(QStringLiteral(":ids"), QVariant(braced(QSet<QUuid>(part.begin(), part.end()))))});
        }
    });
    // The shell has neither the catalogue's tokenizer nor its case folding: it reads the
    // peer index and folds ASCII letters only.
    const auto peer = [](QString sql) {
        return sql.replace(QLatin1String("EditsSearch"), QLatin1String("EditsSearchPeer"))
            .replace(QLatin1String("foldcase("), QLatin1String("lower("));
    };
    for (int i = 1; i < 8; ++i) {
        const Case& c = cases[i];
        written = written && writeFile(out.filePath(QStringLiteral("query_%1.sql").arg(i + 1)), [&](QTextStream& s) {
                      const QString word = c.typed.section(QLatin1Char(' '), 0, 0);
                      if (c.path == folderC) {
                          writeStatement(s, LoaderSql::folderPathQuery(false),
                                         {qMakePair(QStringLiteral(":path"), QVariant(QStringLiteral("/bench/c/")))});
                          LoaderSql::BoundStatement scoped = LoaderSql::scopeStatement(1, 0, {3}, {});
                          scoped.bindings << qMakePair(QStringLiteral(":searchstring"), fts(word));
                          writeStatement(s, peer(scoped.text), scoped.bindings);
                      } else if (c.typed.contains(QLatin1Char(' '))) {
                          const LoaderSql::BoundClause clause
                              = LoaderSql::folderPathsClause({c.typed.section(QLatin1Char(' '), 1)}, 0, 2);
                          writeStatement(s, peer(LoaderSql::folderIdsPrefixSql + clause.text), clause.bindings);
                          LoaderSql::BoundStatement scoped = LoaderSql::scopeStatement(1, 0, {3}, {});
                          scoped.bindings << qMakePair(QStringLiteral(":searchstring"), fts(word));
                          writeStatement(s, peer(scoped.text), scoped.bindings);
                      } else {
                          writeStatement(s, peer(LoaderSql::fullTextEditsSql),
                                         {qMakePair(QStringLiteral(":searchstring"), fts(word))});
                      }
                  });
    }
    if (!written) {
        std::fprintf(stderr, "could not write the scripts\n");
        status = 1;
    }
    QMetaObject::invokeMethod(
        &loader, [&] { loader.moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
    thread->quitNow();
    thread->wait();
    return status;
}
