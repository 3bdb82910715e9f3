#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/RequestServer.h"
#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/previewcache/MediaCacheJobEntry.h"
#include "kslib/KSRect.h"

class KSImageBuffer;
class ProgressAbortDelegate;
struct ActiveImageCacheEntry;

// The preview cache, so far its store of the active item's stage outputs
// (callable from any render thread), its job queue (main thread only; the
// workers that run the jobs belong to the preview cache proper) and the dropping
// of an item's cached images.
class MediaCache : public RequestServer
{
public:
    // The cache in use, created on first use.
    static MediaCache& instance();
    // Puts another cache in place (a test's recording cache); nullptr restores the
    // process-wide one. The caller keeps ownership.
    static void setInstance(MediaCache* cache);

    // Drops every cached image of the item, found by its id. Synchronous; no failure.
    virtual void invalidateItem(const MediaItem& item);

    // One job waiting for a worker.
    struct QueuedJob
    {
        MediaItem item;
        DisplayParams displayParams;
        MediaCacheJobEntry job;
        RequestClient* client = nullptr;
        QVariant tag;
        std::shared_ptr<ProgressAbortDelegate> progress;
    };

    // Queues a job for client under tag; false, queuing nothing, once processing has stopped,
    // for a null item id or an item that is not valid. An empty progress delegate is replaced
    // by a new one.
    virtual bool addJob(const MediaItem& item, const DisplayParams& displayParams, const MediaCacheJobEntry& job,
                        RequestClient* client, const QVariant& tag, std::shared_ptr<ProgressAbortDelegate> progress);
    // Refuses every job from now on (shutdown, or a cancel of all processing).
    void stopProcessing();
    // Accepts jobs again after processing was stopped (the external editor's export
    // after the window's close cancelled everything). The workers and the disk cache
    // that a resume also restarts are not part of the cache yet.
    virtual void resumeProcessing();
    bool isProcessingStopped() const { return stopped_; }
    QList<QueuedJob> queuedJobs() const { return queue_; }
    // Hands the result of a job to its client when the client is still registered.
    void deliverResult(RequestClient* client, const QVariant& tag, const QVariant& result);

    void clientDestroyed(RequestClient* client) override;
    void cancelAllRequests(RequestClient* client) override;
    void cancelQueuedRequests(RequestClient* client) override;
    void cancelRequest(RequestClient* client, const QVariant& tag) override;
    void cancelRequestsExcept(RequestClient* client, const QSet<QVariant>& keep) override;
    bool isRequestRunning(RequestClient* client, const QVariant& tag) override;

    std::shared_ptr<ActiveImageCacheEntry> lookupActiveItemRender(const QUuid& item, const QString& key,
                                                                  const IntRect& outputBounds, const IntRect& rect);
    std::shared_ptr<ActiveImageCacheEntry> activeItemEntry(const QUuid& item, const QString& key);
    QStringList activeItemKeys(const QUuid& item);
    void storeActiveItemRender(const QUuid& item, const std::shared_ptr<ActiveImageCacheEntry>& entry,
                               const IntRect& outputBounds, const QString& key);
    void removeActiveItemRender(const QUuid& item, const QString& key);
    void touchActiveItemRender(const QUuid& item, const QString& key);
    void releaseOtherItemsRenders(const QUuid& item, const QString& name);
    // Empties the whole store (tests, shutdown).
    void clearActiveItemRenders();

protected:
    MediaCache();

private:
    QList<QueuedJob> queue_; // main thread only
    bool stopped_ = false;

    struct StoredOutput
    {
        std::shared_ptr<KSImageBuffer> image;
        IntRect outputBounds;
        qint64 lastUse = 0;
    };
    struct StoredState
    {
        QVariant state;
        bool realImage = false;
    };

    QMutex mutex_; // guards the three tables below
    QHash<QUuid, QMap<QString, StoredOutput>> outputs_;
    QHash<QUuid, QMap<QString, StoredState>> states_;
    QElapsedTimer clock_;
};
