#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediapool/OrderedMediaCollection.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

class AbstractMediaItemsPoolPrivate;
class LoadedItemsHandler;
class MediaItemsWatcher;
class PoolRequest;

// A client's door to the in-memory catalogue. Each client (item models, folder view, file
// reconciler, sidecar writer, the shell) makes its own in its own thread; all share the
// process's one implementation. The front end makes the watchers that bring late results
// into its thread and re-emits them as its own signals.
//
// It binds to the implementation at its first operation, so a front end made before the
// catalogue opens does not choose the pool for the run.
class MediaItemsPool : public QObject
{
    Q_OBJECT
public:
    // Urgent front ends get their loads ahead of the others.
    MediaItemsPool(const QString& name, bool urgent, QObject* parent = nullptr);
    ~MediaItemsPool() override;

    // The shared front end "Instance_Pool", made on first use, destroyed at exit.
    static MediaItemsPool* instance();

    const QString& name() const { return name_; }
    bool isUrgent() const { return urgent_; }
    // The shared implementation, for the operations clients call without a watcher
    // (mutations, lookups, debug checks); binds on first use. Runs in the caller's thread.
    std::shared_ptr<AbstractMediaItemsPoolPrivate> implementation();

    MediaList loadAllMediaItems();
    MediaList mediaItems(const FolderString& folder, bool recursive, bool* more);
    MediaList loadMediaItems(const FolderString& folder, bool recursive, bool* more);
    MediaFileList mediaFiles(const FolderString& folder, bool* more);
    FolderStringList mediaFolders(const FolderString& folder, bool* more);
    bool loadFolder(const FolderString& folder, bool recursive);
    QSet<QUuid> searchMediaItems(const SearchCriteria& criteria, const VirtualPath& path, bool recursive,
                                 bool* searching);
    // The collection keyed and filtered for a folder, keyword, collection or query path with
    // the items memory holds; an empty path is answered here with an empty collection.
    OrderedMediaCollection currentCollection(const VirtualPath& path, bool recursive, bool* more);
    // The same, and the items still to load arrive through the items watcher.
    OrderedMediaCollection loadCollection(const VirtualPath& path, bool recursive, bool* more);
    FolderSet virtualPathFolders(const VirtualPath& path, bool recursive, bool* more);
    // Deletes the previous handler; the pool becomes the new one's parent.
    void setLoadedItemsHandler(LoadedItemsHandler* handler);
    // The caller owns the result (see PoolRequest); null when the pool has no such requests.
    PoolRequest* requestMediaItem(const MediaItem& item);

    // The persistent watchers, for inspection; null until made.
    MediaItemsWatcher* itemsWatcher() const;
    MediaItemsWatcher* searchWatcher() const;
    MediaItemsWatcher* foldersWatcher() const;

signals:
    void mediaItemAdded(MediaItem mi);
    void mediaItemsFound(UniPath path, QSet<QUuid> mis);
    void mediaItemsFilteredIn(UniPath path, FolderString folder, MediaList mis, QVariant data);
    void mediaItemsFilteredOut(UniPath path, FolderString folder, MediaList mis, QVariant data);
    void moreMediaItems(VirtualPath vp, MediaList mis, bool more);
    void mediaItemsAvailable(MediaList mis, bool more);
    void mediaFilesLoadFinished(QUuid hash, MediaFileList mfl);
    void mediaFilesLoadFailed(QUuid hash);
    void mediaFoldersRetrieved(FolderString folder, FolderStringList folders);
    void virtualPathFoldersLoaded(VirtualPath vp);

private slots:
    void onVirtualPathLoaded(VirtualPath vp, bool recursive, MediaList mis, bool more);
    void onAnyVirtualPathLoaded(VirtualPath vp, bool recursive, MediaList mis);
    void onVirtualPathFoldersLoaded(VirtualPath vp, bool recursive, MediaList mis, bool more);

private:
    // Disconnects and releases a persistent watcher, then makes its successor.
    void releaseWatcher(QPointer<MediaItemsWatcher>& member);
    MediaItemsWatcher* replaceWatcher(QPointer<MediaItemsWatcher>& member, int mode);
    MediaItemsWatcher* makeItemsWatcher();
    // A one-off watcher of a folder load whose result comes back through onVirtualPathLoaded.
    MediaItemsWatcher* makePathLoadWatcher();

    const QString name_;
    std::shared_ptr<AbstractMediaItemsPoolPrivate> d_; // bound at the first operation
    const bool urgent_;
    QPointer<MediaItemsWatcher> itemsWatcher_;
    QPointer<MediaItemsWatcher> searchWatcher_;
    QPointer<MediaItemsWatcher> foldersWatcher_;
    QPointer<LoadedItemsHandler> loadedItemsHandler_;
};

// Base of the objects that own a front end of their own named "Default".
class MediaItemsPoolClient
{
public:
    virtual ~MediaItemsPoolClient();
    // Made on first use (binding only at its first operation), deleted with the client.
    MediaItemsPool* pool();

private:
    std::unique_ptr<MediaItemsPool> pool_;
};
