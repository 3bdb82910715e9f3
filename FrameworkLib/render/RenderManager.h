#pragma once

#include <map>
#include <memory>

#include <QModelIndex>
#include <QObject>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "FrameworkLib/core/RequestClient.h"
#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/render/MediaCacheJobEntry.h"

class RenderJobServer;
class MediaItemsModel;

// One request a view made and the manager has not finished with.
struct PendingRender
{
    MediaItem item; // the view's handle: the render sees the item's state when queued
    MediaCacheJobEntry job;
    DisplayParams displayParams; // private copy
    bool paused = false; // recorded while rendering was paused
    bool waiting = false; // the item's file had not been scanned yet
};

// Numbers the render requests of views other than the main preview, queues them at
// the preview cache, holds them back while paused or while the item is unscanned,
// and relays each outcome as one signal with the request's number. Main thread only.
class RenderManager : public QObject, public RequestClient
{
    Q_OBJECT
public:
    RenderManager(MediaItemsModel* model, RenderJobServer* server, QObject* parent = nullptr);
    ~RenderManager() override;

    // The id of the request; views pass -1 for a fresh one.
    int requestRender(const MediaItem& item, const MediaCacheJobEntry& job, const DisplayParams& displayParams,
                      int id = -1);
    void cancelRender(int id);
    DisplayParams displayParams(const MediaItem& item) const;
    // The pending request of id, or null.
    const PendingRender* pendingRender(int id) const;
    bool isBusy() const { return !pending_.empty(); }

    void deliver(const QVariant& result, const QVariant& tag) override;

signals:
    void renderSucceeded(int renderId, QVariant result);
    void renderFailed(int renderId);
    void busyChanged(bool busy);

public slots:
    void setPaused(bool paused);
    void onItemInvalidated(QUuid itemID);

protected slots:
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles = QVector<int>());

private:
    void drop(int id);
    void resubmit(const QList<int>& ids);
    static bool isActive(const PendingRender& p) { return !p.paused && !p.waiting; }

    MediaItemsModel* model_;
    RenderJobServer* server_;
    int nextId_ = 0;
    std::map<int, std::unique_ptr<PendingRender>> pending_;
    bool paused_ = false;
};
