#include "FrameworkLib/scanners/FileReconcilerThread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QWaitCondition>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Locker.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/scanners/FolderRemovalGate.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"
#include "FrameworkLib/util/StringUtils.h"

namespace {

// Folder scans taken per pass are bounded by time, not by count, so that a large tree of
// unchanged folders is rechecked at the pace the listing allows.
constexpr int kScanBudgetMs = 50;
// Folder scans waiting for their parts at one time.
constexpr int kScansInFlight = 16;

// Runs fn in the thread of context and waits for it, at most timeoutMs for it to start. False
// when it did not start in time: it is then dropped and never runs. A blocking queued call
// would hang instead, into a thread that has stopped or from the receiver's own thread.
bool runInThreadBounded(QObject* context, const std::function<void()>& fn, int timeoutMs)
{
    struct State
    {
        QMutex mutex;
        QWaitCondition done;
        bool started = false;
        bool finished = false;
        bool abandoned = false;
    };
    auto state = std::make_shared<State>();
    QMetaObject::invokeMethod(
        context,
        [state, fn] {
            {
                QMutexLocker lock(&state->mutex);
                if (state->abandoned)
                    return;
                state->started = true;
            }
            fn();
            QMutexLocker lock(&state->mutex);
            state->finished = true;
            state->done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&state->mutex);
    const QDeadlineTimer deadline(timeoutMs);
    while (!state->finished && !state->started) {
        if (!state->done.wait(&state->mutex, deadline) && !state->started && !state->finished) {
            state->abandoned = true;
            return false;
        }
    }
    // Once started it runs to its end.
    while (!state->finished)
        state->done.wait(&state->mutex);
    return true;
}

void addWaiter(QList<ReconcileRequest>& list, const ReconcileRequest& r)
{
    if (!list.contains(r))
        list.append(r);
}

template <typename Table, typename Key> void removeWaiter(Table& table, const Key& key, const ReconcileRequest& r)
{
    auto it = table.find(key);
    if (it == table.end())
        return;
    it.value().removeAll(r);
    if (it.value().isEmpty())
        table.erase(it);
}

template <typename Table> void removeWaiterEverywhere(Table& table, const ReconcileRequest& r)
{
    for (auto it = table.begin(); it != table.end();) {
        it.value().removeAll(r);
        if (it.value().isEmpty())
            it = table.erase(it);
        else
            ++it;
    }
}

bool isExcluded(const QString& folder, const FolderStringList& excluded)
{
    for (const FolderString& e : excluded) {
        if (isPathUnder(folder, e.toString()))
            return true;
    }
    return false;
}

} // namespace

FileReconcilerThread::FileReconcilerThread(PoolFactory poolFactory) : poolFactory_(std::move(poolFactory))
{
    setObjectName(QStringLiteral("FileReconcilerThread"));
    qRegisterMetaType<ReconcileRequest>("ReconcileRequest");
    qRegisterMetaType<FileScanRequest>("FileScanRequest");
    registerPoolMetaTypes();
    locker = new DualFolderLocker(this);
    locker->moveToThread(workerThread());
}

FileReconcilerThread::~FileReconcilerThread()
{
    quit();
    wait();
    delete locker;
    locker = nullptr;
}

bool FileReconcilerThread::stopRequested() const
{
    return workerThread()->isInterruptionRequested();
}

void FileReconcilerThread::onThreadStarted()
{
    ScannerThread::onThreadStarted();
    pool_ = poolFactory_ ? poolFactory_() : nullptr;
    if (!pool_) {
        logMessage(QStringLiteral("FileReconcilerThread::initialize - Error: no pool to reconcile with."));
        return;
    }
    pool_->setObjectName(QStringLiteral("Reconciler_Pool"));
    // Queued: an answer the pool gives while it is being asked arrives after the wait is recorded.
    connect(pool_.get(), &ReconcilerPool::moreMediaItems, this, &FileReconcilerThread::onMoreMediaItems,
            Qt::QueuedConnection);
    connect(pool_.get(), &ReconcilerPool::mediaFoldersRetrieved, this, &FileReconcilerThread::onMediaFoldersRetrieved,
            Qt::QueuedConnection);
    connect(pool_.get(), &ReconcilerPool::mediaFilesLoadFinished, this, &FileReconcilerThread::onMediaFilesLoadFinished,
            Qt::QueuedConnection);
}

void FileReconcilerThread::onThreadFinished()
{
    pool_.reset();
    ScannerThread::onThreadFinished();
}

// --- accepting requests -----------------------------------------------------------------

void FileReconcilerThread::reconcile(const ReconcileRequest& request)
{
    if (workerThread()->isFinished() || stopRequested() || !request.isValid())
        return;
    if (request.target() != ReconcileTarget::Folder || request.cause() != ReconcileCause::Scan) {
        QMutexLocker lock(&requestMutex_);
        if (request.priority() == -100)
            reconcileQueue_.prepend(request);
        else
            reconcileQueue_.append(request);
        setThrottle(0);
    } else {
        bool hot = false;
        {
            QMutexLocker lock(&scanMutex_);
            auto it = scanRequests_.find(request.path());
            if (it != scanRequests_.end())
                it.value().absorbWatchers(request);
            else
                scanRequests_.insert(request.path(), request);
            hot = isPathUnder(request.path().toString(), hotPath().toString());
        }
        if (hot)
            setThrottle(0);
    }
    wake();
}

int FileReconcilerThread::scanRequestCount() const
{
    QMutexLocker lock(&scanMutex_);
    return scanRequests_.size();
}

int FileReconcilerThread::queuedRequestCount() const
{
    QMutexLocker lock(&requestMutex_);
    return reconcileQueue_.size();
}

QStringList FileReconcilerThread::stateLines() const
{
    return Stateful::stateLines();
}

// --- the pass ---------------------------------------------------------------------------

void FileReconcilerThread::extract()
{
    if (stopRequested())
        return;
    const auto statusLine = [this] {
        const int scans = scanRequestCount();
        const int queued = queuedRequestCount();
        setStateLine(QStringLiteral("Processing requests. Scan requests count: %1. Reconcile requests count: %2")
                         .arg(scans)
                         .arg(queued));
    };
    statusLine();
    if (!pool_)
        return;
    for (;;) {
        const ReconcileRequest r = populateAndExtract();
        if (r.isNull())
            break;
        dispatch(r);
        if (stopRequested())
            return;
    }
    bool hot;
    {
        QMutexLocker lock(&scanMutex_);
        hot = hasHotScan(hotPath());
    }
    setThrottle(hot ? 0 : 500);
    QElapsedTimer budget;
    budget.start();
    while (!stopRequested()) {
        const ReconcileRequest r = extractScanning();
        if (r.isNull())
            break;
        dispatch(r);
        if (budget.elapsed() >= kScanBudgetMs) {
            // More may be ready: come back at once.
            setThrottle(0);
            break;
        }
    }
    bool empty;
    {
        QMutexLocker lock(&scanMutex_);
        empty = scanRequests_.isEmpty();
    }
    if (empty) {
        QMutexLocker lock(&requestMutex_);
        empty = reconcileQueue_.isEmpty();
    }
    setIdle(empty);
    statusLine();
}

bool FileReconcilerThread::hasHotScan(const FolderString& hot) const
{
    if (hot.isEmpty())
        return false;
    const QString h = hot.toString();
    for (auto it = scanRequests_.lowerBound(hot); it != scanRequests_.cend(); ++it) {
        const QString key = it.key().toString();
        if (isPathUnder(key, h))
            return true;
        if (ks_pathicmp(key.left(h.size()), h) > 0)
            break;
    }
    return false;
}

void FileReconcilerThread::repopulate(ReconcileRequest request)
{
    logMessage(QStringLiteral("FileReconcilerThread: request for %1 waited %2 ms for its parts; asking again.")
                   .arg(request.path().toString())
                   .arg(request.populatingFor()));
    populatingLocks_.unlock(request);
    forgetWaits(request);
    request.resetPopulating();
}

ReconcileRequest FileReconcilerThread::populateAndExtract()
{
    QMutexLocker lock(&requestMutex_);
    if (reconcileQueue_.isEmpty())
        return ReconcileRequest();
    ReconcileRequest r = reconcileQueue_.first();
    if (r.populatingFor() > repopulateAfterMs_.load())
        repopulate(r);
    if (r.populateState() == Unpopulated) {
        if (populatingLocks_.isLocked(r))
            return ReconcileRequest();
        if (!populatingLocks_.tryLock(r)) {
            qDebug() << populatingLocks_;
            logMessage(QStringLiteral("FileReconcilerThread::populateAndExtract(): Failed to lock path for "
                                      "scanning req: %1. Requeued.")
                           .arg(r.path().toString()));
            // Behind the others rather than dropped: the catalogue change it carries still counts.
            reconcileQueue_.removeFirst();
            reconcileQueue_.append(r);
            return ReconcileRequest();
        }
        populateRequest(r);
        if (r.populateState() != Populated)
            return ReconcileRequest();
    }
    if (r.populateState() == Populating)
        return ReconcileRequest();
    if (!populatingLocks_.unlock(r)) {
        qDebug() << populatingLocks_;
        logMessage(
            QStringLiteral("FileReconcilerThread::populateAndExtract: Failed to unlock scanning request %1. This is "
                           "pretty bad.")
                .arg(r.path().toString()));
    }
    reconcileQueue_.removeFirst();
    return r;
}

ReconcileRequest FileReconcilerThread::extractScanning()
{
    QMutexLocker lock(&scanMutex_);
    const QString hot = hotPath().toString();
    int inFlight = 0;
    ReconcileRequest found;
    // One key: true to stop the walk (found, or enough scans in flight).
    const auto visit = [&](QMap<FolderString, ReconcileRequest>::iterator& it) {
        ReconcileRequest r = it.value();
        if (r.populatingFor() > repopulateAfterMs_.load())
            repopulate(r);
        if (r.respectsLocks() && lockedPaths_.isLocked(r)) {
            ++it;
            return false;
        }
        if (r.populateState() == Unpopulated) {
            if (inFlight >= kScansInFlight)
                return true;
            if (populatingLocks_.isLocked(r)) {
                ++it;
                return false;
            }
            if (!populatingLocks_.tryLock(r)) {
                qDebug() << populatingLocks_;
                logMessage(QStringLiteral("Failed to lock path for scanning req: %1").arg(r.path().toString()));
                ++it;
                return false;
            }
            populateRequest(r);
        }
        if (r.populateState() == Populating) {
            ++inFlight;
            ++it;
            return false;
        }
        if (!populatingLocks_.unlock(r)) {
            qDebug() << populatingLocks_;
            logMessage(QStringLiteral("FileReconcilerThread::populateAndExtractScanning: Failed to unlock scanning "
                                      "request %1. This is pretty bad.")
                           .arg(r.path().toString()));
            ++it;
            return false;
        }
        it = scanRequests_.erase(it);
        if (r.isCanceled())
            return false;
        found = r;
        return true;
    };
    if (!hot.isEmpty()) {
        // The folder the user is looking at first: the run of keys that start with the hot path
        // in any letter case, of which only those with its exact text count.
        for (auto it = scanRequests_.lowerBound(FolderString(hot)); it != scanRequests_.end();) {
            const QString key = it.key().toString();
            if (ks_pathicmp(key.left(hot.size()), hot) > 0)
                break;
            if (!isPathUnder(key, hot)) {
                ++it;
                continue;
            }
            if (visit(it))
                return found;
        }
    }
    for (auto it = scanRequests_.begin(); it != scanRequests_.end();) {
        if (!hot.isEmpty() && isPathUnder(it.key().toString(), hot)) {
            ++it;
            continue;
        }
        if (visit(it))
            return found;
    }
    return found;
}

void FileReconcilerThread::populateRequest(ReconcileRequest request)
{
    if (request.populateState() != Unpopulated)
        return;
    // The waits are recorded before the pool is asked, as it may answer at once.
    const int needed = request.neededParts();
    for (const FolderString& f : request.foldersNotLoaded())
        addWaiter(waitFolderItems_[f], request);
    if ((needed & SubfoldersKnown) && !(request.doneParts() & SubfoldersKnown))
        addWaiter(waitSubfolders_[request.path()], request);
    if ((needed & HashFilesLoaded) && !(request.doneParts() & HashFilesLoaded))
        addWaiter(waitHashFiles_[request.hash()], request);
    const int missing = request.startPopulating(*pool_);
    request.checkPopulated();
    if (missing & FolderListed)
        emit folderNeedsScanning(request.path());
    const QList<FolderString> notLoaded = request.foldersNotLoaded();
    for (const FolderString& f : request.foldersToLoad()) {
        if (!notLoaded.contains(f))
            removeWaiter(waitFolderItems_, f, request);
    }
    if (!(missing & SubfoldersKnown))
        removeWaiter(waitSubfolders_, request.path(), request);
    if (!(missing & HashFilesLoaded))
        removeWaiter(waitHashFiles_, request.hash(), request);
}

void FileReconcilerThread::forgetWaits(const ReconcileRequest& request)
{
    removeWaiterEverywhere(waitFolderItems_, request);
    removeWaiterEverywhere(waitSubfolders_, request);
    removeWaiterEverywhere(waitHashFiles_, request);
}

void FileReconcilerThread::wakeWhenPopulated(const ReconcileRequest& request)
{
    if (request.populateState() == Populated) {
        setThrottle(0);
        if (isIdle())
            wake();
    }
}

// --- arrivals ---------------------------------------------------------------------------

void FileReconcilerThread::onMoreMediaItems(const FolderString& folder, bool more)
{
    if (more)
        return;
    const QList<ReconcileRequest> waiting = waitFolderItems_.take(folder);
    if (waiting.isEmpty() && !lockedPaths_.isPathLocked(folder.toString(), false))
        logMessage(QStringLiteral("FileReconcilerThread::onMoreMediaItems: Failed to find populating lock request "
                                  "for folder: %1. And path is not locked.")
                       .arg(folder.toString()));
    for (ReconcileRequest r : waiting) {
        r.markFolderLoaded(folder);
        wakeWhenPopulated(r);
    }
}

void FileReconcilerThread::onMediaFoldersRetrieved(const FolderString& folder, const FolderStringList& folders)
{
    const QList<ReconcileRequest> waiting = waitSubfolders_.take(folder);
    if (waiting.isEmpty() && !lockedPaths_.isPathLocked(folder.toString(), false))
        logMessage(QStringLiteral("FileReconcilerThread::onMediaFoldersRetrieved: Failed to find populating lock "
                                  "request for folder: %1. And path is not locked.")
                       .arg(folder.toString()));
    for (const ReconcileRequest& r : waiting) {
        FolderReconcileRequest f = FolderReconcileRequest::from(r);
        if (f.isNull())
            continue;
        f.setCatalogueSubfolders(QList<FolderString>(folders.cbegin(), folders.cend()));
        wakeWhenPopulated(f);
    }
}

void FileReconcilerThread::onFolderScanned(const FileScanRequest& scanReq)
{
    const FolderString folder = scanReq.folders.isEmpty() ? FolderString() : scanReq.folders.first();
    ReconcileRequest r = populatingLocks_.lockingRequest(folder.toString(), true);
    FolderReconcileRequest f = FolderReconcileRequest::from(r);
    if (!f.isNull()) {
        f.setScanResult(scanReq);
        wakeWhenPopulated(f);
    } else if (!lockedPaths_.isPathLocked(folder.toString(), false)) {
        logMessage(QStringLiteral("FileReconcilerThread::onFolderScanned: Failed to find populating lock request for "
                                  "folder: %1. And path is not locked.")
                       .arg(folder.toString()));
    }
}

void FileReconcilerThread::onMediaFilesLoadFinished(const QUuid& hash, const MediaFileList&)
{
    const QList<ReconcileRequest> waiting = waitHashFiles_.take(hash);
    for (ReconcileRequest r : waiting) {
        r.markHashFilesLoaded();
        wakeWhenPopulated(r);
    }
}

// --- dispatch ---------------------------------------------------------------------------

void FileReconcilerThread::dispatch(const ReconcileRequest& request)
{
    switch (request.target()) {
    case ReconcileTarget::Folder: reconcileFolder(FolderReconcileRequest::from(request)); break;
    case ReconcileTarget::File: reconcileFile(FileReconcileRequest::from(request)); break;
    case ReconcileTarget::Sidecar: reconcileSidecar(SidecarReconcileRequest::from(request)); break;
    case ReconcileTarget::MediaItem: reconcileMediaItem(MediaItemReconcileRequest::from(request)); break;
    case ReconcileTarget::Lock: reconcileLock(LockReconcileRequest::from(request)); break;
    default: break;
    }
}

void FileReconcilerThread::reconcileFolder(const FolderReconcileRequest& request)
{
    FolderReconcileRequest::Private* f = request.folder();
    const auto retryWhenNotLoaded = [&](ReconcilerPool::Mutation m, const char* what) {
        if (m != ReconcilerPool::Mutation::NotLoaded || f->notLoadedRetries > 0)
            return false;
        logMessage(QStringLiteral("FileReconcilerThread::reconcileFolder: %1 of %2 refused, folder not loaded; "
                                  "loading it and trying again.")
                       .arg(QLatin1String(what), request.path().toString()));
        ++f->notLoadedRetries;
        ReconcileRequest again = request;
        again.resetPopulating();
        QMutexLocker lock(&requestMutex_);
        reconcileQueue_.prepend(again);
        return true;
    };
    switch (request.cause()) {
    case ReconcileCause::Moved: {
        const ReconcilerPool::Mutation m = pool_->moveFolder(request.path(), f->destination);
        if (retryWhenNotLoaded(m, "move"))
            return;
        // Scans waiting under the old path are stale either way; the rescans below come after.
        cancelAllRequestsForPath(request.path(), {});
        if (m != ReconcilerPool::Mutation::Accepted) {
            // The catalogue did not follow the move: compare both folders with the disk instead.
            logMessage(QStringLiteral("FileReconcilerThread::reconcileFolder: move of %1 to %2 refused by the pool; "
                                      "rescanning both folders.")
                           .arg(request.path().toString(), f->destination.toString()));
            reconcile(FolderReconcileRequest(ReconcileCause::Scan, request.path().toString()));
            reconcile(FolderReconcileRequest(ReconcileCause::Scan, f->destination.toString()));
        }
        if (m == ReconcilerPool::Mutation::Accepted)
            emit reconciled(request);
        break;
    }
    case ReconcileCause::Removed: {
        QString why;
        const std::shared_ptr<VolumeRecords> records = Service<VolumeRecords>::get();
        if (!mayRemoveFolder(request.path().toString(), records.get(), platform::files::readMountTable(), &why)) {
            logMessage(QStringLiteral("FileReconcilerThread::reconcileFolder: %1 is offline, nothing removed: %2")
                           .arg(request.path().toString(), why));
            return;
        }
        const FolderStringList excluded(f->excludedPaths.cbegin(), f->excludedPaths.cend());
        const ReconcilerPool::Mutation m = pool_->removeFolder(request.path(), excluded, f->hasExclusions);
        if (retryWhenNotLoaded(m, "removal"))
            return;
        if (m != ReconcilerPool::Mutation::Accepted)
            logMessage(QStringLiteral("FileReconcilerThread::reconcileFolder: removal of %1 refused by the pool.")
                           .arg(request.path().toString()));
        cancelAllRequestsForPath(request.path(), excluded);
        if (m == ReconcilerPool::Mutation::Accepted)
            emit reconciled(request);
        break;
    }
    case ReconcileCause::Scan: reconcileScannedFolder(request); break;
    default: break;
    }
}

void FileReconcilerThread::reconcileFile(const FileReconcileRequest& request)
{
    emit reconciled(request);
}

void FileReconcilerThread::reconcileSidecar(const SidecarReconcileRequest& request)
{
    emit reconciled(request);
}

void FileReconcilerThread::reconcileMediaItem(const MediaItemReconcileRequest& request)
{
    emit reconciled(request);
}

void FileReconcilerThread::reconcileScannedFolder(FolderReconcileRequest request)
{
    for (const FolderReconcileRequest& child : request.spawnSubfolderRequests())
        reconcile(child);
    emit reconciled(request);
}

// --- locks ------------------------------------------------------------------------------

bool FileReconcilerThread::reconcileLock(const LockReconcileRequest& request)
{
    bool result = false;
    if (request.cause() == ReconcileCause::AcquireLock) {
        if (!lockedPaths_.tryLock(request)) {
            qDebug() << lockedPaths_;
            logMessage(QStringLiteral("FileReconcilerThread::reconcileLock reconcile add lock Failed. Req is already "
                                      "locked: %1 additional: %2 recursive %3")
                           .arg(request.path().toString(), request.formerPath().toString())
                           .arg(request.isRecursive() ? 1 : 0));
        } else {
            resetPopulatingRequestsUnder(request.path(), request.isRecursive());
            resetPopulatingRequestsUnder(request.formerPath(), request.isRecursive());
            handOverLockState(request.path(), request.formerPath(), request.isRecursive(),
                              request.lock()->canScanDestination);
            result = true;
        }
    } else if (request.cause() == ReconcileCause::ReleaseLock) {
        const ReconcileRequest held = request.lock()->released;
        if (lockedPaths_.count() == 0) {
            logMessage(QStringLiteral("FileReconcilerThread::reconcileLock - Warning: there are no locks in place."));
        } else if (held.isNull() || !lockedPaths_.unlock(held)) {
            // Only the request's own entries are released: another operation's lock stays.
            logMessage(
                QStringLiteral("FileReconcilerThread::reconcileLock - Warning: the released lock is not held: %1")
                    .arg(held.path().toString()));
        } else {
            result = true;
        }
        const QList<ReconcileRequest> remaining = lockedPaths_.holders();
        if (remaining.isEmpty()) {
            handOverLockState(FolderString(), FolderString(), false, true);
        } else {
            const LockReconcileRequest l = LockReconcileRequest::from(remaining.first());
            handOverLockState(l.path(), l.formerPath(), l.isRecursive(), !l.isNull() && l.lock()->canScanDestination);
        }
    }
    emit reconciled(request);
    return result;
}

bool FileReconcilerThread::blockingReconcileLock(const FolderString& src, const FolderString& dst, bool recursive,
                                                 bool canScan)
{
    const LockReconcileRequest request(src.toString(), dst.toString(), recursive, canScan, -100);
    if (!request.isValid()) {
        logMessage(QStringLiteral("FileReconcilerThread::blockingReconcileLock: invalid lock request for src: %1 dst: "
                                  "%2 recursive: %3")
                       .arg(src.toString(), dst.toString())
                       .arg(recursive ? 1 : 0));
        return false;
    }
    return reconcileLock(request);
}

bool FileReconcilerThread::blockingReconcileUnlock(const FolderString& src, const FolderString& dst, bool recursive)
{
    const LockReconcileRequest probe(src.toString(), dst.toString(), recursive, false, -100);
    ReconcileRequest held;
    for (const ReconcileRequest& r : lockedPaths_.holders()) {
        if (r.target() == ReconcileTarget::Lock && r.isRecursive() == recursive
            && r.path().toString() == probe.path().toString()
            && r.formerPath().toString() == probe.formerPath().toString()) {
            held = r;
            break;
        }
    }
    return reconcileLock(LockReconcileRequest(held));
}

bool FileReconcilerThread::lockPathsBlocking(const FolderString& src, const FolderString& dst, bool recursive,
                                             bool canScan)
{
    if (QThread::currentThread() == workerThread())
        return blockingReconcileLock(src, dst, recursive, canScan);
    bool result = false;
    if (!isRunning() || stopRequested()
        || !runInThreadBounded(
            this, [&] { result = blockingReconcileLock(src, dst, recursive, canScan); }, blockingTimeoutMs_.load())) {
        logMessage(QStringLiteral("FileReconcilerThread::lockPathsBlocking: the reconciler did not answer; %1 is not "
                                  "locked.")
                       .arg(src.toString()));
        return false;
    }
    return result;
}

bool FileReconcilerThread::unlockPathsBlocking(const FolderString& src, const FolderString& dst, bool recursive)
{
    if (QThread::currentThread() == workerThread())
        return blockingReconcileUnlock(src, dst, recursive);
    bool result = false;
    if (!isRunning() || stopRequested()
        || !runInThreadBounded(
            this, [&] { result = blockingReconcileUnlock(src, dst, recursive); }, blockingTimeoutMs_.load())) {
        logMessage(QStringLiteral("FileReconcilerThread::unlockPathsBlocking: the reconciler did not answer; %1 is "
                                  "not unlocked.")
                       .arg(src.toString()));
        return false;
    }
    return result;
}

void FileReconcilerThread::lock(const DualFolderLockRef& record)
{
    const DualFolderLockData& data = record->data;
    const LockReconcileRequest request(data.sourcePath, data.destinationPath, data.sourceRecursive, false, -100);
    bool ok = false;
    if (!request.isValid())
        logMessage(QStringLiteral("FileReconcilerThread::blockingReconcileLock: invalid lock request for src: %1 dst: "
                                  "%2 recursive: %3")
                       .arg(data.sourcePath, data.destinationPath)
                       .arg(data.sourceRecursive ? 1 : 0));
    else
        ok = reconcileLock(request);
    if (ok)
        frameworkLocks_.insert(record.data(), request);
    if (!locker)
        return;
    // A refusal is answered as one: the requester must not go on as if it held the folders.
    if (ok)
        locker->grant(record);
    else
        locker->refuse(record);
}

void FileReconcilerThread::unlock(const DualFolderLockRef& record)
{
    const ReconcileRequest held = frameworkLocks_.take(record.data());
    if (!held.isNull())
        reconcileLock(LockReconcileRequest(held));
    if (locker)
        locker->unlockDone(record);
}

void FileReconcilerThread::addLockListener(QObject* listener)
{
    QMutexLocker lock(&listenersMutex_);
    lockListeners_.append(listener);
}

void FileReconcilerThread::handOverLockState(const FolderString& src, const FolderString& dst, bool recursive,
                                             bool canScanDest)
{
    QList<QPointer<QObject>> listeners;
    {
        QMutexLocker lock(&listenersMutex_);
        listeners = lockListeners_;
    }
    for (const QPointer<QObject>& listener : qAsConst(listeners)) {
        if (!listener)
            continue;
        QObject* target = listener.data();
        const auto call = [target, src, dst, recursive, canScanDest] {
            QMetaObject::invokeMethod(target, "lockPath", Qt::DirectConnection, Q_ARG(FolderString, src),
                                      Q_ARG(FolderString, dst), Q_ARG(bool, recursive), Q_ARG(bool, canScanDest));
        };
        QThread* thread = target->thread();
        if (thread == QThread::currentThread())
            call();
        else if (!thread || !thread->isRunning() || thread->isInterruptionRequested()
                 || !runInThreadBounded(target, call, blockingTimeoutMs_.load()))
            logMessage(QStringLiteral("FileReconcilerThread: %1 did not take the lock state of %2.")
                           .arg(target->objectName(), src.toString()));
    }
    emit lockedPathChanged(src, dst, recursive, canScanDest);
}

void FileReconcilerThread::resetPopulatingRequestsUnder(const FolderString& path, bool recursive)
{
    if (path.isEmpty())
        return;
    for (ReconcileRequest r : populatingLocks_.releaseLocksOn(path.toString(), recursive)) {
        forgetWaits(r);
        r.resetPopulating();
    }
}

// --- cancelling -------------------------------------------------------------------------

void FileReconcilerThread::cancelAllRequestsForPath(const FolderString& path, const FolderStringList& excluded)
{
    if (stopRequested() || path.isEmpty())
        return;
    cancelScanRequestsUnder(path, excluded);
}

void FileReconcilerThread::requestCancelAllRequestsForPath(const FolderString& path)
{
    if (path.isEmpty() || stopRequested())
        return;
    QMetaObject::invokeMethod(
        this, [this, path] { cancelAllRequestsForPath(path, FolderStringList()); }, Qt::QueuedConnection);
}

void FileReconcilerThread::cancelScanRequestsUnder(const FolderString& path, const FolderStringList& excluded)
{
    QMutexLocker lock(&scanMutex_);
    const QString p = path.toString();
    // Every key is looked at: natural order does not keep all keys below a folder together.
    for (auto it = scanRequests_.begin(); it != scanRequests_.end();) {
        const QString key = it.key().toString();
        if (!isPathUnder(key, p) || isExcluded(key, excluded)) {
            ++it;
            continue;
        }
        if (it.value().populateState() == Unpopulated) {
            it = scanRequests_.erase(it);
        } else {
            it.value().setCanceled(true);
            ++it;
        }
    }
}

void FileReconcilerThread::setFileSystemWatcher(const std::shared_ptr<Kessrow::FileSystemWatcher>& watcher)
{
    QMetaObject::invokeMethod(
        this, [this, watcher] { internalSetFSWatcher(watcher); }, Qt::QueuedConnection);
}

void FileReconcilerThread::internalSetFSWatcher(const std::shared_ptr<Kessrow::FileSystemWatcher>& watcher)
{
    fileSystemWatcher_ = watcher;
}
