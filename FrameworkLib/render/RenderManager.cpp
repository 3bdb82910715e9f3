#include "FrameworkLib/render/RenderManager.h"

#include <QTimer>

#include "FrameworkLib/models/MediaItemsModel.h"
#include "FrameworkLib/render/RenderJobServer.h"

RenderManager::RenderManager(MediaItemsModel* model, RenderJobServer* server, QObject* parent)
    : QObject(parent), model_(model), server_(server)
{
    registerWithServer(server_);
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br, const QVector<int>& roles) {
                onDataChanged(tl, br, roles);
            });
}

RenderManager::~RenderManager()
{
    std::vector<int> ids;
    for (const auto& entry : pending_)
        ids.push_back(entry.first);
    for (int id : ids)
        cancelRender(id);
}

int RenderManager::requestRender(const MediaItem& item, const MediaCacheJobEntry& job, const DisplayParams& display,
                                 int id)
{
    if (id == -1)
        id = nextId_++;
    const bool waiting = !item.isLoaded();
    if (!waiting && !paused_) {
        DisplayParams copy(display);
        copy.detach();
        if (!server_->addJob(item.detachedCopy(), copy, job, this, QVariant(id), nullptr)) {
            // Emitted from the event loop, after the caller has the id; nothing if we are gone by then.
            QTimer::singleShot(0, this, [this, id] { emit renderFailed(id); });
        }
    }
    const bool wasEmpty = pending_.empty();
    auto p = std::make_unique<PendingRender>();
    p->item = item;
    p->job = job;
    p->displayParams = display;
    p->displayParams.detach();
    p->paused = paused_;
    p->waiting = waiting;
    pending_[id] = std::move(p);
    if (wasEmpty)
        emit busyChanged(true);
    return id;
}

void RenderManager::cancelRender(int id)
{
    const auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    if (isActive(*it->second))
        server_->cancelRequest(this, QVariant(id));
    drop(id);
}

DisplayParams RenderManager::displayParams(const MediaItem& item) const
{
    const QVariant v
        = model_->displayParamsRoleData(model_->displayParamsFor(item), MediaItemsModel::DisplayParamsRole);
    return v.value<DisplayParams>();
}

const PendingRender* RenderManager::pendingRender(int id) const
{
    const auto it = pending_.find(id);
    return it == pending_.end() ? nullptr : it->second.get();
}

void RenderManager::deliver(const QVariant& result, const QVariant& tag)
{
    const int id = tag.toInt();
    if (!pendingRender(id))
        return;
    emit renderSucceeded(id, result);
    drop(id);
}

void RenderManager::drop(int id)
{
    if (pending_.erase(id) && pending_.empty())
        emit busyChanged(false);
}

void RenderManager::resubmit(const QList<int>& ids)
{
    for (int id : ids) {
        const PendingRender* p = pendingRender(id);
        if (!p)
            continue;
        const MediaItem item = p->item;
        const MediaCacheJobEntry job = p->job;
        const DisplayParams display = p->displayParams;
        drop(id);
        if (item.isValid())
            requestRender(item, job, display, id);
        else
            emit renderFailed(id);
    }
}

void RenderManager::setPaused(bool paused)
{
    paused_ = paused;
    if (paused)
        return;
    QList<int> ready;
    for (auto& entry : pending_) {
        PendingRender& p = *entry.second;
        if (!p.paused)
            continue;
        if (p.waiting)
            p.paused = false;
        else
            ready.append(entry.first);
    }
    resubmit(ready);
}

void RenderManager::onItemInvalidated(QUuid itemID)
{
    for (const auto& entry : pending_) {
        if (entry.second->item.id() != itemID)
            continue;
        const int id = entry.first;
        const MediaItem item = entry.second->item;
        const MediaCacheJobEntry job = entry.second->job;
        const DisplayParams display = entry.second->displayParams;
        cancelRender(id);
        requestRender(item, job, display, id);
        return;
    }
}

void RenderManager::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    if (!roles.contains(MediaItemsModel::ItemDataReplacedRole))
        return;
    QList<int> waitingIds;
    for (const auto& entry : pending_) {
        if (entry.second->waiting)
            waitingIds.append(entry.first);
    }
    if (waitingIds.isEmpty())
        return;
    const QModelIndex parent = topLeft.model() ? topLeft.parent() : QModelIndex();
    QList<int> ready;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const MediaItem item = model_->index(row, 0, parent).data(MediaItemsModel::ItemRole).value<MediaItem>();
        if (!item.isLoaded())
            continue;
        for (int id : waitingIds) {
            PendingRender* p = pending_[id].get();
            if (p->item.data() != item.data())
                continue;
            if (p->paused)
                p->waiting = false;
            else
                ready.append(id);
            waitingIds.removeOne(id); // an item shown in two rows is still queued once
            break;
        }
    }
    if (!ready.isEmpty())
        resubmit(ready);
}
