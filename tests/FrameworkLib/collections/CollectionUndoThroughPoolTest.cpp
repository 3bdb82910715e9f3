#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "../mediapool/PoolTestSupport.h"
#include "CollectionTestSupport.h"
#include "FrameworkLib/collections/Undoer.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/VirtualPathRequestBridge.h"

using namespace collectiontest;
using R = VirtualPathsPoolPrivate;

namespace {

using pooltest::NullBuffer;
using pooltest::NullCache;
using pooltest::NullLoader;

void drain()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The collection manager over the media items pool through the pool's own request bridge:
// the pool holds the grid's images, by the grid's edit ids, in one folder.
struct UndoThroughPool : ::testing::Test, ManagerFixture
{
    UndoThroughPool()
    {
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = &loader;
        n.buffer = &buffer;
        n.cache = &cache;
        n.clock = [] { return qint64(0); };
        pool = std::make_shared<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
        pool->onHashesLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::HashCounts, 50)), {},
                                   true);
        bridge = std::make_shared<VirtualPathRequestBridge>(
            [p = pool]() -> std::shared_ptr<AbstractMediaItemsPoolPrivate> { return p; });
    }
    ~UndoThroughPool() override
    {
        manager.reset();
        drain();
        pool.reset();
        drain();
    }

    // Pool items for the grid's images, each holding the given collections, loaded with
    // their folder.
    MediaList poolImages(const QModelIndexList& images, const VirtualPathList& held)
    {
        MediaList items;
        for (int i = 0; i < images.size(); ++i) {
            const QUuid id = images[i].data(CollectionsGridModel::EditIdRole).toUuid();
            MediaFileInfo info(FilePathString(QStringLiteral("/p/"), QStringLiteral("%1.jpg").arg(i)), QDateTime(),
                               QUuid(quint32(i + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 100);
            MediaItem item(std::make_shared<ImageMediaItem::ImageData>(id, MediaFile(info, MediaFileSidecar())));
            item.data()->edit.virtualPaths = VirtualPaths(held);
            items << item;
        }
        const VirtualPath folder{FolderString(QStringLiteral("/p/"))};
        pool->virtualPathLoaded(
            MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, folder, false, 50)), folder,
            false, items);
        pool->virtualPathLoadFinished(
            MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::FolderItems, folder, true, 50)), folder, true,
            true);
        panel.notifyPoolItemsEvent(items, 0);
        for (const VirtualPath& p : held)
            pool->virtualPathLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest()), p, true, true);
        return items;
    }

    NullLoader loader;
    NullBuffer buffer;
    NullCache cache;
    std::shared_ptr<MediaItemsPoolPrivate> pool;
    std::shared_ptr<VirtualPathRequestBridge> bridge;
    MediaItemHandler<MediaItemHandlerMode::Send> panel{78};
    Undoer undoer;
};

} // namespace

TEST_F(UndoThroughPool, DeleteThenUndoGivesThreeImagesTheirCollectionBack)
{
    const VirtualPath mine = coll({"Mine"});
    const VirtualPath other = coll({"Other"});
    const QModelIndexList images = addImages({{}, {}, {}});
    const MediaList items = poolImages(images, {mine, other});
    Service<VirtualPathRequestSource>::ScopedOverride real(bridge);
    make();
    undoer.registerUndoable(manager.get());
    QObject::connect(manager.get(), &CollectionManager::undoableChanged, &undoer, &Undoer::push);
    ASSERT_TRUE(R::contains(mine));

    manager->deleteCollection(mine);
    drain();
    ASSERT_FALSE(R::contains(mine));
    ASSERT_TRUE(pool->virtualPathItems(mine, true).isEmpty());
    for (const MediaItem& item : items)
        ASSERT_EQ(item.virtualPaths().toSet(), VirtualPathSet({other}));
    ASSERT_TRUE(undoer.canUndo());

    undoer.undo();
    drain();
    EXPECT_TRUE(R::contains(mine));
    EXPECT_EQ(pool->virtualPathItems(mine, false).size(), 3);
    for (const MediaItem& item : items)
        EXPECT_EQ(item.virtualPaths().toSet(), VirtualPathSet({mine, other}));
    EXPECT_EQ(pool->queuedRequestCount(), 0);
}
