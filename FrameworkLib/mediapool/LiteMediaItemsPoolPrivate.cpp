#include "FrameworkLib/mediapool/LiteMediaItemsPoolPrivate.h"

#include <QReadLocker>
#include <QWriteLocker>

MediaList LiteMediaItemsPoolPrivate::folderMediaItems(const FolderString& folder, bool recursive, bool,
                                                      MediaItemsWatcher* watcher, bool* more)
{
    QReadLocker lock(&itemsLock_);
    pointWatcher(watcher, VirtualPath(folder), recursive, false);
    if (more)
        *more = false;
    return items_;
}

QSet<QUuid> LiteMediaItemsPoolPrivate::searchMediaItems(const SearchCriteria&, const VirtualPath&, bool, bool,
                                                        MediaItemsWatcher*, bool* searching)
{
    if (searching)
        *searching = false;
    return {};
}

PoolMutation LiteMediaItemsPoolPrivate::addMediaItem(const MediaItem& item)
{
    QWriteLocker lock(&itemsLock_);
    items_.append(item);
    // Watchers receive this queued, so none of their code runs under the lock.
    emit mediaItemAdded(item);
    return PoolMutation::Accepted;
}

MediaFileList LiteMediaItemsPoolPrivate::mediaFilesByHash(const QUuid&, bool* more)
{
    if (more)
        *more = false;
    return {};
}
