#include <gtest/gtest.h>

#include <QThread>

#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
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
