#pragma once

#include <memory>

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediapool/OrderedMediaCollection.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

class MediaItemsWatcher;
class PoolRequest;

// The in-memory catalogue behind every MediaItemsPool front end: one object per process,
// either backed by the catalogue (living in the pool's database thread) or the lightweight
// list used without one. Every operation may be called from any thread; the implementation
// takes its own locks. Read operations never wait for the catalogue: they answer from memory
// and set more when a load was queued whose results the given watcher delivers later.
class AbstractMediaItemsPoolPrivate : public QObject
{
    Q_OBJECT
public:
    AbstractMediaItemsPoolPrivate();
    ~AbstractMediaItemsPoolPrivate() override;

    // Items handed over by the lightweight item models: remember true keeps the item's
    // data under its id (replacing an earlier one), false forgets the id.
    void rememberMediaItem(const MediaItem& item, bool remember);
    void rememberMediaItems(const MediaList& items, bool remember);
    // The remembered data for an id; null when there is none.
    std::shared_ptr<MediaItem::Data> rememberedItem(const QUuid& id) const;

    virtual void dumpFolderPool() = 0;
    virtual MediaList folderMediaItems(const FolderString& folder, bool recursive, bool urgent,
                                       MediaItemsWatcher* watcher, bool* more)
        = 0;
    virtual MediaFileList folderMediaFiles(const FolderString& folder, MediaItemsWatcher* watcher, bool* more);
    virtual FolderStringList folderSubfolders(const FolderString& folder, MediaItemsWatcher* watcher, bool* more);
    virtual MediaFile mediaFile(const FilePathString& filePath, bool* found);
    virtual MediaList mediaItemsForFiles(const MediaFileList& files, bool* more);
    virtual VirtualMediaItem virtualMediaItem(const MediaItem& item, bool* more);
    // The caller owns the returned handle (see PoolRequest); null when not supported.
    virtual PoolRequest* requestMediaItem(const MediaItem& item);
    virtual OrderedMediaCollection currentCollection(const VirtualPath& path, bool recursive, bool* more);
    virtual OrderedMediaCollection loadCollection(const VirtualPath& path, bool recursive, bool* more, bool urgent,
                                                  MediaItemsWatcher* watcher);
    virtual FolderSet virtualPathFolders(const VirtualPath& path, bool recursive, bool* more, bool urgent,
                                         MediaItemsWatcher* watcher);
    virtual QSet<QUuid> searchMediaItems(const SearchCriteria& criteria, const VirtualPath& path, bool recursive,
                                         bool urgent, MediaItemsWatcher* watcher, bool* searching)
        = 0;
    virtual bool loadFolder(const FolderString& folder, bool recursive, bool urgent, MediaItemsWatcher* watcher) = 0;

    // Mutations: Accepted when the change was taken; any other answer changed nothing and
    // says why (PoolMutation). Here they take nothing.
    virtual PoolMutation addMediaItems(const FolderString& folder, const MediaFileList& files);
    virtual PoolMutation delMediaItems(const MediaFile& file);
    virtual PoolMutation moveMediaItems(const MediaFile& from, const MediaFile& to);
    virtual PoolMutation updateMediaItem(const MediaFile& dst, const VirtualMediaItem& src, bool mediaFileChanged);
    virtual PoolMutation updateSidecarFile(const MediaFile& file, const QDateTime& timestamp);
    virtual PoolMutation delFolder(const FolderString& folder, const FolderStringList& excluded, bool purge) = 0;
    virtual PoolMutation moveFolder(const FolderString& from, const FolderString& to) = 0;
    virtual PoolMutation addMediaItem(const MediaItem& item) = 0;
    virtual MediaList delVirtualCopies(const MediaList& items);
    virtual PoolMutation updateMediaItemProperty(const MediaItem& item, MediaItemPropertyID property) = 0;
    virtual bool fillMediaItem(const VirtualMediaItem& vmi);
    virtual PoolMutation copyMediaItem(const MediaFile& from, const MediaItem& to, bool copyEdits) = 0;
    virtual PoolMutation restoreMediaItem(const VirtualMediaItem& vmi, bool update);

    // The caller owns the returned handles; null when not supported.
    virtual PoolRequest* deleteVirtualPath(const VirtualPath& path);
    virtual PoolRequest* moveVirtualPath(const VirtualPath& from, const VirtualPath& to);
    virtual PoolRequest* copyVirtualPath(const VirtualPath& from, const VirtualPath& to, bool recursive);
    // Gives each path back to its edits (the undo of a delete).
    virtual PoolRequest* fileVirtualPaths(const QHash<VirtualPath, QSet<QUuid>>& edits);

    virtual MediaFileList mediaFilesByHash(const QUuid& hash, bool* more) = 0;
    virtual bool containsHash(const QUuid& hash) = 0;
    virtual bool containsMediaFile(const MediaFile& file) = 0;
    virtual void checkPoolConsistency(const FolderString& folder) = 0;
    virtual void checkPoolVsFS(const FolderString& folder) = 0;
    virtual void checkPoolVsFSVsDB(const FolderString& folder) = 0;
    virtual bool isRunning() = 0;
    virtual bool hasPendingChanges();
    virtual void flush();

signals:
    void mediaItemLoaded(QString folder, QString fileName, MediaItem mi);
    void folderLoadFailed(QString folder, bool recursive);
    void folderLoadFinished(QString folder, bool recursive);
    void mediaFilesLoadFailed(QUuid hash);
    void mediaFilesLoadFinished(QUuid hash, MediaFileList mfl);
    void mediaFoldersRetrieved(FolderString folder, FolderStringList folders);
    void mediaItemsFound(UniPath path, QSet<QUuid> mis);
    void mediaItemsFilteredIn(UniPath path, FolderString folder, MediaList mis, QVariant data);
    void mediaItemsFilteredOut(UniPath path, FolderString folder, MediaList mis, QVariant data);
    void mediaItemAdded(MediaItem mi);
    void virtualPathLoaded(VirtualPath vp, bool recursive, MediaList mis);
    void virtualPathLoadFailed(VirtualPath vp, bool recursive);
    void virtualPathLoadFinished(VirtualPath vp, bool recursive);

protected:
    // Hands a watcher what it needs to deliver later results for a read; null is skipped.
    void pointWatcher(MediaItemsWatcher* watcher, const VirtualPath& path, bool recursive, bool more);

private:
    mutable QMutex rememberedItemsMutex_; // guards rememberedItems_
    QHash<QUuid, std::shared_ptr<MediaItem::Data>> rememberedItems_;
};
