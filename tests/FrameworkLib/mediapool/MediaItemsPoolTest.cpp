#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QPointer>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBOperationParams.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/mediapool/LiteMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/LoadedItemsHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "PoolTestSupport.h"
#include "db/DBTestSupport.h"

using pooltest::drain;
using pooltest::makeItem;

namespace {

// Stands in for the catalogue-backed pool: folders are never loaded yet, so every read
// points its watcher at a load still to come.
class PendingPool : public LiteMediaItemsPoolPrivate
{
public:
    MediaList folderMediaItems(const FolderString& folder, bool recursive, bool, MediaItemsWatcher* watcher,
                               bool* more) override
    {
        pointWatcher(watcher, VirtualPath(folder), recursive, true);
        if (more)
            *more = true;
        return {};
    }
    FolderSet virtualPathFolders(const VirtualPath& path, bool recursive, bool* more, bool,
                                 MediaItemsWatcher* watcher) override
    {
        pointWatcher(watcher, path, recursive, true);
        if (more)
            *more = true;
        return {QStringLiteral("/a/")};
    }
};

class CountingHandler : public LoadedItemsHandler
{
public:
    explicit CountingHandler(int* batches) : batches_(batches) {}
    void itemsLoaded(const MediaList&) override { ++*batches_; }

private:
    int* batches_;
};

// A fresh binding for the test, as a new process would have.
class MediaItemsPoolTest : public ::testing::Test
{
protected:
    MediaItemsPoolTest() : binding_(std::make_shared<PoolBinding>()), override_(binding_) {}
    void TearDown() override { drain(); }

    std::shared_ptr<DBThread> poolThread()
    {
        connection_ = std::make_unique<DBConnection>(QStringLiteral("pool_binding_test"), params_);
        connection_->database().setDatabaseName(QStringLiteral(":memory:"));
        return std::make_shared<DBThread>(DBThread::Loading, *connection_, QStringLiteral("MediaItemsPool"));
    }
    bool openCatalogue(const std::shared_ptr<AbstractMediaItemsPoolPrivate>& pool)
    {
        binding_->setDatabasePoolFactory([pool](const std::shared_ptr<DBThread>&) { return pool; });
        std::shared_ptr<AbstractMediaItemsPoolPrivate> kept;
        const bool ok = binding_->initializeForCatalogue(poolThread(), &kept);
        EXPECT_EQ(kept, binding_->implementation());
        return ok;
    }

    std::shared_ptr<PoolBinding> binding_;
    Service<PoolBinding>::ScopedOverride override_;
    DBOperationParams params_;
    std::unique_ptr<DBConnection> connection_;
};

} // namespace

TEST_F(MediaItemsPoolTest, EightThreadsMakingFirstPoolsShareOneImplementation)
{
    std::vector<AbstractMediaItemsPoolPrivate*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            MediaItemsPool pool(QStringLiteral("Reconciler_Pool"), false);
            seen[size_t(i)] = pool.implementation().get();
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (AbstractMediaItemsPoolPrivate* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(binding_->litePoolInUse());
    EXPECT_EQ(binding_->boundBy(), QStringLiteral("Reconciler_Pool"));
}

TEST_F(MediaItemsPoolTest, FrontEndMadeBeforeTheCatalogueOpensUsesTheCataloguePool)
{
    MediaItemsPool early(QStringLiteral("Default"), false);
    auto catalogue = std::make_shared<PendingPool>();
    dbtest::CapturedLog log;
    EXPECT_TRUE(openCatalogue(catalogue));
    EXPECT_FALSE(binding_->litePoolInUse());
    EXPECT_EQ(log.count("MediaItemsPool initialized."), 1);
    EXPECT_EQ(early.implementation(), catalogue);
}

TEST_F(MediaItemsPoolTest, CatalogueOpeningAfterTheLitePoolWasUsedFailsNamingThePool)
{
    MediaItemsPool early(QStringLiteral("FolderView_MediaItems_Pool"), false);
    early.loadAllMediaItems();
    dbtest::CapturedLog log;
    EXPECT_FALSE(openCatalogue(std::make_shared<PendingPool>()));
    EXPECT_EQ(log.count("MediaItemsPool initialized."), 0);
    EXPECT_EQ(log.count("\"FolderView_MediaItems_Pool\""), 1);

    // Without an open catalogue the run is on the lightweight pool as well.
    auto fresh = std::make_shared<PoolBinding>();
    std::shared_ptr<AbstractMediaItemsPoolPrivate> kept;
    EXPECT_FALSE(fresh->initializeForCatalogue(nullptr, &kept));
    EXPECT_TRUE(fresh->litePoolInUse());
    EXPECT_NE(dynamic_cast<LiteMediaItemsPoolPrivate*>(kept.get()), nullptr);
}

TEST_F(MediaItemsPoolTest, DefaultClientsShareTheItemsOfTheRun)
{
    struct Client : MediaItemsPoolClient
    {};
    Client importer;
    Client shell;
    const MediaItem item = makeItem("/a/", "1.jpg");
    EXPECT_EQ(importer.pool()->implementation()->addMediaItem(item), PoolMutation::Accepted);
    const MediaList all = shell.pool()->loadAllMediaItems();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].sameData(item));
    EXPECT_EQ(shell.pool()->name(), QStringLiteral("Default"));
}

TEST_F(MediaItemsPoolTest, PersistentItemsWatcherIsReplacedNotAccumulated)
{
    MediaItemsPool pool(QStringLiteral("MediaItems_Pool"), true);
    int added = 0;
    QObject::connect(&pool, &MediaItemsPool::mediaItemAdded, [&](MediaItem) { ++added; });
    pool.loadAllMediaItems();
    QPointer<MediaItemsWatcher> first = pool.itemsWatcher();
    pool.loadAllMediaItems();
    drain();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(pool.findChildren<MediaItemsWatcher*>().size(), 1);
    pool.implementation()->addMediaItem(makeItem("/a/", "1.jpg"));
    drain();
    EXPECT_EQ(added, 1);
}

TEST_F(MediaItemsPoolTest, LateResultsComeOutAsMoreMediaItemsAndReachTheHandler)
{
    auto catalogue = std::make_shared<PendingPool>();
    ASSERT_TRUE(openCatalogue(catalogue));
    MediaItemsPool pool(QStringLiteral("MediaItems_Pool"), true);
    int batches = 0;
    pool.setLoadedItemsHandler(new CountingHandler(&batches));
    QList<int> sizes;
    QList<bool> mores;
    QObject::connect(&pool, &MediaItemsPool::moreMediaItems, [&](VirtualPath, MediaList mis, bool more) {
        sizes << mis.size();
        mores << more;
    });
    bool more = false;
    EXPECT_TRUE(pool.mediaItems(FolderString(QStringLiteral("/a/")), false, &more).isEmpty());
    EXPECT_TRUE(more);
    const VirtualPath a(FolderString(QStringLiteral("/a/")));
    emit catalogue->virtualPathLoaded(a, false, {makeItem("/a/", "1.jpg"), makeItem("/a/", "2.jpg")});
    emit catalogue->virtualPathLoaded(a, false, {});
    emit catalogue->virtualPathLoadFinished(a, false);
    drain();
    EXPECT_EQ(sizes, (QList<int>{2, 0, 0}));
    EXPECT_EQ(mores, (QList<bool>{true, true, false}));
    EXPECT_EQ(batches, 1); // empty batches are not handed on
    EXPECT_TRUE(pool.findChildren<MediaItemsWatcher*>().isEmpty()); // the one-shot watcher ended

    EXPECT_TRUE(pool.mediaItems(FolderString(), false, &more).isEmpty());
    EXPECT_FALSE(more);
    EXPECT_FALSE(pool.loadFolder(FolderString(), true));
}

TEST_F(MediaItemsPoolTest, VirtualPathFoldersSignalsOnceTheLoadEnds)
{
    auto catalogue = std::make_shared<PendingPool>();
    ASSERT_TRUE(openCatalogue(catalogue));
    MediaItemsPool pool(QStringLiteral("FolderView_MediaItems_Pool"), false);
    int loaded = 0;
    QObject::connect(&pool, &MediaItemsPool::virtualPathFoldersLoaded, [&](VirtualPath) { ++loaded; });
    const VirtualPath people(QStringLiteral("kywd:||People|"));
    bool more = false;
    EXPECT_EQ(pool.virtualPathFolders(people, true, &more).size(), 1);
    EXPECT_TRUE(more);
    emit catalogue->virtualPathLoaded(people, true, {makeItem("/a/", "1.jpg")});
    drain();
    EXPECT_EQ(loaded, 0);
    emit catalogue->virtualPathLoadFinished(people, true);
    drain();
    EXPECT_EQ(loaded, 1);

    EXPECT_TRUE(pool.virtualPathFolders(VirtualPath(), true, &more).isEmpty());
    EXPECT_FALSE(more);
}

namespace {

// Records the collection calls that reach the implementation.
class CollectionPool : public LiteMediaItemsPoolPrivate
{
public:
    OrderedMediaCollection currentCollection(const VirtualPath&, bool, bool* more) override
    {
        ++calls;
        if (more)
            *more = true;
        return OrderedMediaCollection();
    }
    OrderedMediaCollection loadCollection(const VirtualPath&, bool, bool* more, bool, MediaItemsWatcher*) override
    {
        ++calls;
        if (more)
            *more = true;
        return OrderedMediaCollection();
    }
    int calls = 0;
};

} // namespace

TEST_F(MediaItemsPoolTest, CollectionOfAnEmptyPathIsAnsweredWithoutThePool)
{
    auto impl = std::make_shared<CollectionPool>();
    ASSERT_TRUE(openCatalogue(impl));
    MediaItemsPool pool(QStringLiteral("Collections"), false);
    const VirtualPath emptyQuery(QStringLiteral("coll:||default;?:/|"));
    bool more = true;
    OrderedMediaCollection c = pool.currentCollection(emptyQuery, false, &more);
    EXPECT_FALSE(more);
    EXPECT_EQ(impl->calls, 0);
    EXPECT_EQ(c.keySetup().keyProperty, MediaItemPropertyID::MPR_VirtualPaths);
    EXPECT_TRUE(c.keySetup().filtersChanged);

    pool.loadAllMediaItems();
    QPointer<MediaItemsWatcher> before = pool.itemsWatcher();
    more = true;
    c = pool.loadCollection(VirtualPath(), true, &more);
    drain();
    EXPECT_FALSE(more);
    EXPECT_EQ(impl->calls, 0);
    EXPECT_TRUE(before.isNull()); // the items watcher is replaced even for an empty path

    const VirtualPath trips(QStringLiteral("coll:||Trips|"));
    pool.currentCollection(trips, false, &more);
    EXPECT_TRUE(more);
    pool.loadCollection(trips, false, nullptr);
    EXPECT_EQ(impl->calls, 2);
}
