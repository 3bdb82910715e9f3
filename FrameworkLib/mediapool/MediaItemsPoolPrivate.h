#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>

#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/FolderKeyOrderedPool.h"
#include "FrameworkLib/mediapool/MediaFilesPool.h"
#include "FrameworkLib/mediapool/PoolNeighbours.h"
#include "FrameworkLib/mediapool/PoolRequest.h"
#include "FrameworkLib/mediapool/VirtualPathKeyOrderedPool.h"

class AbstractDBThreadController;
class DBIdProvider;
class MediaItemsUpdaterPrivate;
class VirtualPathsUpdaterPrivate;

// The lock order of the catalogue-backed pool, checked per thread in debug builds. The
// pool's own locks are never nested with each other; the items lock alone may hold the
// media files table's lock. Enter returns false when the lock may not be taken now.
class PoolLockOrder
{
public:
    enum Lock
    {
        Requests = 0,
        Items = 1,
        VirtualPaths = 2,
        Search = 3,
        Pending = 4,
        Flush = 5,
        MediaFiles = 6,
    };
    static bool enter(Lock lock);
    static void leave(Lock lock);
    // Whether this thread holds any lock of the pool.
    static bool holdsAny();
};

// The pool's debounce of item edits: hand-over comes kQuietMs after the last change, but
// never later than kMaxDelayMs after the first change still waiting, so that a steady
// stream of edits still reaches the catalogue.
class PendingUpdatesSchedule
{
public:
    static constexpr qint64 kQuietMs = 1500;
    static constexpr qint64 kMaxDelayMs = 2000;

    // A change at now; returns the time of the hand-over.
    qint64 changed(qint64 now);
    void handedOver() { waiting_ = false; }
    bool isWaiting() const { return waiting_; }
    qint64 deadline() const { return deadline_; }

private:
    bool waiting_ = false;
    qint64 first_ = 0;
    qint64 deadline_ = 0;
};

// The pool backed by the catalogue. It lives in its own thread together with its loader,
// write buffer and uncommitted-changes view (all reached through the interfaces of
// PoolNeighbours.h): reads answer from memory and queue loads for the rest, loader results
// are stored and announced here, pool requests run one at a time, one search is kept
// current, and every item edit reaches the write buffer within a bounded delay.
//
// Locks: itemsLock guards folderPool, virtualPathsMutex virtualPathPool, searchMutex the
// search, pendingLock pendingUpdates, requestsMutex requestQueue. None of them is recursive
// and none is held together with another, except that the items lock may hold the media
// files table's lock and any of them may hold the loader's or the buffer's own mutex.
class MediaItemsPoolPrivate : public AbstractMediaItemsPoolPrivate, public PoolLoaderListener
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    struct Neighbours
    {
        AbstractPoolLoader* loader = nullptr;
        AbstractPoolWriteBuffer* buffer = nullptr;
        AbstractPoolUncommittedCache* cache = nullptr;
        AbstractVirtualPathsUpdater* virtualPathsUpdater = nullptr;
        AbstractVirtualPathRegistry* registry = nullptr;
        Clock clock; // a monotonic clock when empty
        DBIdProvider* idProvider = nullptr; // registers new virtual copies; none in some tests
    };

    static constexpr int kQuitDeadlineMs = 10000;
    static constexpr int kFlushSliceMs = 100;
    static constexpr int kFlushDeadlineMs = 30000;

    // The neighbours are not owned and must outlive the pool. With a thread, the pool moves
    // to it and starts it (a thread not yet running gets the pool as its quit gate when it
    // is a database thread); without one the pool stays in the constructing thread.
    MediaItemsPoolPrivate(const std::shared_ptr<QThread>& thread, const Neighbours& neighbours);
    ~MediaItemsPoolPrivate() override;

    // Reads.
    void dumpFolderPool() override;
    MediaList folderMediaItems(const FolderString& folder, bool recursive, bool urgent, MediaItemsWatcher* watcher,
                               bool* more) override;
    MediaFileList folderMediaFiles(const FolderString& folder, MediaItemsWatcher* watcher, bool* more) override;
    FolderStringList folderSubfolders(const FolderString& folder, MediaItemsWatcher* watcher, bool* more) override;
    MediaFile mediaFile(const FilePathString& filePath, bool* found) override;
    MediaList mediaItemsForFiles(const MediaFileList& files, bool* more) override;
    VirtualMediaItem virtualMediaItem(const MediaItem& item, bool* more) override;
    PoolRequest* requestMediaItem(const MediaItem& item) override;
    // Keyword and collection changes: queued requests that load the path's items, rewrite
    // them through the virtual-paths updater and move them between the index's keys.
    PoolRequest* deleteVirtualPath(const VirtualPath& path) override;
    PoolRequest* moveVirtualPath(const VirtualPath& from, const VirtualPath& to) override;
    PoolRequest* copyVirtualPath(const VirtualPath& from, const VirtualPath& to, bool recursive) override;
    // Adds each path to the edits given for it that the pool holds, through the updater
    // (so the catalogue is written as for any edit of the items' paths), and puts the items
    // in the path's key. Edits the pool no longer holds are logged and left out.
    PoolRequest* fileVirtualPaths(const QHash<VirtualPath, QSet<QUuid>>& edits) override;
    // Any thread: appends a pool request to the queue that runs one request at a time.
    void enqueueRequest(const PoolRequestPrivate& request);
    OrderedMediaCollection currentCollection(const VirtualPath& path, bool recursive, bool* more) override;
    OrderedMediaCollection loadCollection(const VirtualPath& path, bool recursive, bool* more, bool urgent,
                                          MediaItemsWatcher* watcher) override;
    FolderSet virtualPathFolders(const VirtualPath& path, bool recursive, bool* more, bool urgent,
                                 MediaItemsWatcher* watcher) override;
    QSet<QUuid> searchMediaItems(const SearchCriteria& criteria, const VirtualPath& path, bool recursive, bool urgent,
                                 MediaItemsWatcher* watcher, bool* searching) override;
    bool loadFolder(const FolderString& folder, bool recursive, bool urgent, MediaItemsWatcher* watcher) override;

    // Mutations (MediaItemsPoolMutations.cpp), any thread. The reconciler's reports change
    // the file side of the folder pool and the media files table at once and hand the rest
    // to the updater through the prepare signals; the item models' virtual-copy operations
    // finish their work here. Each answers whether it took the change and, if not, why.
    PoolMutation addMediaItems(const FolderString& folder, const MediaFileList& files) override;
    PoolMutation delMediaItems(const MediaFile& file) override;
    PoolMutation moveMediaItems(const MediaFile& from, const MediaFile& to) override;
    PoolMutation updateMediaItem(const MediaFile& dst, const VirtualMediaItem& src, bool mediaFileChanged) override;
    PoolMutation updateSidecarFile(const MediaFile& file, const QDateTime& timestamp) override;
    PoolMutation delFolder(const FolderString& folder, const FolderStringList& excluded, bool purge) override;
    PoolMutation moveFolder(const FolderString& from, const FolderString& to) override;
    PoolMutation addMediaItem(const MediaItem& item) override;
    MediaList delVirtualCopies(const MediaList& items) override;
    PoolMutation updateMediaItemProperty(const MediaItem& item, MediaItemPropertyID property) override;
    bool fillMediaItem(const VirtualMediaItem& vmi) override;
    PoolMutation copyMediaItem(const MediaFile& from, const MediaItem& to, bool copyEdits) override;
    PoolMutation restoreMediaItem(const VirtualMediaItem& vmi, bool update) override;
    // Gives a folder below a deep-loaded folder a key of its own (DeepLoaded). Takes the
    // items lock itself; callers check the folder again under their own hold.
    void ensureFolderKey(const FolderString& folder);

    MediaFileList mediaFilesByHash(const QUuid& hash, bool* more) override;
    // True until the catalogue's counts are in, so that callers ask the catalogue rather
    // than catalogue a known file anew.
    bool containsHash(const QUuid& hash) override;
    bool containsMediaFile(const MediaFile& file) override;
    void checkPoolConsistency(const FolderString& folder) override;
    void checkPoolVsFS(const FolderString& folder) override;
    void checkPoolVsFSVsDB(const FolderString& folder) override;
    bool isRunning() override;
    // Pending, buffered, running and accepted-but-unapplied changes.
    bool hasPendingChanges() override;
    // Writes what was accepted before the call; see flushAndWait.
    void flush() override;
    // On the pool thread runs the flush directly; elsewhere waits in short slices, giving up
    // when the thread stops or the deadline passes. True once nothing accepted before the
    // call waits any more.
    bool flushAndWait(int deadlineMs = kFlushDeadlineMs);

    // The database thread's quit gate: true only when nothing is left to write or finish.
    // Past the quit deadline the requests still waiting are failed and logged.
    bool readyToQuit();

    // Loader results (PoolLoaderListener), in the pool thread inside the loader's call.
    void aboutToProcessRequest(MediaItemsRequest& request) override;
    void requestAbandoned(const MediaItemsRequestPtr& request) override;
    void requestProcessed(const MediaItemsRequestPtr& request, bool success) override;
    void virtualPathLoaded(const MediaItemsRequestPtr& request, const VirtualPath& path, bool recursive,
                           const MediaList& items) override;
    void virtualPathLoadFinished(const MediaItemsRequestPtr& request, const VirtualPath& path, bool recursive,
                                 bool success) override;
    void onHashesLoadFinished(const MediaItemsRequestPtr& request, const QHash<uint, int>& hashes, bool success);
    void onVirtualPathsLoadFinished(const MediaItemsRequestPtr& request, const QSet<VirtualPath>& paths, bool success);
    void onMediaFoldersLoadFinished(const MediaItemsRequestPtr& request, const FolderStringList& subfolders,
                                    bool success);
    void onMediaFilesLoadFinished(const MediaItemsRequestPtr& request, const MediaFileList& files,
                                  const FolderSet& folders, bool success);
    void onSearchMediaItemsFinished(const MediaItemsRequestPtr& request, const QSet<QUuid>& ids, bool success);
    bool onAboutToLoadVirtualPath(const VirtualPath& path);

    // Uncommitted-changes notices.
    void onFilteredIns(const UniPath& path, const MediaList& items, const QVariant& data);
    void onFilteredOuts(const UniPath& path, const MediaList& items, const QVariant& data);

    // Item edits collected by the updater from other handlers: kept as detached copies.
    void updateChangedMediaItemsCallback(const MediaList& items);
    // Keyword and collection bookkeeping, in the notifying thread: the items' paths are
    // registered and the items enter (or leave, into the trash) the keys of those paths,
    // under the registered spelling.
    void updateVPSForAddedCallback(const MediaList& items);
    void updateVPSForDeletedCallback(const MediaList& items);
    void updateVPSForChangedCallback(const QList<QPair<MediaItem, MediaItem>>& changes);
    // Hands a change set to the buffer; a kind-5 set first hands over older pending copies
    // of the same items.
    void queueChanges(int type, const MediaList& items);
    // Write-buffer notices.
    void onDBOpStarted(int type, const MediaList& items, const void* op);
    void onDBOpDone(const void* op);
    // Mutations accepted but not yet applied by the updater.
    void noteChangeAccepted() { ++unapplied_; }
    void noteChangeApplied() { --unapplied_; }

    // The updater, in the thread that created the pool; released with deferred deletion.
    MediaItemsUpdaterPrivate* updater() const { return updater_; }
    VirtualPathsUpdaterPrivate* virtualPathsUpdater() const { return vpUpdater_; }
    // The items the pool holds for a keyword or collection path (and its subtree).
    MediaList virtualPathItems(const VirtualPath& path, bool recursive) const;

    // Loader priority of a pool request priority.
    static int requestPriority(int poolPriority);

    // For tests and diagnostics.
    int pendingUpdateCount() const;
    qint64 pendingDeadline() const;
    int queuedRequestCount() const;

    // What the step callbacks of a file or folder change took out of the folder pool, kept
    // from the about-to step to the starter. Touched only in the updater's thread.
    struct FileChangeRecord
    {
        int kind = 0; // 1 file move, 2 folder move, 3 file delete, 4 folder delete
        MediaList items;
        ItemTrash trash;
        int trashCount = 0;
        MediaList displaced;
        bool failed = false; // the items could not be filed back: no catalogue write
    };
    int fileChangeDepth() const { return fileChangeStack_.size(); }

public slots:
    // Change callbacks, in the updater's thread (MediaItemsPoolCallbacks.cpp). Each checks
    // first, changes the folder pool under the items lock and releases it before it calls
    // the updater, announces items or hands change sets to the buffer.
    void addMediaItemsCallback(const MediaList& mis);
    void delMediaItemsCallback(const MediaFileList& mfs);
    void purgeMediaItemsCallback(const MediaFileList& mfs);
    void moveMediaItemsCallback(const MediaFileList& fromMfs, const MediaFileList& toMfs);
    void restoreMediaItemCallback(const VirtualMediaItem& vmi, bool update);
    void copyMediaItemCallback(MediaFile& dst, const MediaFile& src);
    void updateMediaItemCallback(MediaFile& dst, const VirtualMediaItem& src, bool updateMediaFile);
    void updateSidecarFileCallback(MediaFile& dst, const QDateTime& timestamp);
    void updateMediaItemPropertyCallback(MediaItem& src, MediaItemPropertyID property);
    void fillMediaItemCallback(const VirtualMediaItem& src);
    void delFolderCallback(const FolderString& folder, const FolderStringList& excluded, int deletedCount, bool hard);
    void moveFolderCallback(const FolderString& from, const FolderString& to, int movedCount);
    void prepareFileDeleteCallback(const FilePathString& filePath, MediaList& mis);
    void prepareFolderDeleteCallback(const FolderString& path, const FolderStringList& excluded, bool hard,
                                     bool& empty);
    void prepareMediaItemsFilePathCallback(const FilePathString& from, const FilePathString& to, MediaList& mis);
    void prepareMediaItemsPathCallback(const FolderString& from, const FolderString& to, MediaList& mis);
    void fileAboutToBeDeletedCallback(const FilePathString& filePath);
    void folderAboutToBeDeletedCallback(const FolderString& path, const FolderStringList& excluded, bool hard,
                                        MediaList& mis);
    void mediaItemsFilePathAboutToChangeCallback(const FilePathString& from, const FilePathString& to);
    void mediaItemsPathAboutToChangeCallback(const FolderString& from, const FolderString& to);
    void fileDeletedCallback(const FilePathString& filePath);
    void folderDeletedCallback(const FolderString& path, bool hard);
    void mediaItemsFilePathChangedCallback(const FilePathString& filePath);
    void mediaItemsPathChangedCallback(const FolderString& path);
    // A keyword or collection request back from the updater that ran it: done when its
    // callback took it, failed when the callback refused it; then the next request runs.
    void processRequestCallback(PoolRequestPrivate& request);
    // Keyword and collection deletes, moves and copies on loaded paths; false when refused.
    bool delVirtualPathCallback(const PoolRequestPrivate& request);
    bool moveVirtualPathCallback(const PoolRequestPrivate& request);
    bool copyVirtualPathCallback(const PoolRequestPrivate& request);
    bool fileVirtualPathsCallback(const PoolRequestPrivate& request);

public slots:
    void processNextRequest();
    void processPendingUpdates();
    // Hands the pending items over when their time has come, else re-arms the timer.
    void processPendingUpdatesTimeout();
    void flushChanges();
    void cleanup();

signals:
    void watchDynamicVirtualPath(VirtualPath vp);

    // Queued to the updater, which builds or changes the items and comes back through its
    // do signals. Emitted with the items lock held: a queued call cannot re-enter the pool.
    void prepareAddMediaItems(MediaFileList mfs);
    void prepareDelMediaItems(MediaFileList mfs);
    void preparePurgeMediaItems(MediaFileList mfs);
    void prepareMoveMediaItems(MediaFileList fromMfs, MediaFileList toMfs);
    void prepareUpdateMediaItem(MediaFile dst, VirtualMediaItem src, bool mediaFileChanged);
    void prepareUpdateSidecarFile(MediaFile mf, QDateTime timestamp);
    void prepareDelFolder(FolderString folder, FolderStringList excluded, int deletedCount, bool purge);
    void prepareMoveFolder(FolderString from, FolderString to, int movedCount);
    void prepareUpdateMediaItemProperty(MediaItem mi, int propertyId);
    void prepareFillMediaItem(VirtualMediaItem vmi);
    void prepareCopyMediaItem(MediaFile dst, MediaFile src);
    void prepareRestoreMediaItem(VirtualMediaItem vmi, bool update);

private:
    struct InFlight
    {
        int type = 0;
        MediaList items;
    };

    qint64 now() const;
    bool folderLoaded(const FolderString& folder, bool recursive) const; // caller holds itemsLock
    bool isVirtualPathLoaded(const VirtualPath& path, bool recursive) const; // caller holds virtualPathsMutex
    bool isPathLoaded(const VirtualPath& path);
    void queueLoad(int kind, const VirtualPath& path, bool recursive, int priority, const QUuid& poolRequest = {});
    void processNow(int kind, const VirtualPath& path, bool recursive);
    void takeFolderPoolError(); // caller holds itemsLock
    // Mutation helpers. folderReady: a key that is Loaded or DeepLoaded (caller holds
    // itemsLock). refuse logs why a change was not taken (a conflict through the
    // application log, the rest to the dump category, with the folder pool when dump is
    // set, which needs itemsLock held) and returns the reason. accept counts a change handed
    // to the updater and not applied yet.
    void connectUpdater();
    // The do signals of both updaters to the change callbacks, all direct.
    void connectUpdaterSignals();
    // Callback helpers: the dump with the items lock taken for reading (the caller holds no
    // pool lock), an announcement and a change set, both with no pool lock held.
    void callbackDump(const QString& what) const;
    void announce(const MediaList& items, int kind);
    void writeChanges(int type, const MediaList& items);
    void pushRecord(int kind) { fileChangeStack_.append(FileChangeRecord{kind, {}, {}, 0, {}, false}); }
    FileChangeRecord popRecord() { return fileChangeStack_.takeLast(); }
    bool isQuitting() const;
    bool folderReady(const FolderString& folder) const;
    PoolMutation refuse(PoolMutation reason, const QString& what, bool dump) const;
    void dumpNote(const QString& line, bool dump) const;
    void takeErrorAndDump(); // caller holds itemsLock
    void accept() { noteChangeAccepted(); }
    void processRequest(PoolRequestPrivate request);
    bool loadRequest(PoolRequestPrivate request);
    bool executeRequest(PoolRequestPrivate request);
    PoolRequest* startVirtualPathRequest(int kind, const QList<VirtualPath>& paths, bool recursive);
    void completePoolRequest(const MediaItemsRequestPtr& request, bool success);
    void handOverPending(); // caller holds pendingLock for writing
    void flushPendingUpdates(const MediaList& items);
    void armPendingTimer();
    MediaList poolItemsForIds(const MediaList& items) const;
    // The held items of the edit ids: the id provider's registry first, then the folder
    // and path keys; ids found nowhere are left out.
    QHash<QUuid, MediaItem> itemsForEditIds(const QSet<QUuid>& ids) const;
    void announceByFolder(const UniPath& path, const MediaList& items, const QVariant& data, bool in);
    bool onPoolThread() const;

    const Neighbours n_;
    const std::weak_ptr<QThread> dbThread_;
    std::unique_ptr<AbstractDBThreadController> gate_; // the quit gate of a database thread

    MediaItemsUpdaterPrivate* updater_ = nullptr; // no parent: stays in the creating thread
    VirtualPathsUpdaterPrivate* vpUpdater_ = nullptr; // likewise
    AbstractVirtualPathRegistry* const registry_; // the neighbour's, else the process registry
    mutable QReadWriteLock itemsLock_;
    FolderKeyOrderedPool folderPool_;
    MediaFilesPoolPrivate mediaFilesPool_;
    mutable QMutex virtualPathsMutex_;
    VirtualPathKeyOrderedPool virtualPathPool_;

    QTimer* pendingUpdatesTimer_ = nullptr;
    mutable QReadWriteLock pendingLock_;
    QHash<QUuid, MediaItem> pendingUpdates_;
    PendingUpdatesSchedule schedule_; // under pendingLock
    QHash<const void*, InFlight> dbOpsInFlight_; // pool thread only
    std::atomic<int> inFlight_{0};
    std::atomic<bool> pendingInvokeQueued_{false}; // one queued processPendingUpdates per burst
    std::atomic<int> unapplied_{0};
    std::atomic<bool> hashLoadQueued_{false};

    QVector<FileChangeRecord> fileChangeStack_; // updater's thread only

    mutable QMutex requestsMutex_;
    QList<PoolRequestPrivate> requestQueue_;
    QHash<QUuid, PoolRequestPrivate> pendingRequests_; // pool thread only
    qint64 quitAskedAt_ = -1; // pool thread only
    std::atomic<bool> quitDeadlinePassed_{false};

    mutable QMutex searchMutex_;
    MediaItemsRequestPtr searchRequest_;
    QUuid searchId_;
    QSet<QUuid> searchResults_;

    QMutex flushMutex_;
    QWaitCondition flushDone_;
    quint64 flushRequested_ = 0; // under flushMutex
    quint64 flushCompleted_ = 0; // under flushMutex
};
