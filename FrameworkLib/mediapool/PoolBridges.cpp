#include "FrameworkLib/mediapool/PoolBridges.h"

#include <algorithm>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBOpsBuffer.h"
#include "FrameworkLib/db/DBOpsUncommitedCache.h"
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

ParsedSearch parsedSearchOf(const SearchCriteria& criteria)
{
    ParsedSearch parsed;
    parsed.words = criteria.text.tokens();
    parsed.phrases = criteria.text.exactTokens();
    const SearchTextParser::Properties& properties = criteria.text.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (!it.value().data())
            continue;
        std::shared_ptr<const SearchValueData> matcher(it.value().data()->clone());
        parsed.conditions.append(SearchCondition(it.key(), matcher));
    }
    // A fixed order, so that the same criteria always make the same view.
    std::sort(parsed.conditions.begin(), parsed.conditions.end(),
              [](const SearchCondition& a, const SearchCondition& b) { return int(a.first) < int(b.first); });
    parsed.virtualPaths = criteria.virtualPaths.values();
    std::sort(parsed.virtualPaths.begin(), parsed.virtualPaths.end());
    return parsed;
}

PoolUncommittedCacheBridge::PoolUncommittedCacheBridge(DBOpsUncommitedCache* cache) : cache_(cache) {}

void PoolUncommittedCacheBridge::attach(MediaItemsPoolPrivate* pool)
{
    connect(cache_, &DBOpsUncommitedCache::filteredIns, pool, &MediaItemsPoolPrivate::onFilteredIns,
            Qt::QueuedConnection);
    connect(cache_, &DBOpsUncommitedCache::filteredOuts, pool, &MediaItemsPoolPrivate::onFilteredOuts,
            Qt::QueuedConnection);
    connect(pool, &MediaItemsPoolPrivate::watchDynamicVirtualPath, cache_,
            &DBOpsUncommitedCache::watchDynamicVirtualPath, Qt::QueuedConnection);
}

void PoolUncommittedCacheBridge::setActive(bool active)
{
    if (!cache_->setEnabled(active))
        logMessage(QStringLiteral("Media items pool: the uncommitted-changes cache could not be %1.")
                       .arg(active ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

void PoolUncommittedCacheBridge::addPending(int type, const MediaList& items)
{
    if (!items.isEmpty())
        cache_->filterMediaItemsChange(type, items);
}

void PoolUncommittedCacheBridge::opStarted(int type, const MediaList& items)
{
    cache_->cacheMediaItemsChange(type, items);
}

void PoolUncommittedCacheBridge::opDone(int type, const MediaList& items)
{
    cache_->discardMediaItemsChange(type, items);
}

bool PoolUncommittedCacheBridge::search(const UniPath& path, const SearchCriteria& criteria, MediaList* added,
                                        MediaList* removed, const QUuid& searchId)
{
    if (!cache_->isEnabled())
        return false;
    cache_->addSearchFilter(path, parsedSearchOf(criteria), added, removed, searchId);
    return true;
}

void PoolUncommittedCacheBridge::clearSearch()
{
    cache_->removeSearchFilter();
}
