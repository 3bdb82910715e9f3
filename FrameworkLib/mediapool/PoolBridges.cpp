#include "FrameworkLib/mediapool/PoolBridges.h"

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBOpsBuffer.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"

PoolLoaderBridge::PoolLoaderBridge(MediaItemsPoolLoader* loader) : loader_(loader) {}

void PoolLoaderBridge::setListener(PoolLoaderListener* listener)
{
    for (const auto& c : qAsConst(connections_))
        disconnect(c);
    connections_.clear();
    pool_ = dynamic_cast<MediaItemsPoolPrivate*>(listener);
    if (!pool_)
        return;
    MediaItemsPoolPrivate* pool = pool_;
    const auto direct = Qt::DirectConnection;
    auto add = [this](const QMetaObject::Connection& c) { connections_.append(c); };
    add(connect(
        loader_, &MediaItemsPoolLoader::aboutToProcessRequest, this,
        [this, pool](const MediaItemsRequestPtr& r) {
            running_.append(r);
            pool->aboutToProcessRequest(*r);
        },
        direct));
    add(connect(
        loader_, &MediaItemsPoolLoader::requestAbandoned, this,
        [this, pool](const MediaItemsRequestPtr& r) {
            running_.removeOne(r);
            pool->requestAbandoned(r);
        },
        direct));
    add(connect(
        loader_, &MediaItemsPoolLoader::requestProcessed, this,
        [this, pool](const MediaItemsRequestPtr& r, bool ok) {
            running_.removeOne(r);
            pool->requestProcessed(r, ok);
        },
        direct));
    add(connect(loader_, &MediaItemsPoolLoader::hashesLoadFinished, pool, &MediaItemsPoolPrivate::onHashesLoadFinished,
                direct));
    add(connect(loader_, &MediaItemsPoolLoader::virtualPathsLoadFinished, pool,
                &MediaItemsPoolPrivate::onVirtualPathsLoadFinished, direct));
    add(connect(loader_, &MediaItemsPoolLoader::mediaFoldersLoadFinished, pool,
                &MediaItemsPoolPrivate::onMediaFoldersLoadFinished, direct));
    add(connect(loader_, &MediaItemsPoolLoader::mediaFilesLoadFinished, pool,
                &MediaItemsPoolPrivate::onMediaFilesLoadFinished, direct));
    add(connect(loader_, &MediaItemsPoolLoader::searchMediaItemsFinished, pool,
                &MediaItemsPoolPrivate::onSearchMediaItemsFinished, direct));
    add(connect(
        loader_, &MediaItemsPoolLoader::aboutToLoadVirtualPath, this,
        [pool](const VirtualPath& path, bool& proceed) { proceed = pool->onAboutToLoadVirtualPath(path); }, direct));
    add(connect(
        loader_, &MediaItemsPoolLoader::virtualPathLoaded, this,
        [this, pool](const VirtualPath& path, MediaList& items) {
            const MediaItemsRequestPtr r = running_.isEmpty() ? MediaItemsRequestPtr() : running_.last();
            pool->virtualPathLoaded(r, path, r ? r->recursive : false, items);
        },
        direct));
    add(connect(
        loader_, &MediaItemsPoolLoader::virtualPathLoadFinished, this,
        [pool](const MediaItemsRequestPtr& r, bool ok) { pool->virtualPathLoadFinished(r, r->path, r->recursive, ok); },
        direct));
}

void PoolLoaderBridge::addRequest(const MediaItemsRequestPtr& request)
{
    loader_->addRequest(request);
}

void PoolLoaderBridge::processRequest(const MediaItemsRequestPtr& request)
{
    loader_->process(request);
}

PoolWriteBufferBridge::PoolWriteBufferBridge(DBOpsBuffer* buffer) : buffer_(buffer) {}

void PoolWriteBufferBridge::attach(MediaItemsPoolPrivate* pool)
{
    connect(
        buffer_, &DBOpsBuffer::dbOpStarted, pool,
        [pool](int type, DBOp* op) { pool->onDBOpStarted(type, op ? op->mediaItems() : MediaList(), op); },
        Qt::DirectConnection);
    connect(
        buffer_, &DBOpsBuffer::dbOpDone, pool, [pool](DBOp* op, int) { pool->onDBOpDone(op); }, Qt::DirectConnection);
}

void PoolWriteBufferBridge::add(int type, const MediaList& items)
{
    if (!items.isEmpty())
        buffer_->add(type, items);
}

void PoolWriteBufferBridge::add(int type, const QVariant& value)
{
    buffer_->add(type, value);
}

void PoolWriteBufferBridge::add(int type, const MediaList& items, const QVariant& value)
{
    buffer_->add(type, items, value);
}

void PoolWriteBufferBridge::flush(bool startedByBuffer)
{
    buffer_->flush(startedByBuffer);
}

bool PoolWriteBufferBridge::hasPendingChanges() const
{
    return buffer_->hasPendingChanges();
}
