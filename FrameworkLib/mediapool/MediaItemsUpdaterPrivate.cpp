#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"

#include <QUuid>

MediaItemsUpdaterPrivate::MediaItemsUpdaterPrivate(QObject* parent)
    : QObject(parent), MediaItemHandler<MediaItemHandlerMode::All>(kHandlerId)
{}

MediaItemsUpdaterPrivate::~MediaItemsUpdaterPrivate()
{
    // The notifications emit this object's signals: leave the listeners first.
    stopListening();
}

void MediaItemsUpdaterPrivate::itemChanged(int sender, const MediaItem& item)
{
    if (sender != kHandlerId)
        emit doUpdateChangedMediaItems(MediaList{item});
}

void MediaItemsUpdaterPrivate::itemParamsChanged(int sender, const MediaItem& item)
{
    itemChanged(sender, item);
}

void MediaItemsUpdaterPrivate::itemsParamsChanged(int sender, const QList<MediaItem>& items)
{
    itemsChanged(sender, items);
}

void MediaItemsUpdaterPrivate::itemsChanged(int sender, const QList<MediaItem>& items)
{
    if (sender != kHandlerId)
        emit doUpdateChangedMediaItems(items);
}

void MediaItemsUpdaterPrivate::prepareAddMediaItems(MediaFileList mfs)
{
    MediaList items;
    items.reserve(mfs.size());
    for (const MediaFile& mf : qAsConst(mfs))
        items.append(MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), mf)));
    emit doAddMediaItems(items);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareDelMediaItems(MediaFileList mfs)
{
    emit doDelMediaItems(mfs);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::preparePurgeMediaItems(MediaFileList mfs)
{
    emit doPurgeMediaItems(mfs);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareMoveMediaItems(MediaFileList fromMfs, MediaFileList toMfs)
{
    emit doMoveMediaItems(fromMfs, toMfs);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareRestoreMediaItem(VirtualMediaItem vmi, bool update)
{
    emit doRestoreMediaItem(vmi, update);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareUpdateMediaItem(MediaFile dst, VirtualMediaItem src, bool mediaFileChanged)
{
    emit doUpdateMediaItem(dst, src, mediaFileChanged);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareCopyMediaItem(MediaFile dst, MediaFile src)
{
    emit doCopyMediaItem(dst, src);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareUpdateSidecarFile(MediaFile mf, QDateTime timestamp)
{
    emit doUpdateSidecarFile(mf, timestamp);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareDelFolder(FolderString folder, FolderStringList excluded, int deletedCount,
                                                bool purge)
{
    emit doDelFolder(folder, excluded, deletedCount, purge);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareMoveFolder(FolderString from, FolderString to, int movedCount)
{
    emit doMoveFolder(from, to, movedCount);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareUpdateMediaItemProperty(MediaItem mi, int propertyId)
{
    emit doUpdateMediaItemProperty(mi, MediaItemPropertyID(propertyId));
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareFillMediaItem(VirtualMediaItem mi)
{
    emit doFillMediaItem(mi);
    emit changeApplied();
}

void MediaItemsUpdaterPrivate::prepareProcessRequest(PoolRequestPrivate request)
{
    emit doProcessRequest(request);
}
