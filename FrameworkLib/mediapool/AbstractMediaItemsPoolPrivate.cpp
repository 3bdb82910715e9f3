#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"

#include <QMutexLocker>

#include "FrameworkLib/mediapool/MediaItemsWatcher.h"

namespace {
void clearFlag(bool* flag)
{
    if (flag)
        *flag = false;
}
} // namespace

AbstractMediaItemsPoolPrivate::AbstractMediaItemsPoolPrivate()
{
    registerPoolMetaTypes();
}

AbstractMediaItemsPoolPrivate::~AbstractMediaItemsPoolPrivate() = default;

void AbstractMediaItemsPoolPrivate::rememberMediaItem(const MediaItem& item, bool remember)
{
    QMutexLocker lock(&rememberedItemsMutex_);
    if (remember)
        rememberedItems_.insert(item.id(), item.sharedData());
    else
        rememberedItems_.remove(item.id());
}

void AbstractMediaItemsPoolPrivate::rememberMediaItems(const MediaList& items, bool remember)
{
    if (items.isEmpty())
        return;
    QMutexLocker lock(&rememberedItemsMutex_);
    for (const MediaItem& item : items) {
        if (remember)
            rememberedItems_.insert(item.id(), item.sharedData());
        else
            rememberedItems_.remove(item.id());
    }
}

std::shared_ptr<MediaItem::Data> AbstractMediaItemsPoolPrivate::rememberedItem(const QUuid& id) const
{
    QMutexLocker lock(&rememberedItemsMutex_);
    return rememberedItems_.value(id);
}

void AbstractMediaItemsPoolPrivate::pointWatcher(MediaItemsWatcher* watcher, const VirtualPath& path, bool recursive,
                                                 bool more)
{
    if (watcher)
        watcher->watch(this, path, recursive, more);
}

MediaFileList AbstractMediaItemsPoolPrivate::folderMediaFiles(const FolderString&, MediaItemsWatcher*, bool* more)
{
    clearFlag(more);
    return {};
}

FolderStringList AbstractMediaItemsPoolPrivate::folderSubfolders(const FolderString&, MediaItemsWatcher*, bool* more)
{
    clearFlag(more);
    return {};
}

MediaFile AbstractMediaItemsPoolPrivate::mediaFile(const FilePathString&, bool* found)
{
    clearFlag(found);
    return MediaFile();
}

MediaList AbstractMediaItemsPoolPrivate::mediaItemsForFiles(const MediaFileList&, bool* more)
{
    clearFlag(more);
    return {};
}

VirtualMediaItem AbstractMediaItemsPoolPrivate::virtualMediaItem(const MediaItem&, bool* more)
{
    clearFlag(more);
    return VirtualMediaItem();
}

PoolRequest* AbstractMediaItemsPoolPrivate::requestMediaItem(const MediaItem&)
{
    return nullptr;
}

OrderedMediaCollection AbstractMediaItemsPoolPrivate::currentCollection(const VirtualPath&, bool, bool* more)
{
    clearFlag(more);
    return OrderedMediaCollection(CollectionKeySetup());
}

OrderedMediaCollection AbstractMediaItemsPoolPrivate::loadCollection(const VirtualPath&, bool, bool* more, bool,
                                                                     MediaItemsWatcher*)
{
    clearFlag(more);
    return OrderedMediaCollection(CollectionKeySetup());
}

FolderSet AbstractMediaItemsPoolPrivate::virtualPathFolders(const VirtualPath&, bool, bool* more, bool,
                                                            MediaItemsWatcher*)
{
    clearFlag(more);
    return {};
}

PoolMutation AbstractMediaItemsPoolPrivate::addMediaItems(const FolderString&, const MediaFileList&)
{
    return PoolMutation::Refused;
}

PoolMutation AbstractMediaItemsPoolPrivate::delMediaItems(const MediaFile&)
{
    return PoolMutation::Refused;
}

PoolMutation AbstractMediaItemsPoolPrivate::moveMediaItems(const MediaFile&, const MediaFile&)
{
    return PoolMutation::Refused;
}

PoolMutation AbstractMediaItemsPoolPrivate::updateMediaItem(const MediaFile&, const VirtualMediaItem&, bool)
{
    return PoolMutation::Refused;
}

PoolMutation AbstractMediaItemsPoolPrivate::updateSidecarFile(const MediaFile&, const QDateTime&)
{
    return PoolMutation::Refused;
}

MediaList AbstractMediaItemsPoolPrivate::delVirtualCopies(const MediaList&)
{
    return {};
}

bool AbstractMediaItemsPoolPrivate::fillMediaItem(const VirtualMediaItem&)
{
    return false;
}

PoolMutation AbstractMediaItemsPoolPrivate::restoreMediaItem(const VirtualMediaItem&, bool)
{
    return PoolMutation::Refused;
}

PoolRequest* AbstractMediaItemsPoolPrivate::deleteVirtualPath(const VirtualPath&)
{
    return nullptr;
}

PoolRequest* AbstractMediaItemsPoolPrivate::moveVirtualPath(const VirtualPath&, const VirtualPath&)
{
    return nullptr;
}

PoolRequest* AbstractMediaItemsPoolPrivate::copyVirtualPath(const VirtualPath&, const VirtualPath&, bool)
{
    return nullptr;
}

PoolRequest* AbstractMediaItemsPoolPrivate::fileVirtualPaths(const QHash<VirtualPath, QSet<QUuid>>&)
{
    return nullptr;
}

bool AbstractMediaItemsPoolPrivate::hasPendingChanges()
{
    return false;
}

void AbstractMediaItemsPoolPrivate::flush() {}
