#include "FrameworkLib/previewcache/MediaCache.h"

#include <QMutexLocker>

#include "FrameworkLib/LayerComposition/TextureSource.h"
#include "FrameworkLib/core/RequestClient.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"

MediaCache::MediaCache() : overlayTextures_(std::make_shared<CachedTextureSource>())
{
    clock_.start();
}

std::shared_ptr<MediaCache> MediaCache::instance()
{
    if (auto installed = Service<MediaCache>::get())
        return installed;
    struct ProcessCache : MediaCache
    {};
    static const std::shared_ptr<MediaCache> process = std::make_shared<ProcessCache>();
    return process;
}

void MediaCache::installServices()
{
    const std::shared_ptr<MediaCache> cache = instance();
    Service<StageOutputStore>::install(cache);
    Service<ItemCacheInvalidator>::install(cache);
    Service<TextureSource>::install(cache->overlayTextures_);
}

bool MediaCache::overlayTexture(const QString& path, int threadCount, const int size[2], int sizeMode, bool flipH,
                                float zoom, float angle, bool flipV, const float shift[2], AbortTester* abortTester,
                                std::shared_ptr<KSImageBuffer>& out, bool reverseTurns, bool moveFreely,
                                bool programPath)
{
    return overlayTextures_->overlayTexture(path, threadCount, size, sizeMode, flipH, zoom, angle, flipV, shift,
                                            abortTester, out, reverseTurns, moveFreely, programPath);
}

void MediaCache::clearOverlayTextures()
{
    overlayTextures_->clear();
}

void MediaCache::invalidateItem(const MediaItem&)
{
    // Nothing is cached yet.
}

std::shared_ptr<ActiveImageCacheEntry> MediaCache::lookupActiveItemRender(const QUuid& item, const QString& key,
                                                                          const IntRect& outputBounds,
                                                                          const IntRect& rect)
{
    QMutexLocker lock(&mutex_);
    auto entry = std::make_shared<ActiveImageCacheEntry>();
    entry->key = key;
    const auto states = states_.value(item);
    const bool hasState = states.contains(key);
    if (hasState)
        entry->state = states.value(key).state;
    const auto outputs = outputs_.value(item);
    auto it = outputs.constFind(key);
    if (it != outputs.constEnd() && it->image && it->outputBounds == outputBounds
        && (it->image == ActiveItemRenderCacheInterface::placeholderImage()
            || rect.Intersection(it->image->bounds) == rect)) {
        entry->image = it->image;
        entry->lastUse = int(it->lastUse);
        return entry;
    }
    if (!hasState)
        return nullptr;
    entry->imageMissing = states.value(key).realImage;
    return entry;
}

std::shared_ptr<ActiveImageCacheEntry> MediaCache::activeItemEntry(const QUuid& item, const QString& key)
{
    QMutexLocker lock(&mutex_);
    const auto outputs = outputs_.value(item);
    auto it = outputs.constFind(key);
    if (it == outputs.constEnd())
        return nullptr;
    auto entry = std::make_shared<ActiveImageCacheEntry>();
    entry->key = key;
    entry->image = it->image;
    entry->state = states_.value(item).value(key).state;
    entry->lastUse = int(it->lastUse);
    return entry;
}

QStringList MediaCache::activeItemKeys(const QUuid& item)
{
    QMutexLocker lock(&mutex_);
    return outputs_.value(item).keys();
}

void MediaCache::storeActiveItemRender(const QUuid& item, const std::shared_ptr<ActiveImageCacheEntry>& entry,
                                       const IntRect& outputBounds, const QString& key)
{
    if (!entry)
        return;
    QMutexLocker lock(&mutex_);
    StoredOutput out;
    out.image = entry->image;
    out.outputBounds = outputBounds;
    out.lastUse = clock_.elapsed();
    outputs_[item][key] = out;
    StoredState st;
    st.state = entry->state;
    st.realImage = entry->image && entry->image != ActiveItemRenderCacheInterface::placeholderImage();
    states_[item][key] = st;
}

void MediaCache::removeActiveItemRender(const QUuid& item, const QString& key)
{
    QMutexLocker lock(&mutex_);
    auto it = outputs_.find(item);
    if (it != outputs_.end()) {
        it->remove(key);
        if (it->isEmpty())
            outputs_.erase(it);
    }
}

void MediaCache::touchActiveItemRender(const QUuid& item, const QString& key)
{
    QMutexLocker lock(&mutex_);
    auto it = outputs_.find(item);
    if (it == outputs_.end())
        return;
    auto out = it->find(key);
    if (out != it->end())
        out->lastUse = clock_.elapsed();
}

void MediaCache::releaseOtherItemsRenders(const QUuid& item, const QString& name)
{
    QMutexLocker lock(&mutex_);
    const bool tooMany = outputs_.size() > 10;
    for (auto it = outputs_.begin(); it != outputs_.end();) {
        if (it.key() != item) {
            if (tooMany) {
                it->clear();
            } else {
                for (auto k = it->begin(); k != it->end();)
                    k = k.key().endsWith(name) ? it->erase(k) : std::next(k);
            }
        }
        it = it->isEmpty() ? outputs_.erase(it) : std::next(it);
    }
    if (states_.size() > 20) {
        for (auto it = states_.begin(); it != states_.end();)
            it = outputs_.contains(it.key()) ? std::next(it) : states_.erase(it);
    }
}

void MediaCache::clearActiveItemRenders()
{
    QMutexLocker lock(&mutex_);
    outputs_.clear();
    states_.clear();
}

bool MediaCache::addJob(const MediaItem& item, const DisplayParams& displayParams, const MediaCacheJobEntry& job,
                        RequestClient* client, const QVariant& tag, std::shared_ptr<ProgressAbortDelegate> progress)
{
    if (stopped_ || item.isNull() || !item.isValid())
        return false;
    QueuedJob queued;
    queued.item = item;
    queued.displayParams = displayParams;
    queued.job = job;
    queued.client = client;
    queued.tag = tag;
    queued.progress = progress ? std::move(progress) : std::make_shared<ProgressAbortDelegate>();
    queue_.append(queued);
    return true;
}

void MediaCache::stopProcessing()
{
    stopped_ = true;
}

void MediaCache::resumeProcessing()
{
    stopped_ = false;
}

void MediaCache::deliverResult(RequestClient* client, const QVariant& tag, const QVariant& result)
{
    if (client && hasClient(client))
        client->deliver(result, tag);
}

void MediaCache::clientDestroyed(RequestClient* client)
{
    cancelAllRequests(client);
}

void MediaCache::cancelAllRequests(RequestClient* client)
{
    for (int i = queue_.size() - 1; i >= 0; --i) {
        if (queue_.at(i).client == client) {
            queue_.at(i).progress->setAborted(true);
            queue_.removeAt(i);
        }
    }
}

void MediaCache::cancelQueuedRequests(RequestClient* client)
{
    cancelAllRequests(client);
}

void MediaCache::cancelRequest(RequestClient* client, const QVariant& tag)
{
    for (int i = queue_.size() - 1; i >= 0; --i) {
        if (queue_.at(i).client == client && queue_.at(i).tag == tag) {
            queue_.at(i).progress->setAborted(true);
            queue_.removeAt(i);
        }
    }
}

void MediaCache::cancelRequestsExcept(RequestClient* client, const QSet<QVariant>& keep)
{
    for (int i = queue_.size() - 1; i >= 0; --i) {
        bool kept = false;
        for (const QVariant& k : keep) // QVariant has no hash: compare one by one
            kept = kept || k == queue_.at(i).tag;
        if (queue_.at(i).client == client && !kept) {
            queue_.at(i).progress->setAborted(true);
            queue_.removeAt(i);
        }
    }
}

bool MediaCache::isRequestRunning(RequestClient*, const QVariant&)
{
    return false; // no workers yet: nothing runs
}
