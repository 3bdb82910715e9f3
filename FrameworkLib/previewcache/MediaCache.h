#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/ItemCacheInvalidator.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/render/MediaCacheJobEntry.h"
#include "FrameworkLib/render/RenderJobServer.h"
#include "FrameworkLib/render/StageOutputStore.h"
#include "kslib/KSRect.h"

class AbortTester;
class CachedTextureSource;
class KSImageBuffer;
class ProgressAbortDelegate;
struct ActiveImageCacheEntry;

// The preview cache, so far its store of the active item's stage outputs
// (callable from any render thread), its job queue (main thread only; the
// workers that run the jobs belong to the preview cache proper) and the dropping
// of an item's cached images.
class MediaCache : public RenderJobServer, public StageOutputStore, public ItemCacheInvalidator
{
public:
    // The cache in use: one installed through Service<MediaCache> (a test's), else the
    // process-wide one, created on first use.
    static std::shared_ptr<MediaCache> instance();
    // Puts the cache in use behind the interfaces through which the lower libraries reach
    // it (stage outputs of renders, dropping an item's images). Start-up calls it once.
    static void installServices();

    // Drops every cached image of the item, found by its id. Synchronous; no failure.
    void invalidateItem(const MediaItem& item) override;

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
    bool addJob(const MediaItem& item, const DisplayParams& displayParams, const MediaCacheJobEntry& job,
                RequestClient* client, const QVariant& tag, std::shared_ptr<ProgressAbortDelegate> progress) override;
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
                                                                  const IntRect& outputBounds,
                                                                  const IntRect& rect) override;
    std::shared_ptr<ActiveImageCacheEntry> activeItemEntry(const QUuid& item, const QString& key) override;
    QStringList activeItemKeys(const QUuid& item) override;
    void storeActiveItemRender(const QUuid& item, const std::shared_ptr<ActiveImageCacheEntry>& entry,
                               const IntRect& outputBounds, const QString& key) override;
    void removeActiveItemRender(const QUuid& item, const QString& key) override;
    void touchActiveItemRender(const QUuid& item, const QString& key) override;
    void releaseOtherItemsRenders(const QUuid& item, const QString& name) override;
    // Empties the whole store (tests, shutdown).
    void clearActiveItemRenders();

    // The overlay texture (border, texture, light effect, watermark picture) named by path, placed
    // for a target of size[0] x size[1], from the cache or read and placed now and kept. Names
    // from layer texts resolve only inside the textures folders; programPath marks a path the
    // program chose itself. False, out empty, when the picture cannot be found, read or placed.
    // Layers reach it through the TextureSource that installServices puts in place.
    bool overlayTexture(const QString& path, int threadCount, const int size[2], int sizeMode, bool flipH, float zoom,
                        float angle, bool flipV, const float shift[2], AbortTester* abortTester,
                        std::shared_ptr<KSImageBuffer>& out, bool reverseTurns, bool moveFreely,
                        bool programPath = false);
    // Drops the kept overlay textures.
    void clearOverlayTextures();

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

    std::shared_ptr<CachedTextureSource> overlayTextures_; // set at construction, never replaced
};
