#include <gtest/gtest.h>

#include <QThread>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediapool/CatalogueMediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/mediapool/PoolBridges.h"
#include "LoaderTestCatalogue.h"

namespace {

class NullBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int, const MediaList&) override {}
    void add(int, const QVariant&) override {}
    void add(int, const MediaList&, const QVariant&) override {}
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }
};

class NullCache : public AbstractPoolUncommittedCache
{
public:
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override {}
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid&) override { return false; }
    void clearSearch() override {}
};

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
