#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "FrameworkLib/models/MediaItemsModel.h"
#include "FrameworkLib/previewcache/MediaCache.h"
#include "FrameworkLib/render/RenderManager.h"

namespace {

// The preview cache as the manager sees it, recording what it is asked.
class FakeCache : public MediaCache
{
public:
    bool addJob(const MediaItem& item, const DisplayParams& display, const MediaCacheJobEntry& job,
                RequestClient* client, const QVariant& tag, std::shared_ptr<ProgressAbortDelegate> progress) override
    {
        added.append(tag.toInt());
        addedItems.append(item);
        if (refuse)
            return false;
        return MediaCache::addJob(item, display, job, client, tag, progress);
    }
    void cancelRequest(RequestClient* client, const QVariant& tag) override
    {
        cancelled.append(tag.toInt());
        MediaCache::cancelRequest(client, tag);
    }
    QList<int> added;
    QList<MediaItem> addedItems;
    QList<int> cancelled;
    bool refuse = false;
};

MediaItem makeItem(int scanState)
{
    MediaItem item(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                     QStringLiteral("/photos/"), QStringLiteral("a.jpg")));
    item.setLoaded(scanState != 0);
    return item;
}

QList<bool> busyValues(const QSignalSpy& spy)
{
    QList<bool> v;
    for (const auto& args : spy)
        v.append(args.at(0).toBool());
    return v;
}

struct RenderManagerTest : ::testing::Test
{
    MediaItemsModel model;
    FakeCache cache;
    MediaCacheJobEntry job;
};

} // namespace

TEST_F(RenderManagerTest, NumbersRequestsAndRelaysReplies)
{
    RenderManager manager(&model, &cache);
    QSignalSpy busy(&manager, &RenderManager::busyChanged);
    const MediaItem item = makeItem(1);
    EXPECT_EQ(manager.requestRender(item, job, DisplayParams()), 0);
    EXPECT_EQ(manager.requestRender(item, job, DisplayParams()), 1);
    EXPECT_EQ(busyValues(busy), QList<bool>({true}));
    EXPECT_EQ(cache.added, QList<int>({0, 1}));
    // The server renders a snapshot, not the view's item.
    EXPECT_NE(cache.addedItems[0].data(), item.data());
    EXPECT_EQ(cache.addedItems[0].id(), item.id());

    // The request is still pending while renderSucceeded is emitted, and gone after.
    bool pendingDuringSignal = false;
    QObject::connect(&manager, &RenderManager::renderSucceeded, [&](int id, const QVariant& result) {
        pendingDuringSignal = manager.pendingRender(id) != nullptr && result.toInt() == 42;
    });
    cache.deliverResult(&manager, QVariant(0), QVariant(42));
    EXPECT_TRUE(pendingDuringSignal);
    EXPECT_EQ(manager.pendingRender(0), nullptr);

    // Cancelling an active request tells the server with the same tag; a late reply is ignored.
    QSignalSpy succeeded(&manager, &RenderManager::renderSucceeded);
    manager.cancelRender(1);
    EXPECT_EQ(cache.cancelled, QList<int>({1}));
    cache.deliverResult(&manager, QVariant(1), QVariant(7));
    EXPECT_EQ(succeeded.count(), 0);
    EXPECT_EQ(busyValues(busy), QList<bool>({true, false}));
}

TEST_F(RenderManagerTest, PausedAndUnscannedRequestsWait)
{
    RenderManager manager(&model, &cache);
    QSignalSpy busy(&manager, &RenderManager::busyChanged);
    manager.setPaused(true);
    const int pausedId = manager.requestRender(makeItem(1), job, DisplayParams());
    EXPECT_TRUE(cache.added.isEmpty());
    EXPECT_EQ(busyValues(busy), QList<bool>({true}));
    // Resuming resubmits the only request: busy goes false, then true again.
    manager.setPaused(false);
    EXPECT_EQ(cache.added, QList<int>({pausedId}));
    EXPECT_EQ(busyValues(busy), QList<bool>({true, false, true}));

    const MediaItem unscanned = makeItem(0);
    model.setItems({unscanned});
    const int waitingId = manager.requestRender(unscanned, job, DisplayParams());
    EXPECT_EQ(cache.added.size(), 1);
    // Cancelling a waiting request never reaches the server.
    const int other = manager.requestRender(makeItem(0), job, DisplayParams());
    manager.cancelRender(other);
    EXPECT_TRUE(cache.cancelled.isEmpty());

    MediaItem sameItem = unscanned; // handles share the item's data
    sameItem.setLoaded(true);
    emit model.dataChanged(model.index(0, 0), model.index(0, 0), {});
    EXPECT_EQ(cache.added.size(), 1); // no role 316: nothing
    model.notifyItemDataReplaced(0);
    EXPECT_EQ(cache.added.last(), waitingId);
    ASSERT_TRUE(manager.pendingRender(waitingId));
    EXPECT_FALSE(manager.pendingRender(waitingId)->waiting);
}

TEST_F(RenderManagerTest, RefusalsInvalidationAndDestruction)
{
    auto manager = std::make_unique<RenderManager>(&model, &cache);
    QSignalSpy failed(manager.get(), &RenderManager::renderFailed);
    cache.refuse = true;
    const int refused = manager->requestRender(makeItem(1), job, DisplayParams());
    EXPECT_EQ(failed.count(), 0); // not before the caller has the id
    QElapsedTimer t;
    t.start();
    while (failed.count() == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toInt(), refused);
    EXPECT_TRUE(manager->isBusy());
    manager->cancelRender(refused);
    EXPECT_FALSE(manager->isBusy());
    cache.refuse = false;

    // Invalidation re-issues one of two requests for the item, under its own id.
    const MediaItem item = makeItem(1);
    const int a = manager->requestRender(item, job, DisplayParams());
    const int b = manager->requestRender(item, job, DisplayParams());
    cache.added.clear();
    cache.cancelled.clear();
    manager->onItemInvalidated(item.id());
    ASSERT_EQ(cache.added.size(), 1);
    EXPECT_EQ(cache.cancelled, cache.added);
    EXPECT_TRUE(cache.added.first() == a || cache.added.first() == b);

    // A refusal whose timer has not fired when the manager goes emits nothing; destruction
    // cancels the active requests and reports idle once.
    cache.refuse = true;
    manager->requestRender(makeItem(1), job, DisplayParams());
    cache.refuse = false;
    QSignalSpy busy(manager.get(), &RenderManager::busyChanged);
    int failures = 0;
    QObject::connect(manager.get(), &RenderManager::renderFailed, [&failures](int) { ++failures; });
    cache.cancelled.clear();
    manager.reset();
    EXPECT_EQ(cache.cancelled.size(), 3);
    EXPECT_EQ(busyValues(busy), QList<bool>({false}));
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(cache.queuedJobs().isEmpty());
}
