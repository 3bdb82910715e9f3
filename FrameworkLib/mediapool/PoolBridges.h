#pragma once

#include <QList>
#include <QObject>

#include "FrameworkLib/db/DBOpsUncommitedCacheFilter.h"
#include "FrameworkLib/mediapool/PoolNeighbours.h"

class DBOpsBuffer;
class DBOpsUncommitedCache;
class MediaItemsPoolLoader;
class MediaItemsPoolPrivate;

// The catalogue loader as the pool's loader: its signals reach the pool directly, in the
// loader's thread, inside the processing of each request.
class PoolLoaderBridge : public QObject, public AbstractPoolLoader
{
    Q_OBJECT
public:
    // The loader is not owned; it must live in the pool's thread.
    explicit PoolLoaderBridge(MediaItemsPoolLoader* loader);

    // The listener must be a MediaItemsPoolPrivate (its other results have no listener form).
    void setListener(PoolLoaderListener* listener) override;
    void addRequest(const MediaItemsRequestPtr& request) override;
    void processRequest(const MediaItemsRequestPtr& request) override;

private:
    MediaItemsPoolLoader* loader_;
    MediaItemsPoolPrivate* pool_ = nullptr;
    QList<QMetaObject::Connection> connections_;
    QList<MediaItemsRequestPtr> running_; // requests being processed, innermost last
};

// The catalogue write buffer as the pool's buffer; its operation notices reach the pool.
class PoolWriteBufferBridge : public QObject, public AbstractPoolWriteBuffer
{
    Q_OBJECT
public:
    explicit PoolWriteBufferBridge(DBOpsBuffer* buffer);

    // Connects the operation notices to the pool (both in the pool's thread).
    void attach(MediaItemsPoolPrivate* pool);
    void add(int type, const MediaList& items) override;
    void add(int type, const QVariant& value) override;
    void add(int type, const MediaList& items, const QVariant& value) override;
    void flush(bool startedByBuffer) override;
    bool hasPendingChanges() const override;

private:
    DBOpsBuffer* buffer_;
};

// What the uncommitted-changes views read of a search: the free words, the quoted phrases,
// one condition per recognised property and the keywords and collections to lie in.
ParsedSearch parsedSearchOf(const SearchCriteria& criteria);

// The catalogue's uncommitted-changes cache as the pool's view of changes not yet written:
// pending edits run the open views, started operations are cached and ended ones dropped,
// and the pool's search becomes the cache's search view.
class PoolUncommittedCacheBridge : public QObject, public AbstractPoolUncommittedCache
{
    Q_OBJECT
public:
    // The cache is not owned; it must live in the pool's thread.
    explicit PoolUncommittedCacheBridge(DBOpsUncommitedCache* cache);

    // The views' notices reach the pool queued (the cache emits holding its store's mutex),
    // and the pool's watched smart collections reach the cache.
    void attach(MediaItemsPoolPrivate* pool);
    void setActive(bool active) override;
    void addPending(int type, const MediaList& items) override;
    void opStarted(int type, const MediaList& items) override;
    void opDone(int type, const MediaList& items) override;
    bool search(const UniPath& path, const SearchCriteria& criteria, MediaList* added, MediaList* removed,
                const QUuid& searchId) override;
    void clearSearch() override;

private:
    DBOpsUncommitedCache* cache_;
};
