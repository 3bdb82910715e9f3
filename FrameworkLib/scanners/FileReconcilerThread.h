#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

#include "FrameworkLib/core/Lockable.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/scanners/FileScanRequest.h"
#include "FrameworkLib/scanners/ReconcileRequest.h"
#include "FrameworkLib/scanners/ReconcileRequestPathLocker.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"
#include "FrameworkLib/scanners/ReconcilerScanState.h"
#include "FrameworkLib/scanners/ScannerThread.h"

namespace Kessrow {
class FileSystemWatcher;
}

// Keeps the catalogue in step with the file system. Requests come from any thread; folder scans
// are kept apart (one per folder) from every other request, each request is populated from the
// reconciler's own pool and then reconciled. File operations lock folders against scanning
// through the blocking pair or the lock framework.
//
// Threads: reconcile, the blocking pair, requestCancelAllRequestsForPath and
// setFileSystemWatcher may be called from any thread; everything else runs in the worker thread.
class FileReconcilerThread : public ScannerThread, public Lockable<DualFolderLockData>
{
    Q_OBJECT
public:
    using PoolFactory = std::function<std::unique_ptr<ReconcilerPool>()>;

    // The pool is made by the factory in the worker thread when the thread starts.
    explicit FileReconcilerThread(PoolFactory poolFactory);
    ~FileReconcilerThread() override;

    void reconcile(const ReconcileRequest& request);

    // Lock and release from another thread; false when the reconciler does not run or does not
    // answer within the blocking timeout, as well as when the lock is refused or not held.
    bool lockPathsBlocking(const FolderString& src, const FolderString& dst, bool recursive, bool canScan);
    bool unlockPathsBlocking(const FolderString& src, const FolderString& dst, bool recursive);
    void requestCancelAllRequestsForPath(const FolderString& path);
    void setFileSystemWatcher(const std::shared_ptr<Kessrow::FileSystemWatcher>& watcher);

    // A worker that keeps off locked folders: its slot lockPath (FolderString src, FolderString
    // dst, bool recursive, bool canScanDest) is called in its thread whenever the locks change,
    // and the reconciler waits for it (within the blocking timeout).
    void addLockListener(QObject* listener);

    void setBlockingTimeout(int ms) { blockingTimeoutMs_.store(ms); }
    // How long a request may wait for its parts before it asks for them again.
    void setRepopulateAfter(int ms) { repopulateAfterMs_.store(ms); }

    // Moves the waiting scans of the items the user is looking at to the front, behind the
    // front, or back (any thread; run in the worker thread). Hints other than 0 to 3 do nothing.
    void setHotScanning(const MediaList& items, PrioritizeScanningHint hint);
    // "FileScanner: ...", "MetadataParser: ..." and "Reconciler: ..." (any thread).
    QStringList activityReport() const;
    // The scanner workers whose status lines the activity report shows; set before start.
    void setActivitySources(const Stateful* fileScanner, const Stateful* metadataScanner);

    int scanRequestCount() const;
    int queuedRequestCount() const;
    QStringList stateLines() const override;

    void lock(const DualFolderLockRef& record) override;
    void unlock(const DualFolderLockRef& record) override;

signals:
    void reconciled(ReconcileRequest req);
    void folderNeedsScanning(FolderString folder);
    void lockedPathChanged(FolderString src, FolderString dst, bool recursive, bool canScanDest);

public slots:
    bool blockingReconcileLock(const FolderString& src, const FolderString& dst, bool recursive, bool canScan);
    bool blockingReconcileUnlock(const FolderString& src, const FolderString& dst, bool recursive);
    void cancelAllRequestsForPath(const FolderString& path, const FolderStringList& excluded);
    void onFolderScanned(const FileScanRequest& scanReq);

private slots:
    void onMoreMediaItems(const FolderString& folder, bool more);
    void onMediaFoldersRetrieved(const FolderString& folder, const FolderStringList& folders);
    void onMediaFilesLoadFinished(const QUuid& hash, const MediaFileList& files);

private:
    void internalSetFSWatcher(const std::shared_ptr<Kessrow::FileSystemWatcher>& watcher);

protected:
    void onThreadStarted() override;
    void onThreadFinished() override;
    void extract() override;

    // The reconcile operations of each target; each ends by emitting reconciled. A scanned
    // folder queues the scans of its subfolders.
    virtual void reconcileFile(const FileReconcileRequest& request);
    virtual void reconcileSidecar(const SidecarReconcileRequest& request);
    virtual void reconcileMediaItem(const MediaItemReconcileRequest& request);
    virtual void reconcileScannedFolder(FolderReconcileRequest request);

    bool reconcileLock(const LockReconcileRequest& request);
    void resetPopulatingRequestsUnder(const FolderString& path, bool recursive);
    void cancelScanRequestsUnder(const FolderString& path, const FolderStringList& excluded);
    void dropPendingScansUnder(const FolderString& path, const FolderStringList& excluded);

    // The scan hand-off as the reconcile operations use it. A Fill first adds the file to the
    // pool; false when the pool refused (logged), and nothing is filed.
    bool scanMediaFile(const MediaFile& file, ScanResolution resolution, bool stamp);
    bool scheduleScans(const FolderString& folder, const MediaFileList& files, ScanResolution resolution);
    void rescanMediaFiles(const MediaFileList& files);
    ScanEntry takePendingScan(const QString& fullPath);
    void returnHotEntry(const ScanEntry& entry);
    // No scan queued for the file's old catalogue entry is applied later.
    void forgetFile(const MediaFile& file);
    void applyHotScanning(const MediaList& items, PrioritizeScanningHint hint);
    ReconcilerScanState& scanState() { return scanState_; }

    // Moves the sidecar of the first image onto the second; with an empty second path it goes
    // to the Trash. Failures are logged; they do not stop the catalogue change that follows.
    void moveSidecar(const QString& fromImagePath, const QString& toImagePath);
    // Whether the item's file is a moved copy of a catalogued file, and if so takes it over.
    // False when the pool refused a change (logged).
    bool reconcileSameHashFiles(const MediaItem& item, MediaFileList sameHashFiles);
    void takeOverSidecar(const MediaItem& item, const MediaFile& oldFile, bool itemHasSidecar);
    bool restoreKnownMediaItem(const MediaItem& item);
    void populateRequest(ReconcileRequest request);
    void dispatch(const ReconcileRequest& request);
    ReconcilerPool* pool() const { return pool_.get(); }

private:
    // A move of a catalogued file; false when it ended without a catalogue change to report.
    bool reconcileMove(const FileReconcileRequest& request, const MediaFile& old);
    // False, with the operation's text logged, unless the pool accepted the change.
    bool accepted(ReconcilerPool::Mutation m, const QString& what) const;
    ReconcileRequest populateAndExtract();
    ReconcileRequest extractScanning();
    void reconcileFolder(const FolderReconcileRequest& request);
    // Takes the waits of a request out of the waiting tables.
    void forgetWaits(const ReconcileRequest& request);
    void repopulate(ReconcileRequest request);
    void handOverLockState(const FolderString& src, const FolderString& dst, bool recursive, bool canScanDest);
    void wakeWhenPopulated(const ReconcileRequest& request);
    bool hasHotScan(const FolderString& hot) const; // scanMutex held
    bool stopRequested() const;

    PoolFactory poolFactory_;
    std::unique_ptr<ReconcilerPool> pool_; // worker thread

    mutable QMutex requestMutex_; // guards reconcileQueue_
    QList<ReconcileRequest> reconcileQueue_;
    mutable QMutex scanMutex_; // guards scanRequests_
    QMap<FolderString, ReconcileRequest> scanRequests_; // exact keys in ks_pathcmp order

    // Worker thread only from here on.
    ReconcileRequestPathLocker populatingLocks_;
    ReconcileRequestPathLocker lockedPaths_;
    // Several requests may wait for one folder or hash.
    QMap<FolderString, QList<ReconcileRequest>> waitFolderItems_;
    QMap<FolderString, QList<ReconcileRequest>> waitSubfolders_;
    QHash<QUuid, QList<ReconcileRequest>> waitHashFiles_;
    // Lock framework records and the lock request each holds.
    QHash<const DualFolderLock*, ReconcileRequest> frameworkLocks_;
    std::shared_ptr<Kessrow::FileSystemWatcher> fileSystemWatcher_;
    ReconcilerScanState scanState_;
    std::atomic<const Stateful*> fileScannerLines_{nullptr};
    std::atomic<const Stateful*> metadataScannerLines_{nullptr};

    QMutex listenersMutex_; // guards lockListeners_
    QList<QPointer<QObject>> lockListeners_;
    std::atomic<int> blockingTimeoutMs_{10000};
    std::atomic<int> repopulateAfterMs_{30000};
};
