#include "FrameworkLib/scanners/FileReconcilerThread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QWaitCondition>

#include <sys/stat.h>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Locker.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/scanners/FolderRemovalGate.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"
#include "FrameworkLib/scanners/SidecarFiles.h"
#include "FrameworkLib/util/MediaFileType.h"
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

namespace {

bool isCatalogued(const MediaFile& mf)
{
    return !mf.filePath().fileName.isEmpty();
}

bool hasSidecar(const FilePathString& image)
{
    return KSXmpPathInfo(image).IsFromAnyXmp();
}

bool fileExists(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A catalogued file counts as gone only when its volume is mounted as recorded and the file
// is absent there: a file on a volume that is offline merely looks absent.
bool isGone(const MediaFile& file, const QList<platform::files::MountEntry>& mounts)
{
    const FilePathString path = file.filePath();
    const std::shared_ptr<VolumeRecords> records = Service<VolumeRecords>::get();
    if (!mayRemoveFolder(path.folder, records.get(), mounts, nullptr))
        return false;
    return !fileExists(path.filePath());
}

} // namespace

bool FileReconcilerThread::accepted(ReconcilerPool::Mutation m, const QString& what) const
{
    if (m == ReconcilerPool::Mutation::Accepted)
        return true;
    logMessage(
        QStringLiteral("FileReconcilerThread: the pool refused to %1 (%2); the request ends here.")
            .arg(what,
                 m == ReconcilerPool::Mutation::NotLoaded ? QStringLiteral("not loaded") : QStringLiteral("refused")));
    return false;
}

void FileReconcilerThread::reconcileFile(const FileReconcileRequest& request)
{
    const FileReconcileRequest::Private* f = request.file();
    const QString path = request.path().toString();
    if (mediaFileTypeFromPath(f->fileName) == MediaFileType_Unknown) {
        logMessage(QStringLiteral("FileReconcilerThread::reconcileFile - Reconcile request targets an unsupported file "
                                  "type - path: %1 file name: %2 reason: %3")
                       .arg(path, f->fileName)
                       .arg(int(request.cause())));
        return;
    }
    bool notLoaded = false;
    const MediaFile mf = pool_->mediaFile(FilePathString(path, f->fileName), &notLoaded);
    if (notLoaded) {
        logMessage(QStringLiteral("FileReconcilerThread::reconcileFile - Error: Failed to retrieve file %1 from folder "
                                  "%2. Folder is not loaded.")
                       .arg(f->fileName, path));
        return;
    }
    const bool catalogued = isCatalogued(mf);
    bool ok = true;
    switch (request.cause()) {
    case ReconcileCause::Added:
        if (!catalogued)
            ok = scanMediaFile(MediaFile(path, f->fileName), Fill, f->stampScan);
        else if (mf.lastModified() != f->dateTime)
            reconcile(FileReconcileRequest(ReconcileCause::Changed, path, f->fileName, mf.lastModified()));
        break;
    case ReconcileCause::Removed:
        if (catalogued) {
            ok = accepted(pool_->delMediaItems(mf), QStringLiteral("delete %1").arg(mf.filePath().filePath()));
            if (ok)
                forgetFile(mf);
        }
        break;
    case ReconcileCause::Moved: ok = reconcileMove(request, mf); break;
    case ReconcileCause::Changed:
        if (catalogued)
            ok = scanMediaFile(MediaFile(path, f->fileName), FileChanged, false);
        else if (fileExists(FilePathString(path, f->fileName).filePath()))
            ok = scanMediaFile(MediaFile(path, f->fileName), Fill, false);
        break;
    default: break;
    }
    if (ok)
        emit reconciled(request);
}

bool FileReconcilerThread::reconcileMove(const FileReconcileRequest& request, const MediaFile& old)
{
    const FileReconcileRequest::Private* f = request.file();
    const QString newFolder = f->newPath.toString();
    bool notLoaded = false;
    const MediaFile target = pool_->mediaFile(FilePathString(newFolder, f->newFileName), &notLoaded);
    if (notLoaded) {
        logMessage(QStringLiteral("FileReconcilerThread::reconcileFile - Error moving: Failed to retrieve file %1 from "
                                  "folder %2. Folder is not loaded.")
                       .arg(f->newFileName, newFolder));
        return false;
    }
    // A move onto the very same path names one entry twice: nothing moved.
    if (request.path().toString() == newFolder && f->fileName == f->newFileName)
        return true;
    if (!isCatalogued(old)) {
        if (!isCatalogued(target))
            return scanMediaFile(MediaFile(newFolder, f->newFileName), Fill, false);
        return true;
    }
    // Both lookups answering with one entry is a move onto a free name, not onto another entry.
    const FilePathString oldPath = old.filePath();
    const bool targetTaken = isCatalogued(target)
        && !(target.filePath().folder == oldPath.folder && target.filePath().fileName == oldPath.fileName);
    MediaFile moved = old;
    moved.setFileName(FileNameString(f->newFileName));
    moved.setFolder(FolderString(newFolder));
    if (f->dateTime.isValid())
        moved.infoForWrite().lastModified = f->dateTime;
    if (!f->sidecarMoved)
        moveSidecar(oldPath.filePath(), moved.filePath().filePath());
    if (targetTaken) {
        // The mover's entry carries the edits the user made: it replaces the target's entry
        // (whose file was overwritten) rather than being dropped.
        if (!accepted(pool_->delMediaItems(target),
                      QStringLiteral("delete %1 before moving onto it").arg(target.filePath().filePath())))
            return false;
        forgetFile(target);
    }
    if (!accepted(pool_->moveMediaItems(old, moved),
                  QStringLiteral("move %1 to %2").arg(oldPath.filePath(), moved.filePath().filePath())))
        return false;
    forgetFile(old);
    if (targetTaken)
        return scanMediaFile(MediaFile(newFolder, f->newFileName), FileChanged, false);
    return true;
}

void FileReconcilerThread::reconcileSidecar(const SidecarReconcileRequest& request)
{
    const SidecarReconcileRequest::Private* s = request.sidecar();
    const QString path = request.path().toString();
    bool notLoaded = false;
    const MediaFile mf = pool_->mediaFile(FilePathString(path, s->fileName), &notLoaded);
    if (notLoaded) {
        logMessage(QStringLiteral("FileReconcilerThread::reconcileSidecar - Error: Failed to retrieve file %1 from "
                                  "folder %2. Folder is not loaded.")
                       .arg(s->fileName, path));
        return;
    }
    const bool catalogued = isCatalogued(mf);
    const auto rescan = [&] {
        const FilePathString p = mf.filePath();
        return scanMediaFile(MediaFile(p.folder, p.fileName), SidecarChanged, false);
    };
    bool ok = true;
    switch (request.cause()) {
    case ReconcileCause::Added:
        if (!catalogued)
            logMessage(QStringLiteral("Trying to reconcile an added sidecar but the corresponding image doesn't exist "
                                      "in the pool. Sidecar: %1 Path: %2 FileName: %3. Ignoring.")
                           .arg(s->sidecarPath, path, s->fileName));
        else if (mf.sidecarLastModified() != s->dateTime)
            ok = rescan();
        break;
    case ReconcileCause::Removed:
        if (catalogued)
            ok = rescan();
        break;
    case ReconcileCause::Moved:
        logMessage(QStringLiteral("ReconcileRequest::reconcileSidecar. Cause not supported. Ignored. Sidecar : %1 "
                                  "Cause: %2 Ignored")
                       .arg(s->sidecarPath, QStringLiteral("Moved")));
        break;
    case ReconcileCause::Changed:
        if (!catalogued || mf.sidecarLastModified() == s->dateTime)
            break;
        if (!s->ownChange)
            ok = rescan();
        else if (!mf.hash().isNull())
            ok = accepted(pool_->updateSidecarFile(mf, s->dateTime),
                          QStringLiteral("update the sidecar time of %1").arg(mf.filePath().filePath()));
        break;
    default: break;
    }
    if (ok)
        emit reconciled(request);
}

void FileReconcilerThread::moveSidecar(const QString& fromImagePath, const QString& toImagePath)
{
    if (fromImagePath.isEmpty())
        return;
    Kessrow::FileSystemWatcher* watcher = fileSystemWatcher_.get();
    if (!toImagePath.isEmpty()) {
        if (!moveSidecarOfFile(FilePathString(fromImagePath), FilePathString(toImagePath), watcher))
            logMessage(QStringLiteral("FileReconcilerThread::moveSidecar. Failed to move sidecar."));
    } else if (!deleteSidecarOfFile(FilePathString(fromImagePath), watcher)) {
        logMessage(QStringLiteral("FileReconcilerThread::moveSidecar. Failed to delete sidecar."));
    }
}

bool FileReconcilerThread::reconcileSameHashFiles(const MediaItem& item, MediaFileList sameHashFiles)
{
    const FilePathString own = item.filePath();
    const bool noSidecar = !hasSidecar(own);
    for (int i = 0; i < sameHashFiles.size(); ++i) {
        const FilePathString p = sameHashFiles.at(i).filePath();
        if (p.folder == own.folder && p.fileName == own.fileName) {
            sameHashFiles.remove(i);
            break;
        }
    }
    const QList<platform::files::MountEntry> mounts = platform::files::readMountTable();
    const QDateTime ownTime = item.lastModified();
    QList<MediaFile> classes[8];
    for (const MediaFile& c : qAsConst(sameHashFiles)) {
        if (stopRequested())
            return true;
        const FilePathString p = c.filePath();
        const bool sameFolder = p.folder == own.folder;
        const bool sameName = p.fileName == own.fileName;
        const bool sameTime = ownTime.isValid() && c.lastModified().isValid() && ownTime == c.lastModified();
        int cls = (sameName ? 0 : 2) + (sameTime ? 0 : 1);
        if (!sameFolder) {
            if (!isGone(c, mounts))
                continue;
            cls += 4;
        } else {
            if (!pool_->containsMediaFile(c))
                continue;
            if (!sameName && !isGone(c, mounts))
                continue;
        }
        classes[cls].append(c);
    }
    int best = 0;
    while (best < 8 && classes[best].isEmpty())
        ++best;
    if (best == 8)
        return true;
    if (best < 2)
        return accepted(pool_->restoreMediaItem(item, noSidecar), QStringLiteral("restore %1").arg(own.filePath()));
    // A moved file in another folder is recognised only when the move is unambiguous.
    if (best >= 4 && classes[best].size() != 1)
        return true;
    const MediaFile old = classes[best].first();
    takeOverSidecar(item, old, !noSidecar);
    if (!accepted(pool_->copyMediaItem(old, item, noSidecar),
                  QStringLiteral("take over %1 for %2").arg(old.filePath().filePath(), own.filePath())))
        return false;
    forgetFile(old);
    return true;
}

void FileReconcilerThread::takeOverSidecar(const MediaItem& item, const MediaFile& oldFile, bool itemHasSidecar)
{
    const FilePathString old = oldFile.filePath();
    if (!hasSidecar(old))
        return;
    if (itemHasSidecar)
        moveSidecar(old.filePath(), QString());
    else
        moveSidecar(old.filePath(), item.filePath().filePath());
}

bool FileReconcilerThread::restoreKnownMediaItem(const MediaItem& item)
{
    if (!pool_->containsMediaFile(item.mediaFile()))
        return false;
    accepted(pool_->restoreMediaItem(item, !hasSidecar(item.filePath())),
             QStringLiteral("restore %1").arg(item.filePath().filePath()));
    return true;
}

void FileReconcilerThread::reconcileMediaItem(const MediaItemReconcileRequest& request)
{
    const MediaItemReconcileRequest::Private* m = request.mediaItem();
    const MediaItem& item = m->item;
    const QString path = request.path().toString();
    const QString fileName = item.filePath().fileName;
    bool notLoaded = false;
    const MediaFile mf = pool_->mediaFile(FilePathString(path, fileName), &notLoaded);
    if (notLoaded) {
        pool_->dumpFolders();
        logMessage(QStringLiteral("FileReconcilerThread::reconcileMediaItem - Error: Failed to retrieve file %1 from "
                                  "folder %2. Folder is not loaded.")
                       .arg(fileName, path));
        return;
    }
    const bool catalogued = isCatalogued(mf);
    bool ok = true;
    switch (request.cause()) {
    case ReconcileCause::Changed:
        if (!catalogued)
            break;
        if (m->changeMask == 2 || m->changeMask == 3) {
            ok = accepted(pool_->updateMediaItem(mf, item, m->changeMask == 2),
                          QStringLiteral("update %1").arg(item.filePath().filePath()));
        } else if (m->changeMask == 1) {
            // A stale missing-file mark is not written over a file that is there.
            const bool staleMissing = m->property == quint32(MediaItemPropertyID::MPR_Validity)
                && item.validity() == MIV_Missing && fileExists(item.filePath().filePath());
            if (!staleMissing)
                ok = accepted(pool_->updateMediaItemProperty(item, m->property),
                              QStringLiteral("update a property of %1").arg(item.filePath().filePath()));
        }
        break;
    case ReconcileCause::Added:
        if (!catalogued) {
            ok = accepted(pool_->addMediaItems(item.mediaFile().folder(), MediaFileList{item.mediaFile()}),
                          QStringLiteral("add %1").arg(item.filePath().filePath()))
                && accepted(pool_->fillMediaItem(item), QStringLiteral("fill %1").arg(item.filePath().filePath()));
        } else {
            ok = accepted(pool_->updateMediaItem(mf, item, false),
                          QStringLiteral("update %1").arg(item.filePath().filePath()));
        }
        break;
    case ReconcileCause::Scan: {
        bool pending = false;
        const MediaFileList files = pool_->sameHashFiles(item.hash(), &pending);
        if (pending) {
            logMessage(QStringLiteral("FileReconcilerThread::reconcileMediaItem - Error: Failed to retrieve same-hash "
                                      "files for hash: %1 file %2.")
                           .arg(item.hash().toString(), item.filePath().filePath()));
            return;
        }
        ok = reconcileSameHashFiles(item, files);
        break;
    }
    default: break;
    }
    if (ok)
        emit reconciled(request);
}

void FileReconcilerThread::reconcileScannedFolder(FolderReconcileRequest request)
{
    const FolderReconcileRequest::Private* f = request.folder();
    const QString folder = request.path().toString();
    QList<Util::FileEntry> scannedFiles = f->scannedFiles;
    const FileInfoTable scannedFileInfo = f->scannedFileInfo;
    const QList<FolderString> scannedSubfolders = f->scannedSubfolders;
    const QList<FolderString> scannedLinks = f->scannedLinks;
    const QList<FolderString> catalogueSubfolders = f->catalogueSubfolders;

    // Entries leave the catalogue only on a whole listing of a folder whose volume is the one
    // recorded: a listing that failed part way, or a card pulled, must not wipe edits.
    QString why;
    bool mayRemove = f->scanComplete;
    if (!mayRemove) {
        why = QStringLiteral("the listing is incomplete");
    } else {
        const std::shared_ptr<VolumeRecords> records = Service<VolumeRecords>::get();
        mayRemove = mayRemoveFolder(folder, records.get(), platform::files::readMountTable(), &why);
    }

    const auto covered = [&](const QString& cs) {
        for (const QList<FolderString>* list : {&scannedSubfolders, &scannedLinks}) {
            for (const FolderString& s : *list) {
                if (isPathUnder(cs, s.toString()))
                    return true;
            }
        }
        return false;
    };
    for (const FolderString& cs : catalogueSubfolders) {
        if (cs.toString() == folder || covered(cs.toString()))
            continue;
        if (!mayRemove) {
            logMessage(
                QStringLiteral("FileReconcilerThread::reconcileScannedFolder: %1 is not listed in %2 but is kept: "
                               "%3.")
                    .arg(cs.toString(), folder, why));
            continue;
        }
        reconcile(FolderReconcileRequest(ReconcileCause::Removed, cs.toString()));
    }
    for (const FolderReconcileRequest& child : request.spawnSubfolderRequests())
        reconcile(child);

    bool notLoaded = false;
    const MediaFileList files = pool_->mediaFilesOfFolder(request.path(), &notLoaded);
    if (notLoaded) {
        logMessage(QStringLiteral("FileReconcilerThread::reconcileScannedFolder: Media items for request %1 are not "
                                  "available.")
                       .arg(folder));
        pool_->dumpFolders();
        return;
    }

    // Listed files by exact path; an entry found is marked taken.
    QHash<QString, int> listed;
    for (int i = 0; i < scannedFiles.size(); ++i)
        listed.insert(scannedFiles.at(i).path.filePath(), i);
    QVector<bool> taken(scannedFiles.size(), false);
    QHash<int, QHash<QString, int>> sidecarIndex;
    QHash<int, QSet<int>> sidecarTaken;
    for (auto it = scannedFileInfo.cbegin(); it != scannedFileInfo.cend(); ++it) {
        QHash<QString, int>& index = sidecarIndex[it.key()];
        for (int i = 0; i < it.value().size(); ++i)
            index.insert(it.value().at(i).path.filePath(), i);
    }
    // The listed sidecar at a candidate path that is not taken yet; -1 when there is none.
    const auto findSidecar = [&](const FilePathString& candidate, int edition) {
        const auto index = sidecarIndex.constFind(edition);
        if (index == sidecarIndex.cend())
            return -1;
        const int i = index->value(candidate.filePath(), -1);
        return i < 0 || sidecarTaken[edition].contains(i) ? -1 : i;
    };

    bool ok = true;
    MediaFileList nullHash;
    QList<std::pair<MediaFile, QDateTime>> changedSidecars;
    for (const MediaFile& cf : files) {
        const FilePathString cp = cf.filePath();
        const int i = listed.value(cp.filePath(), -1);
        if (i < 0 || taken.at(i)) {
            if (!mayRemove)
                continue;
            if (accepted(pool_->delMediaItems(cf), QStringLiteral("delete %1").arg(cp.filePath())))
                forgetFile(cf);
            else
                ok = false;
            continue;
        }
        const Util::FileEntry& e = scannedFiles.at(i);
        taken[i] = true;
        if (cf.hash().isNull()) {
            nullHash.append(cf);
        } else if (cf.lastModified() == e.modified && cf.info().fileSize == e.size) {
            KSXmpPathInfo::forEachXmpPath(cp, [&](const FilePathString& candidate, KSXmpVersion edition) {
                const int s = findSidecar(candidate, int(edition));
                if (s < 0)
                    return true;
                QDateTime time = scannedFileInfo.value(int(edition)).at(s).modified;
                if (edition == XmpEdition5 && time < cf.sidecarLastModified())
                    time = QFileInfo(candidate.filePath()).lastModified();
                if (time != cf.sidecarLastModified())
                    changedSidecars.append({cf, time});
                sidecarTaken[int(edition)].insert(s);
                return false;
            });
        } else {
            reconcile(FileReconcileRequest(ReconcileCause::Changed, cp.folder, cp.fileName, cf.lastModified()));
        }
    }
    for (const auto& changed : qAsConst(changedSidecars)) {
        const FilePathString p = changed.first.filePath();
        reconcile(SidecarReconcileRequest(ReconcileCause::Changed, p.folder, p.fileName, changed.second, false));
    }
    MediaFileList newFiles;
    for (int i = 0; i < scannedFiles.size(); ++i) {
        if (taken.at(i))
            continue;
        const Util::FileEntry& e = scannedFiles.at(i);
        QDateTime sidecarTime;
        KSXmpPathInfo::forEachXmpPath(e.path, [&](const FilePathString& candidate, KSXmpVersion edition) {
            const int s = findSidecar(candidate, int(edition));
            if (s < 0)
                return true;
            sidecarTime = scannedFileInfo.value(int(edition)).at(s).modified;
            sidecarTaken[int(edition)].insert(s);
            return false;
        });
        MediaFile mf(e.path.folder, e.path.fileName);
        mf.infoForWrite().lastModified = e.modified;
        mf.infoForWrite().fileSize = e.size;
        mf.sidecarForWrite().sidecarLastModified = sidecarTime;
        newFiles.append(mf);
    }
    if (!nullHash.isEmpty())
        rescanMediaFiles(nullHash);
    if (!newFiles.isEmpty())
        ok = scheduleScans(request.path(), newFiles, Fill) && ok;
    if (ok)
        emit reconciled(request);
}

// --- the scan hand-off ------------------------------------------------------------------

bool FileReconcilerThread::scanMediaFile(const MediaFile& file, ScanResolution resolution, bool stamp)
{
    ScanEntry entry;
    entry.mediaFile = file;
    entry.resolution = resolution;
    entry.hash = file.hash();
    if (stamp) {
        entry.size = QFileInfo(file.filePath().filePath()).size();
        entry.requestTime = QDateTime::currentDateTimeUtc();
    }
    if (resolution == Fill
        && !accepted(pool_->addMediaItems(file.folder(), MediaFileList{file}),
                     QStringLiteral("add %1").arg(file.filePath().filePath())))
        return false;
    scanState_.enqueue(entry);
    return true;
}

bool FileReconcilerThread::scheduleScans(const FolderString& folder, const MediaFileList& files,
                                         ScanResolution resolution)
{
    if (files.isEmpty())
        return true;
    if (resolution == Fill
        && !accepted(pool_->addMediaItems(folder, files),
                     QStringLiteral("add the new files of %1").arg(folder.toString())))
        return false;
    for (const MediaFile& file : files) {
        ScanEntry entry;
        entry.mediaFile = file;
        entry.resolution = resolution;
        entry.hash = file.hash();
        scanState_.enqueue(entry);
    }
    return true;
}

void FileReconcilerThread::rescanMediaFiles(const MediaFileList& files)
{
    for (const MediaFile& file : files) {
        if (scanState_.isWaiting(file.filePath().filePath()))
            continue;
        ScanEntry entry;
        entry.mediaFile = file;
        entry.resolution = Fill;
        entry.hash = file.hash();
        scanState_.enqueue(entry);
    }
}

ScanEntry FileReconcilerThread::takePendingScan(const QString& fullPath)
{
    return scanState_.takePending(fullPath);
}

void FileReconcilerThread::returnHotEntry(const ScanEntry& entry)
{
    scanState_.returnHotEntry(entry);
}

void FileReconcilerThread::forgetFile(const MediaFile& file)
{
    const QString path = file.filePath().filePath();
    scanState_.cancelFile(path);
    takePendingScan(path);
}

void FileReconcilerThread::setHotScanning(const MediaList& items, PrioritizeScanningHint hint)
{
    if (QThread::currentThread() == workerThread()) {
        applyHotScanning(items, hint);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, items, hint] { applyHotScanning(items, hint); }, Qt::QueuedConnection);
}

void FileReconcilerThread::applyHotScanning(const MediaList& items, PrioritizeScanningHint hint)
{
    if (hint < Replace || hint > Withdraw)
        return;
    QList<ScanEntry>& hot = scanState_.hot;
    if (hint == Withdraw) {
        for (const MediaItem& item : items) {
            const FilePathString p = item.filePath();
            for (int i = 0; i < hot.size(); ++i) {
                const FilePathString h = hot.at(i).mediaFile.filePath();
                if (h.folder == p.folder && h.fileName == p.fileName) {
                    returnHotEntry(hot.takeAt(i));
                    break;
                }
            }
        }
        return;
    }
    if (hint == Replace) {
        const QList<ScanEntry> previous = hot;
        hot.clear();
        for (const ScanEntry& e : previous)
            returnHotEntry(e);
    }
    QList<ScanEntry> fresh;
    for (const MediaItem& item : items) {
        const ScanEntry e = takePendingScan(item.filePath().filePath());
        if (!e.isEmpty())
            fresh.append(e);
    }
    if (hint == Prepend)
        hot = fresh + hot;
    else
        hot += fresh;
}

QStringList FileReconcilerThread::activityReport() const
{
    const auto joined = [](const Stateful* s) { return s ? s->stateLines().join(QLatin1Char(';')) : QString(); };
    return {QStringLiteral("FileScanner: %1").arg(joined(fileScannerLines_.load())),
            QStringLiteral("MetadataParser: %1").arg(joined(metadataScannerLines_.load())),
            QStringLiteral("Reconciler: %1").arg(Stateful::stateLines().join(QLatin1Char(';')))};
}

void FileReconcilerThread::setActivitySources(const Stateful* fileScanner, const Stateful* metadataScanner)
{
    fileScannerLines_.store(fileScanner);
    metadataScannerLines_.store(metadataScanner);
}

void FileReconcilerThread::dropPendingScansUnder(const FolderString& path, const FolderStringList& excluded)
{
    QStringList ex;
    for (const FolderString& e : excluded)
        ex.append(e.toString());
    scanState_.cancelFilesUnder(path.toString(), ex);
    scanState_.dropUnder(path.toString(), ex);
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
    dropPendingScansUnder(path, excluded);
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
