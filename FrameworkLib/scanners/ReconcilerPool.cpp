#include "FrameworkLib/scanners/ReconcilerPool.h"

ReconcilerPool::~ReconcilerPool() = default;

ReconcilerPool::Mutation ReconcilerPool::fromPool(PoolMutation m)
{
    switch (m) {
    case PoolMutation::Accepted: return Mutation::Accepted;
    case PoolMutation::NotLoaded: return Mutation::NotLoaded;
    default: return Mutation::Refused;
    }
}

MediaFile ReconcilerPool::mediaFile(const FilePathString&, bool* folderNotLoaded)
{
    *folderNotLoaded = true;
    return MediaFile();
}

MediaFileList ReconcilerPool::mediaFilesOfFolder(const FolderString&, bool* folderNotLoaded)
{
    *folderNotLoaded = true;
    return {};
}

bool ReconcilerPool::containsMediaFile(const MediaFile&)
{
    return false;
}

ReconcilerPool::Mutation ReconcilerPool::addMediaItems(const FolderString&, const MediaFileList&)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::delMediaItems(const MediaFile&)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::moveMediaItems(const MediaFile&, const MediaFile&)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::updateSidecarFile(const MediaFile&, const QDateTime&)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::updateMediaItem(const MediaFile&, const MediaItem&, bool)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::updateMediaItemProperty(const MediaItem&, quint32)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::fillMediaItem(const MediaItem&)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::copyMediaItem(const MediaFile&, const MediaItem&, bool)
{
    return Mutation::Refused;
}

ReconcilerPool::Mutation ReconcilerPool::restoreMediaItem(const MediaItem&, bool)
{
    return Mutation::Refused;
}
