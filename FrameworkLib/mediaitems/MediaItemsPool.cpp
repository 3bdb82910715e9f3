#include "FrameworkLib/mediaitems/MediaItemsPool.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_itemsMutex;
QHash<QString, QList<MediaItem>> g_items; // by pool name; guarded by g_itemsMutex
} // namespace

MediaItemsPool::MediaItemsPool(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

void MediaItemsPool::addMediaItem(const MediaItem& item)
{
    QMutexLocker lock(&g_itemsMutex);
    g_items[name_].append(item);
}

QList<MediaItem> MediaItemsPool::loadAllMediaItems() const
{
    QMutexLocker lock(&g_itemsMutex);
    return g_items.value(name_);
}

MediaItemsPoolClient::~MediaItemsPoolClient()
{
    delete pool_;
}

MediaItemsPool* MediaItemsPoolClient::pool()
{
    if (!pool_)
        pool_ = new MediaItemsPool(QStringLiteral("Default"));
    return pool_;
}
