#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"
#include "FrameworkLib/mediapool/LoaderStatements.h"

#include "LoaderTestCatalogue.h"
#include "PoolTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using loadertest::LoaderCatalogue;

namespace {

// A request tagged through its file name, which travels with it unchanged.
MediaItemsRequestPtr request(int kind, const QString& tag, int priority = 50, const VirtualPath& path = VirtualPath(),
                             bool recursive = false)
{
    MediaItemsRequestPtr r(new MediaItemsRequest(kind, path, recursive, priority));
    r->fileName = tag;
    return r;
}

MediaItemsRequestPtr folderRequest(const QString& folder, bool recursive)
{
    return request(MediaItemsRequest::Get, folder, 50, VirtualPath(FolderString(folder)), recursive);
}

MediaItemsRequestPtr pathRequest(const QString& path, bool recursive)
{
    return request(MediaItemsRequest::LoadVirtualPath, path, 50, VirtualPath(path), recursive);
}

QString names(const MediaList& items)
{
    QStringList out;
    for (const MediaItem& item : items)
        out << item.filePath().fileName + (item.virtualFileId().components().size() > 1 ? QStringLiteral("+") : "");
    return out.join(QLatin1Char(','));
}

// Every signal of the loader as one line, in emission order.
struct Recorder
{
    explicit Recorder(MediaItemsPoolLoader* loader)
    {
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            loader, &MediaItemsPoolLoader::aboutToProcessRequest, loader,
            [this](const MediaItemsRequestPtr& r) {
                if (abandon.contains(r->fileName))
                    r->abandoned = true;
                add(QStringLiteral("about ") + r->fileName);
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::requestProcessed, loader,
            [this](const MediaItemsRequestPtr& r, bool ok) {
                add(QStringLiteral("processed %1 %2").arg(r->fileName).arg(ok));
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::requestAbandoned, loader,
            [this](const MediaItemsRequestPtr& r) { add(QStringLiteral("abandoned ") + r->fileName); }, direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::aboutToLoadVirtualPath, loader,
            [this](const VirtualPath& path, bool& proceed) {
                if (refuse.contains(path.toString()))
                    proceed = false;
                if (beforeLoad)
                    beforeLoad(path);
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::virtualPathLoaded, loader,
            [this](const VirtualPath& path, MediaList& items) {
                add(QStringLiteral("loaded %1 [%2]").arg(path.toString(), names(items)));
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::virtualPathLoadFinished, loader,
            [this](const MediaItemsRequestPtr&, bool ok) { add(QStringLiteral("finished %1").arg(ok)); }, direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::hashesLoadFinished, loader,
            [this](const MediaItemsRequestPtr&, const QHash<uint, int>& h, bool ok) {
                hashes = h;
                add(QStringLiteral("hashes %1").arg(ok));
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::virtualPathsLoadFinished, loader,
            [this](const MediaItemsRequestPtr&, const VirtualPathSet& p, bool ok) {
                paths = p;
                add(QStringLiteral("paths %1").arg(ok));
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::mediaFoldersLoadFinished, loader,
            [this](const MediaItemsRequestPtr&, const FolderStringList& f, bool ok) {
                QStringList texts;
                for (const FolderString& folder : f)
                    texts << folder.toString();
                texts.sort();
                add(QStringLiteral("folders %1 [%2]").arg(ok).arg(texts.join(QLatin1Char(','))));
            },
            direct);
        QObject::connect(
            loader, &MediaItemsPoolLoader::mediaFilesLoadFinished, loader,
            [this](const MediaItemsRequestPtr&, const MediaFileList& files, const FolderSet& folders, bool ok) {
                QStringList texts;
                for (const MediaFile& file : files)
                    texts << file.filePath().filePath();
                texts.sort();
                QStringList folderTexts = folders.values();
                folderTexts.sort();
                add(QStringLiteral("files %1 [%2] [%3]")
                        .arg(ok)
                        .arg(texts.join(QLatin1Char(',')), folderTexts.join(QLatin1Char(','))));
            },
            direct);
    }
    void add(const QString& line)
    {
        QMutexLocker lock(&mutex);
        lines << line;
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        QStringList out;
        out.swap(lines);
        return out;
    }

    QMutex mutex;
    QStringList lines;
    QStringList abandon; // tags whose request the receiver abandons
    QStringList refuse; // paths whose load the receiver refuses
    std::function<void(const VirtualPath&)> beforeLoad;
    QHash<uint, int> hashes;
    VirtualPathSet paths;
};

template <class Condition> bool waitFor(Condition condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

TEST(MediaItemsPoolLoaderQueue, OrderAndRequestsWithoutALoad)
{
    // No database thread: only the queue and the kinds without a load are exercised.
    MediaItemsPoolLoader loader(nullptr, DBIdProvider());
    Recorder recorder(&loader);
    recorder.abandon << QStringLiteral("dropped");

    loader.addRequest(request(MediaItemsRequest::NoKind, QStringLiteral("ordinary1"), 50));
    loader.addRequest(request(8, QStringLiteral("ordinary2"), 50));
    loader.addRequest(request(MediaItemsRequest::NoKind, QStringLiteral("urgent"), -100));
    loader.addRequest(request(MediaItemsRequest::Get, QStringLiteral("dropped"), 50));
    EXPECT_TRUE(recorder.take().isEmpty()); // adding never runs a request
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents();
    EXPECT_EQ(recorder.take(),
              (QStringList{QStringLiteral("about urgent"), QStringLiteral("processed urgent 1"),
                           QStringLiteral("about ordinary1"), QStringLiteral("processed ordinary1 1"),
                           QStringLiteral("about ordinary2"), QStringLiteral("processed ordinary2 1"),
                           QStringLiteral("about dropped"), QStringLiteral("abandoned dropped")}));

    // Without its thread a load fails and sends nothing of its own.
    loader.process(request(MediaItemsRequest::Get, QStringLiteral("get"), 50, VirtualPath(FolderString("/a/"))));
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("about get"), QStringLiteral("processed get 0")}));
    EXPECT_TRUE(loader.isIdle());
}

TEST(MediaItemsPoolLoaderQueue, Routes)
{
    using Route = MediaItemsPoolLoader::Route;
    struct Case
    {
        int kind;
        const char* path;
        Route route;
    };
    const Case cases[] = {
        {MediaItemsRequest::LoadVirtualPath, "coll:||default;?:/|", Route::LoadQueryPath},
        {MediaItemsRequest::LoadVirtualPath, "kywd:||People > family", Route::LoadStaticPath},
        {MediaItemsRequest::Search, "fldr:|||ph|raw|", Route::SearchFolder},
        {MediaItemsRequest::Search, "coll:||default;?:/|", Route::SearchAll},
        {MediaItemsRequest::Search, "kywd:||People|", Route::SearchVirtualPath},
        {MediaItemsRequest::Get, "fldr:|||ph|", Route::Get},
        {MediaItemsRequest::LoadHashes, "", Route::LoadHashes},
        {MediaItemsRequest::GetMediaFolders, "", Route::GetMediaFolders},
        {0, "", Route::None},
        {8, "", Route::None},
    };
    for (const Case& c : cases) {
        const MediaItemsRequest r(c.kind, VirtualPath(QString::fromUtf8(c.path)), false, 50);
        EXPECT_EQ(int(MediaItemsPoolLoader::route(r)), int(c.route)) << c.kind << " " << c.path;
    }
}

TEST(MediaItemsPoolLoaderQueue, ManyThreadsAddEachRequestRunsOnce)
{
    QThread worker;
    MediaItemsPoolLoader loader(nullptr, DBIdProvider());
    loader.moveToThread(&worker);
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    std::vector<std::atomic<int>> runs(kThreads * kEach);
    std::atomic<int> total{0};
    QObject::connect(
        &loader, &MediaItemsPoolLoader::aboutToProcessRequest, &loader,
        [&](const MediaItemsRequestPtr& r) {
            runs[size_t(r->fileName.toInt())].fetch_add(1);
            total.fetch_add(1);
        },
        Qt::DirectConnection);
    worker.start();
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&loader, t] {
            for (int i = 0; i < kEach; ++i)
                loader.addRequest(request(0, QString::number(t * kEach + i), (i % 3) * 50 - 50));
        });
    }
    for (std::thread& t : adders)
        t.join();
    EXPECT_TRUE(waitFor([&] { return total.load() == kThreads * kEach; }));
    worker.quit();
    worker.wait();
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
}

TEST(MediaItemsPoolLoaderQueue, IdleFlagFollowsTheQueue)
{
    LoaderCatalogue catalogue;
    MediaItemsPoolLoader* loader = catalogue.start();
    DBThread* thread = catalogue.thread().get();
    QStringList seen;
    QObject::connect(
        loader, &MediaItemsPoolLoader::aboutToProcessRequest, loader,
        [&](const MediaItemsRequestPtr& r) { seen << QStringLiteral("%1 %2").arg(r->fileName).arg(thread->isIdle()); },
        Qt::DirectConnection);
    catalogue.onThread([&] {
        // Queued while the thread is busy here, so both wait for the loop.
        loader->addRequest(request(0, QStringLiteral("a")));
        loader->addRequest(request(0, QStringLiteral("b")));
    });
    ASSERT_TRUE(waitFor([&] {
        bool done = false;
        catalogue.onThread([&] { done = seen.size() == 2; });
        return done;
    }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a 0"), QStringLiteral("b 0")}));
    EXPECT_TRUE(loader->isIdle());

    // An extract on an empty queue only sets the flag.
    catalogue.onThread([&] {
        thread->setIdle(false);
        loader->extract();
    });
    EXPECT_TRUE(loader->isIdle());
    EXPECT_EQ(seen.size(), 2);
}

TEST(MediaItemsPoolLoaderStatements, LikePrefixPatternAndIdLists)
{
    EXPECT_EQ(LoaderSql::likePrefixPattern(QStringLiteral("a_b%c\\")), QStringLiteral("a\\_b\\%c\\\\%"));
    EXPECT_EQ(LoaderSql::likePrefixPattern(QString()), QStringLiteral("%"));
    EXPECT_EQ(LoaderSql::subtreeEnd(QStringLiteral("/ph/raw/")), QStringLiteral("/ph/raw0"));
    EXPECT_TRUE(LoaderSql::subtreeEnd(QString()).isEmpty());
    EXPECT_EQ(LoaderSql::idList({3, 1, 2}, QStringLiteral(", ")), QStringLiteral("3, 1, 2"));
    EXPECT_EQ(LoaderSql::idList({-7}, QStringLiteral(", ")), QStringLiteral("-7"));
    EXPECT_TRUE(LoaderSql::idList({}, QStringLiteral(", ")).isNull());
    EXPECT_EQ(LoaderSql::idArray({3, 1, 2}), QStringLiteral("[3,1,2]"));

    EXPECT_TRUE(LoaderSql::folderPathsClause({}, 0, 2).isNull());
    EXPECT_TRUE(LoaderSql::folderPathsClause({QStringLiteral("a")}, 0, 6).isNull());
    const LoaderSql::BoundClause two = LoaderSql::folderPathsClause({QStringLiteral("a"), QStringLiteral("b")}, 2, 2);
    EXPECT_EQ(two.text,
              QStringLiteral("( NOT ( foldcase(F.Path) LIKE foldcase(:fp0) ESCAPE '\\' OR foldcase(F.Path) LIKE "
                             "foldcase(:fp1) ESCAPE '\\' ) )"));
    ASSERT_EQ(two.bindings.size(), 2);
    EXPECT_EQ(two.bindings[1].first, QStringLiteral(":fp1"));
    EXPECT_EQ(two.bindings[1].second.toString(), QStringLiteral("%b%"));
    EXPECT_EQ(LoaderSql::folderPathsClause({QStringLiteral("/x")}, 0, 5).bindings[0].second.toString(),
              QStringLiteral("%/x/"));
}

// Folder clauses run against catalogued folders whose names hold the LIKE and quote
// characters: each path matches only itself.
TEST(MediaItemsPoolLoaderStatements, FolderClausesMatchLiterally)
{
    LoaderCatalogue catalogue;
    const QStringList folders
        = {QStringLiteral("/ph/it's/"), QStringLiteral("/ph/itXs/"),   QStringLiteral("/ph/a_b/"),
           QStringLiteral("/ph/aXb/"),  QStringLiteral("/ph/50%/"),    QStringLiteral("/ph/50x/"),
           QStringLiteral("/ph/c\\d/"), QStringLiteral("/ph/c\\\\d/"), QStringLiteral("/ph/A_B/")};
    for (int i = 0; i < folders.size(); ++i)
        catalogue.folder(i + 1, folders[i]);
    struct Case
    {
        QString path;
        int kind;
        QStringList matches;
    };
    const Case cases[] = {
        {QStringLiteral("it's"), 2, {QStringLiteral("/ph/it's/")}},
        {QStringLiteral("a_b"), 2, {QStringLiteral("/ph/A_B/"), QStringLiteral("/ph/a_b/")}}, // LIKE ignores case
        {QStringLiteral("50%"), 2, {QStringLiteral("/ph/50%/")}},
        {QStringLiteral("c\\d"), 2, {QStringLiteral("/ph/c\\d/")}},
        {QStringLiteral("/ph/a_b/"), 0, {QStringLiteral("/ph/a_b/")}}, // the path itself is exact
        {QStringLiteral("/ph/50%/"), 4, {QStringLiteral("/ph/50%/")}},
        {QStringLiteral("it's"), 5, {QStringLiteral("/ph/it's/")}},
    };
    for (const Case& c : cases) {
        const LoaderSql::BoundClause clause = LoaderSql::folderPathsClause({c.path}, 0, c.kind);
        QStringList found = catalogue.rows(QStringLiteral("SELECT F.Path FROM Folders F WHERE ") + clause.text,
                                           [&](QSqlQuery& q) { clause.bindTo(q); });
        found.sort();
        EXPECT_EQ(found, c.matches) << c.path.toStdString() << " kind " << c.kind;
    }
}

// No statement of the loads walks a whole table of items.
TEST(MediaItemsPoolLoaderStatements, PlansUseIndexes)
{
    LoaderCatalogue catalogue;
    const QStringList statements = {
        LoaderSql::subfolderPathsSql,        LoaderSql::mediaFilesByHashSql,
        LoaderSql::folderPathQuery(false),   LoaderSql::folderPathQuery(true),
        LoaderSql::folderItemsSql,           LoaderSql::virtualPathItemsSql,
        LoaderSql::editItemsByIdSql,         LoaderSql::mediaAttributeEditsSql[0],
        LoaderSql::editAttributeEditsSql[0], LoaderSql::virtualPathEditsSql[0],
        LoaderSql::scopeAttributeSql[2],
    };
    for (const QString& sql : statements) {
        const QStringList plan = catalogue.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        ASSERT_FALSE(plan.isEmpty()) << sql.toStdString();
        for (const QString& step : plan) {
            // Only the bound id lists are walked whole.
            const QString detail = step.section(QLatin1Char('|'), 3);
            EXPECT_FALSE(detail.startsWith(QLatin1String("SCAN")) && !detail.contains(QLatin1String("json_each")))
                << sql.toStdString() << "\n"
                << step.toStdString();
        }
    }
}

TEST(MediaItemsPoolLoaderCatalogue, HashCountsAreWhole)
{
    LoaderCatalogue catalogue;
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);
    catalogue.process(request(MediaItemsRequest::LoadHashes, QStringLiteral("h")));
    EXPECT_EQ(recorder.take(),
              (QStringList{QStringLiteral("about h"), QStringLiteral("hashes 1"), QStringLiteral("processed h 1")}));
    EXPECT_TRUE(recorder.hashes.isEmpty());
    EXPECT_EQ(catalogue.thread()->activity(), QStringList{QStringLiteral("Hashes loaded. Count: 0")});

    // Past 16 bits: a capped count would never match the files the pool holds.
    catalogue.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) INSERT INTO MediaFiles "
        "(Id, FileName, FileType, LastModified, MiniHash) SELECT i, 'f' || i, 1, '2024', 99 FROM n"));
    catalogue.exec(QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, MiniHash) "
                                  "VALUES (70001, 'g', 1, '2024', 4294967295)"));
    catalogue.process(request(MediaItemsRequest::LoadHashes, QStringLiteral("h")));
    EXPECT_EQ(recorder.hashes.value(99), 70000);
    EXPECT_EQ(recorder.hashes.value(4294967295u), 1);
    EXPECT_EQ(catalogue.thread()->activity(), QStringList{QStringLiteral("Hashes loaded. Count: 2")});
}

TEST(MediaItemsPoolLoaderCatalogue, IdsReloadReportsBothReloads)
{
    LoaderCatalogue catalogue;
    catalogue.virtualPath(3, QStringLiteral("kywd:||People|"));
    catalogue.virtualPath(4, QStringLiteral("coll:||Trips|"));
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);
    catalogue.process(request(MediaItemsRequest::LoadDbIds, QStringLiteral("ids")));
    EXPECT_EQ(recorder.take(),
              (QStringList{QStringLiteral("about ids"), QStringLiteral("paths 1"), QStringLiteral("processed ids 1")}));
    EXPECT_EQ(
        recorder.paths,
        (VirtualPathSet{VirtualPath(QStringLiteral("kywd:||People|")), VirtualPath(QStringLiteral("coll:||Trips|"))}));

    catalogue.onThread([&] {
        DBThread::executeStatement(catalogue.thread().get(), catalogue.thread()->extraStatementCache(),
                                   QStringLiteral("DROP TABLE VirtualPaths"), {}, {});
    });
    catalogue.process(request(MediaItemsRequest::LoadDbIds, QStringLiteral("ids")));
    EXPECT_EQ(recorder.take(),
              (QStringList{QStringLiteral("about ids"), QStringLiteral("paths 0"), QStringLiteral("processed ids 0")}));
}

TEST(MediaItemsPoolLoaderCatalogue, MediaFilesOfAHashAndSubfolders)
{
    LoaderCatalogue catalogue;
    const QString hash = QUuid(5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5).toString();
    const QStringList folders
        = {QStringLiteral("/ph/a_b/"),   QStringLiteral("/ph/a_b/x/"),   QStringLiteral("/ph/aXb/"),
           QStringLiteral("/ph/A_B/y/"), QStringLiteral("/ph/a_b/del/"), QStringLiteral("/ph/50%/"),
           QStringLiteral("/ph/50x/")};
    for (int i = 0; i < folders.size(); ++i)
        catalogue.folder(i + 1, folders[i]);
    catalogue.item(1, 1, QStringLiteral("one.jpg"), QString(), false, 0, hash);
    catalogue.item(2, 1, QStringLiteral("one.jpg"), QStringLiteral("0/5"), false, 1); // a copy of file 1
    catalogue.item(3, 2, QStringLiteral("two.jpg"), QString(), false, 0, hash);
    for (int i = 3; i <= 7; ++i)
        catalogue.item(i + 1, i, QStringLiteral("x.jpg"), QString(), i == 5);
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);

    MediaItemsRequestPtr files = request(MediaItemsRequest::GetMediaFiles, QStringLiteral("f"));
    files->hash = QUuid(hash);
    catalogue.process(files);
    EXPECT_EQ(recorder.take().value(1),
              QStringLiteral("files 1 [/ph/a_b/one.jpg,/ph/a_b/one.jpg,/ph/a_b/x/two.jpg] [/ph/a_b/,/ph/a_b/x/]"));
    files->hash = QUuid(9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9);
    catalogue.process(files);
    EXPECT_EQ(recorder.take().value(1), QStringLiteral("files 1 [] []"));

    // Exact subtrees: no other letter case, no wildcard, no folder whose only edit is deleted.
    struct Case
    {
        VirtualPath path;
        QString expected;
    };
    const Case cases[] = {
        {VirtualPath(FolderString(QStringLiteral("/ph/a_b/"))), QStringLiteral("folders 1 [/ph/a_b/,/ph/a_b/x/]")},
        {VirtualPath(FolderString(QStringLiteral("/ph/50%/"))), QStringLiteral("folders 1 [/ph/50%/]")},
        {VirtualPath(QStringLiteral("kywd:||People|")), QStringLiteral("folders 1 []")},
    };
    for (const Case& c : cases) {
        catalogue.process(request(MediaItemsRequest::GetMediaFolders, QStringLiteral("s"), 50, c.path));
        EXPECT_EQ(recorder.take().value(1), c.expected) << c.path.toString().toStdString();
    }
}

TEST(MediaItemsPoolLoaderFolders, FoldersAnnouncedOneByOne)
{
    LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/r/"));
    catalogue.folder(2, QStringLiteral("/ph/r/a10/"));
    catalogue.folder(3, QStringLiteral("/ph/r/a2/"));
    catalogue.folder(4, QStringLiteral("/ph/rx/"));
    catalogue.item(1, 1, QStringLiteral("img10.jpg"));
    catalogue.item(2, 1, QStringLiteral("IMG3.jpg"));
    catalogue.item(3, 1, QStringLiteral("img2.jpg"), QStringLiteral("0/5"), false, 0);
    catalogue.item(4, 1, QStringLiteral("img2.jpg"), QString(), true, 3); // the master, deleted, of file 3
    catalogue.item(5, 2, QStringLiteral("ten.jpg"));
    catalogue.item(6, 3, QStringLiteral("two.jpg"));
    catalogue.item(7, 4, QStringLiteral("sibling.jpg"));
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);

    catalogue.process(folderRequest(QStringLiteral("/ph/r/"), true));
    EXPECT_EQ(recorder.take(),
              (QStringList{QStringLiteral("about /ph/r/"),
                           QStringLiteral("loaded fldr:|||ph|r| [img2.jpg,img2.jpg+,IMG3.jpg,img10.jpg]"),
                           QStringLiteral("loaded fldr:|||ph|r|a2| [two.jpg]"),
                           QStringLiteral("loaded fldr:|||ph|r|a10| [ten.jpg]"), QStringLiteral("finished 1"),
                           QStringLiteral("processed /ph/r/ 1")}));
    EXPECT_EQ(catalogue.thread()->activity(),
              QStringList{QStringLiteral("Media items for: /ph/r/ recursively: Yes loaded.")});

    // A refused folder is neither read nor announced.
    recorder.refuse << QStringLiteral("fldr:|||ph|r|a2|");
    catalogue.process(folderRequest(QStringLiteral("/ph/r/"), true));
    EXPECT_EQ(recorder.take().filter(QStringLiteral("loaded")).size(), 2);

    // A folder the catalogue does not hold is announced empty.
    catalogue.process(folderRequest(QStringLiteral("/ph/none/"), false));
    EXPECT_EQ(recorder.take(),
              (QStringList{QStringLiteral("about /ph/none/"), QStringLiteral("loaded fldr:|||ph|none| []"),
                           QStringLiteral("finished 1"), QStringLiteral("processed /ph/none/ 1")}));

    // An abandoned request reads nothing.
    recorder.abandon << QStringLiteral("/ph/r/");
    catalogue.process(folderRequest(QStringLiteral("/ph/r/"), true));
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("about /ph/r/"), QStringLiteral("abandoned /ph/r/")}));
}

TEST(MediaItemsPoolLoaderFolders, FoldersDifferingInCaseAreTwo)
{
    LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/Raw/"));
    catalogue.folder(2, QStringLiteral("/ph/raw/"));
    catalogue.item(1, 1, QStringLiteral("upper.jpg"));
    catalogue.item(2, 2, QStringLiteral("lower.jpg"));
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);

    catalogue.process(folderRequest(QStringLiteral("/ph/raw/"), false));
    EXPECT_EQ(recorder.take().filter(QStringLiteral("loaded")),
              QStringList{QStringLiteral("loaded fldr:|||ph|raw| [lower.jpg]")});
    catalogue.process(folderRequest(QStringLiteral("/ph/"), true));
    EXPECT_EQ(
        recorder.take().filter(QStringLiteral("loaded")),
        (QStringList{QStringLiteral("loaded fldr:|||ph| []"), QStringLiteral("loaded fldr:|||ph|Raw| [upper.jpg]"),
                     QStringLiteral("loaded fldr:|||ph|raw| [lower.jpg]")}));
}

// One folder whose items cannot be read fails the request, whichever place it has; the
// others are still announced.
TEST(MediaItemsPoolLoaderFolders, AnyFailedFolderFailsTheRequest)
{
    LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/a/"));
    catalogue.folder(2, QStringLiteral("/ph/a/b/"));
    catalogue.folder(3, QStringLiteral("/ph/a/c/"));
    for (int i = 1; i <= 3; ++i)
        catalogue.item(i, i, QStringLiteral("f%1.jpg").arg(i));
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);
    for (const QString& broken : {QStringLiteral("fldr:|||ph|a|b|"), QStringLiteral("fldr:|||ph|a|c|")}) {
        // The item table is away while the broken folder is read.
        recorder.beforeLoad = [&](const VirtualPath& path) {
            if (path.toString() == broken)
                EXPECT_TRUE(catalogue.execOnThread(QStringLiteral("ALTER TABLE RenderParams RENAME TO RP2")));
            else
                catalogue.execOnThread(QStringLiteral("ALTER TABLE RP2 RENAME TO RenderParams"));
        };
        catalogue.process(folderRequest(QStringLiteral("/ph/a/"), true));
        catalogue.onThread([&] { catalogue.execOnThread(QStringLiteral("ALTER TABLE RP2 RENAME TO RenderParams")); });
        const QStringList lines = recorder.take();
        EXPECT_EQ(lines.filter(QStringLiteral("loaded")).size(), 2) << broken.toStdString();
        EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("finished 0")) << broken.toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("processed /ph/a/ 0"));
    }
}

TEST(MediaItemsPoolLoaderPaths, PathsAnnouncedInTheirStoredForm)
{
    LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/b/"));
    catalogue.folder(2, QStringLiteral("/ph/A/"));
    catalogue.item(1, 1, QStringLiteral("b1.jpg"));
    catalogue.item(2, 2, QStringLiteral("a2.jpg"));
    catalogue.item(3, 2, QStringLiteral("a1.jpg"));
    catalogue.item(4, 1, QStringLiteral("gone.jpg"), QString(), true);
    catalogue.item(5, 1, QStringLiteral("child.jpg"));
    catalogue.item(6, 1, QStringLiteral("sibling.jpg"));
    catalogue.item(7, 1, QStringLiteral("under.jpg"));
    catalogue.virtualPath(1, QStringLiteral("kywd:||People|"));
    catalogue.virtualPath(2, QStringLiteral("kywd:||People|family|"));
    catalogue.virtualPath(3, QStringLiteral("kywd:||Peoplex|"));
    catalogue.virtualPath(4, QStringLiteral("kywd:||a_b|"));
    catalogue.virtualPath(5, QStringLiteral("kywd:||aXb|"));
    for (int n : {1, 2, 3, 4})
        catalogue.file(n, 1);
    catalogue.file(5, 2);
    catalogue.file(6, 3);
    catalogue.file(7, 4);
    catalogue.file(6, 5);
    MediaItemsPoolLoader* loader = catalogue.start();
    Recorder recorder(loader);

    struct Case
    {
        QString path;
        bool recursive;
        QStringList loaded;
    };
    const Case cases[] = {
        // Grouped by folder, natural and case-ignoring; the deleted edit left out.
        {QStringLiteral("kywd:||People|"),
         true,
         {QStringLiteral("loaded kywd:||People| [a1.jpg,a2.jpg,b1.jpg]"),
          QStringLiteral("loaded kywd:||People|family| [child.jpg]")}},
        {QStringLiteral("kywd:||a_b|"), true, {QStringLiteral("loaded kywd:||a_b| [under.jpg]")}},
        // Keywords keep a case-insensitive identity: only the stored spelling is announced.
        {QStringLiteral("kywd:||people|"), false, {QStringLiteral("loaded kywd:||People| [a1.jpg,a2.jpg,b1.jpg]")}},
        {QStringLiteral("kywd:||Nobody|"), false, {QStringLiteral("loaded kywd:||Nobody| []")}},
    };
    for (const Case& c : cases) {
        catalogue.process(pathRequest(c.path, c.recursive));
        const QStringList lines = recorder.take();
        EXPECT_EQ(lines.filter(QStringLiteral("loaded")), c.loaded) << c.path.toStdString();
        EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("finished 1")) << c.path.toStdString();
    }

    recorder.refuse << QStringLiteral("kywd:||People|family|");
    catalogue.process(pathRequest(QStringLiteral("kywd:||People|"), true));
    EXPECT_EQ(recorder.take().filter(QStringLiteral("loaded")).size(), 1);
}
