#pragma once

#include <QDateTime>
#include <QObject>

#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediapool/PoolRequest.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/util/FilePathString.h"

// Carries the pool's changes into one thread, one at a time: the pool's prepare signals
// reach the slots below queued, and each slot emits the matching do signal, which is
// connected directly to the pool's callback. Also the item handler (id 1) through which
// the pool hears edits made by every other handler and announces its own changes; a
// notification it sent itself is never written back.
class MediaItemsUpdaterPrivate : public QObject, public MediaItemHandler<MediaItemHandlerMode::All>
{
    Q_OBJECT
public:
    static constexpr int kHandlerId = 1;

    explicit MediaItemsUpdaterPrivate(QObject* parent = nullptr);
    ~MediaItemsUpdaterPrivate() override;

    // Handler notifications: a change by another handler goes to the pool to be written.
    // They run in the notifying thread.
    void itemChanged(int sender, const MediaItem& item) override;
    void itemParamsChanged(int sender, const MediaItem& item) override;
    void itemsParamsChanged(int sender, const QList<MediaItem>& items) override;
    void itemsChanged(int sender, const QList<MediaItem>& items) override;

    // Change routines (MediaItemsUpdaterRoutines.cpp), run in this object's thread from
    // inside a pool callback. Deletions and path changes run as a fixed sequence of do
    // signals whose directly connected callbacks collect, detach and re-file the items;
    // item changes go through this handler so that every other handler hears of them.
    // Announcements use lists of their own, never the handler's shared scratch list:
    // virtual copies are announced from other threads at the same time.
    void deleteFile(const FilePathString& filePath);
    void deleteFolder(const FolderString& path, const FolderStringList& excluded, bool hard);
    void changeMediaItemsFilePath(const FilePathString& from, const FilePathString& to);
    void changeMediaItemsFolder(const FolderString& from, const FolderString& to);
    // A change of letter case alone is a rename too (two files on Linux): it is announced.
    void replaceMediaFile(const MediaItem& item, const MediaFile& file);
    void replaceItemsMediaFile(const MediaList& items, const MediaFile& file);
    void updateItemFromItem(const MediaItem& dst, const MediaItem& src, bool replaceFile);
    // The lists are of equal length; extra entries of the longer one are ignored.
    void updateItemsFromItems(const MediaList& dst, const MediaList& src, bool replaceFile);
    // src is an image item made by the pool.
    void copyItemProperties(const MediaItem& dst, const MediaItem& src);
    void setItemsSidecarTime(const MediaList& items, const QDateTime& timestamp);
    void copyItemProperty(const MediaItem& dst, const MediaItem& src, MediaItemPropertyID property);

    // The kinds of the pool's added-or-removed announcements.
    static constexpr int kItemsRemoved = 1;

signals:
    // After each mutation's do signal returned: the pool's callbacks have applied it.
    void changeApplied();

    void doAddMediaItems(MediaList mis);
    void doDelMediaItems(MediaFileList mfs);
    void doPurgeMediaItems(MediaFileList mfs);
    void doMoveMediaItems(MediaFileList fromMfs, MediaFileList toMfs);
    void doRestoreMediaItem(VirtualMediaItem vmi, bool update);
    void doUpdateMediaItem(MediaFile& dst, VirtualMediaItem src, bool mediaFileChanged);
    void doCopyMediaItem(MediaFile& dst, MediaFile src);
    void doUpdateSidecarFile(MediaFile& mf, QDateTime timestamp);
    void doDelFolder(FolderString folder, FolderStringList excluded, int deletedCount, bool hard);
    void doMoveFolder(FolderString from, FolderString to, int movedCount);
    void doUpdateMediaItemProperty(MediaItem& mi, MediaItemPropertyID property);
    void doUpdateChangedMediaItems(MediaList mis);
    void doFillMediaItem(VirtualMediaItem vmi);
    void doProcessRequest(PoolRequestPrivate& request);
    void doPrepareDeleteFile(FilePathString filePath, MediaList& mis);
    void doPrepareDeleteFolder(FolderString path, FolderStringList excluded, bool hard, bool& empty);
    void doPrepareMediaItemsFilePath(FilePathString from, FilePathString to, MediaList& mis);
    void doPrepareMediaItemsPath(FolderString from, FolderString to, MediaList& mis);
    void doFolderAboutToBeDeleted(FolderString path, FolderStringList excluded, bool hard, MediaList& mis);
    void doFileAboutToBeDeleted(FilePathString filePath);
    void doMediaItemsFilePathAboutToChange(FilePathString from, FilePathString to);
    void doMediaItemsPathAboutToChange(FolderString from, FolderString to);
    void doFolderDeleted(FolderString path, bool hard);
    void doFileDeleted(FilePathString filePath);
    void doMediaItemsFilePathChanged(FilePathString filePath);
    void doMediaItemsPathChanged(FolderString path);

public slots:
    // Builds one new image item, with a new id, per media file.
    void prepareAddMediaItems(MediaFileList mfs);
    void prepareDelMediaItems(MediaFileList mfs);
    void preparePurgeMediaItems(MediaFileList mfs);
    void prepareMoveMediaItems(MediaFileList fromMfs, MediaFileList toMfs);
    void prepareRestoreMediaItem(VirtualMediaItem vmi, bool update);
    // Each slot passes its own copies: what a callback writes into them stays here.
    void prepareUpdateMediaItem(MediaFile dst, VirtualMediaItem src, bool mediaFileChanged);
    void prepareCopyMediaItem(MediaFile dst, MediaFile src);
    void prepareUpdateSidecarFile(MediaFile mf, QDateTime timestamp);
    void prepareDelFolder(FolderString folder, FolderStringList excluded, int deletedCount, bool purge);
    void prepareMoveFolder(FolderString from, FolderString to, int movedCount);
    void prepareUpdateMediaItemProperty(MediaItem mi, int propertyId);
    void prepareFillMediaItem(VirtualMediaItem mi);
    void prepareProcessRequest(PoolRequestPrivate request);
};
