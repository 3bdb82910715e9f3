#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/FtsTokenizers.h"
#include "FrameworkLib/db/StatementCache.h"
#include "FrameworkLib/mediapool/CatalogueMediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/mediapool/PoolBridges.h"
#include "FrameworkLib/mediapool/PoolRequest.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"
#include "LoaderTestCatalogue.h"
#include "PoolTestSupport.h"

namespace {

using pooltest::NullBuffer;
using pooltest::NullCache;

} // namespace

// The pool on the catalogue loader's thread: a read from another thread queues the load,
// and the loader's results fill the pool.
TEST(MediaItemsPoolCatalogue, ReadsAFolderThroughTheCatalogueLoader)
{
    loadertest::LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/"));
    catalogue.item(1, 1, QStringLiteral("a.jpg"));
    catalogue.item(2, 1, QStringLiteral("b.jpg"));
    MediaItemsPoolLoader* loader = catalogue.start();
    PoolLoaderBridge bridge(loader);
    NullBuffer buffer;
    NullCache cache;
    MediaItemsPoolPrivate::Neighbours n;
    n.loader = &bridge;
    n.buffer = &buffer;
    n.cache = &cache;
    auto* pool = new MediaItemsPoolPrivate(catalogue.thread(), n);

    bool more = true;
    MediaList items = pool->folderMediaItems(FolderString(QStringLiteral("/ph/")), false, false, nullptr, &more);
    EXPECT_TRUE(more);
    for (int i = 0; i < 500 && more; ++i) {
        QThread::msleep(10);
        items = pool->folderMediaItems(FolderString(QStringLiteral("/ph/")), false, false, nullptr, &more);
    }
    EXPECT_FALSE(more);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].filePath().fileName, QStringLiteral("a.jpg"));
    EXPECT_EQ(items[1].id(), loadertest::editId(2));

    catalogue.stop();
    delete pool;
}

namespace {

MediaList readFolder(AbstractMediaItemsPoolPrivate& pool, const QString& folder, bool* more)
{
    MediaList items = pool.folderMediaItems(FolderString(folder), false, false, nullptr, more);
    for (int i = 0; i < 500 && *more; ++i) {
        QThread::msleep(10);
        items = pool.folderMediaItems(FolderString(folder), false, false, nullptr, more);
    }
    return items;
}

} // namespace

// The database manager's factory makes the catalogue-backed pool on the loading thread it
// is given, as the process's pool: the catalogue loader fills it and it keeps edits.
TEST(MediaItemsPoolCatalogue, FactoryMakesTheProcessPoolOnTheLoadingThread)
{
    loadertest::LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/"));
    catalogue.item(1, 1, QStringLiteral("a.jpg"));
    catalogue.item(2, 1, QStringLiteral("b.jpg"));
    {
        Service<PoolBinding>::ScopedOverride binding(std::make_shared<PoolBinding>());
        MediaItemsPoolFactory factory;
        const std::shared_ptr<CataloguePool> made = factory.makePool(catalogue.loadingThread());
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->keepsEdits());
        EXPECT_FALSE(PoolBinding::current()->litePoolInUse());
        EXPECT_TRUE(catalogue.thread()->isRunning());
        const std::shared_ptr<AbstractMediaItemsPoolPrivate> pool = PoolBinding::current()->implementation();
        ASSERT_TRUE(std::dynamic_pointer_cast<MediaItemsPoolPrivate>(pool));

        bool more = true;
        const MediaList items = readFolder(*pool, QStringLiteral("/ph/"), &more);
        EXPECT_FALSE(more);
        EXPECT_EQ(items.size(), 2);
        EXPECT_FALSE(made->hasPendingChanges());
        made->flushChangesAndWait();
        catalogue.stop();
    }
}

// The process's binding lets go of the pool after the application object is gone: pool and
// parts stay held until the process ends, so a leak check at exit (sanitizer builds) finds
// nothing lost and the process ends normally.
TEST(MediaItemsPoolCatalogue, APoolReleasedAfterTheApplicationIsHeldToTheProcessEnd)
{
    EXPECT_EXIT(
        {
            loadertest::LoaderCatalogue catalogue;
            std::shared_ptr<MediaItemsPoolPrivate> pool
                = MediaItemsPoolFactory::makeDatabasePool(catalogue.loadingThread());
            if (!pool)
                std::_Exit(3);
            // Only in this forked child: the application object of the test program's
            // main is ended here and never again, as std::exit does not unwind main.
            QCoreApplication::instance()->~QCoreApplication();
            pool.reset();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Without a loading thread, or when a front end bound the run to the lightweight pool
// first, the answer keeps no edits, so the manager tells the user.
TEST(MediaItemsPoolCatalogue, FactoryAnswersNoEditsKeptWhenTheRunIsOnTheLightweightPool)
{
    {
        Service<PoolBinding>::ScopedOverride binding(std::make_shared<PoolBinding>());
        const std::shared_ptr<CataloguePool> made = MediaItemsPoolFactory().makePool(nullptr);
        ASSERT_TRUE(made);
        EXPECT_FALSE(made->keepsEdits());
        EXPECT_FALSE(made->hasPendingChanges());
        made->flushChangesAndWait();
    }
    loadertest::LoaderCatalogue catalogue;
    {
        Service<PoolBinding>::ScopedOverride binding(std::make_shared<PoolBinding>());
        PoolBinding::current()->bind(nullptr, QStringLiteral("EarlyView"));
        const std::shared_ptr<CataloguePool> made = MediaItemsPoolFactory().makePool(catalogue.loadingThread());
        ASSERT_TRUE(made);
        EXPECT_FALSE(made->keepsEdits());
        EXPECT_TRUE(PoolBinding::current()->litePoolInUse());
    }
}

namespace {

// Stands in for the catalogue's writer: each group runs on the file it names, through a
// connection of the calling thread opened for it, in one transaction; every query is kept
// whole or rolled back and failed.
class CatalogueFileSink : public QuerySink
{
public:
    CatalogueFileSink(const QString& main, const QString& extra) : main_(main), extra_(extra) {}

    void execQueryGroup(const QueryGroup& group) override
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(group.database == 2 ? extra_ : main_);
            EXPECT_TRUE(db.open());
            EXPECT_TRUE(registerTokenizer(db, FtsTokenizers::Synonym));
            QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
            StatementCache cache = StatementCache::create(db);
            const auto control = [&db](const char* sql) { QSqlQuery(db).exec(QString::fromLatin1(sql)); };
            control("BEGIN");
            QList<DBQuery> kept;
            for (const QueryGroupEntry& entry : group.queries) {
                DBQuery query = entry.query;
                control("SAVEPOINT query_step");
                const bool ran = query.prepare(cache) && query.run(entry.values);
                query.finishStatements();
                if (ran && query.seal()) {
                    control("RELEASE query_step");
                    kept.append(query);
                } else {
                    control("ROLLBACK TO query_step");
                    control("RELEASE query_step");
                    query.markFailed(query.errorStatement(), query.errorText());
                }
            }
            control("COMMIT");
            for (DBQuery& query : kept)
                query.markCommitted();
            for (const QueryGroupEntry& entry : group.queries)
                DBQuery(entry.query).release();
            cache = StatementCache();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    void execQuery(const DBQuery& query) override { execQueryGroup(QueryGroup(query, {}, query.priority(), QUuid())); }

private:
    const QString main_;
    const QString extra_;
};

// Runs a request to its end: the pool works on the catalogue's thread, the virtual-paths
// updater on this one.
int finish(PoolRequest* handle)
{
    handle->setAutoDelete(false);
    int state = handle->state();
    for (int i = 0; i < 3000 && state != PoolRequestPrivate::Done && state != PoolRequestPrivate::Failed; ++i) {
        QCoreApplication::sendPostedEvents();
        QThread::msleep(5);
        state = handle->state();
    }
    delete handle;
    return state;
}

} // namespace

// A collection deleted and then filed again on the edits that lost it: the catalogue's links
// are gone after the delete and back, to the collection's own row, after the file.
TEST(MediaItemsPoolCatalogue, FilingWritesTheLinksADeleteTookAway)
{
    // The pool registers what it loads in the process's registry: leave it clean.
    struct RegistryReset
    {
        RegistryReset() { VirtualPathsPoolPrivate::resetForTesting(); }
        ~RegistryReset() { VirtualPathsPoolPrivate::resetForTesting(); }
    } registryReset;
    const VirtualPath trips(VirtualPath::CollectionScheme, QStringList{QStringLiteral("Trips")});
    loadertest::LoaderCatalogue catalogue;
    catalogue.folder(1, QStringLiteral("/ph/"));
    catalogue.virtualPath(5, trips.toString());
    for (int n = 1; n <= 3; ++n) {
        catalogue.item(n, 1, QStringLiteral("%1.jpg").arg(n));
        catalogue.file(n, 5);
    }
    // The edits' own list of their paths, as the catalogue keeps it beside the links.
    catalogue.exec(QStringLiteral("UPDATE Edits SET CachedVirtualPaths = '5'"));
    const QString links = QStringLiteral("SELECT EditId FROM VirtualPathEdits ORDER BY EditId");
    const QStringList filed = catalogue.rows(links);
    ASSERT_EQ(filed.size(), 3);
    Service<QuerySink>::ScopedOverride writer(
        std::make_shared<CatalogueFileSink>(catalogue.filePath(), catalogue.filePath(true)));
    {
        Service<PoolBinding>::ScopedOverride binding(std::make_shared<PoolBinding>());
        const std::shared_ptr<CataloguePool> made = MediaItemsPoolFactory().makePool(catalogue.loadingThread());
        const std::shared_ptr<AbstractMediaItemsPoolPrivate> pool = PoolBinding::current()->implementation();
        ASSERT_TRUE(pool);
        bool more = true;
        const MediaList items = readFolder(*pool, QStringLiteral("/ph/"), &more);
        ASSERT_EQ(items.size(), 3);
        for (const MediaItem& item : items)
            ASSERT_EQ(item.virtualPaths().toSet(), VirtualPathSet({trips}));

        ASSERT_EQ(finish(pool->deleteVirtualPath(trips)), PoolRequestPrivate::Done);
        made->flushChangesAndWait();
        EXPECT_TRUE(catalogue.rows(links).isEmpty());

        QHash<VirtualPath, QSet<QUuid>> edits;
        for (int n = 1; n <= 3; ++n)
            edits[trips].insert(loadertest::editId(n));
        EXPECT_EQ(finish(pool->fileVirtualPaths(edits)), PoolRequestPrivate::Done);
        for (const MediaItem& item : items)
            EXPECT_EQ(item.virtualPaths().toSet(), VirtualPathSet({trips}));
        made->flushChangesAndWait();
        EXPECT_EQ(catalogue.rows(links), filed);
        const QStringList pathIds
            = catalogue.rows(QStringLiteral("SELECT DISTINCT VirtualPathId FROM VirtualPathEdits"));
        ASSERT_EQ(pathIds.size(), 1);
        EXPECT_EQ(
            catalogue.rows(QStringLiteral("SELECT Path FROM VirtualPaths WHERE Id = ") + pathIds.first(), {}, true),
            QStringList({trips.toString()}));
        catalogue.stop();
    }
}
