#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"

#include <algorithm>
#include <map>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QtDebug>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "FrameworkLib/mediapool/PoolLockHold.h"
#include "FrameworkLib/mediapool/VirtualPathRegistryBridge.h"
#include "FrameworkLib/mediapool/VirtualPathsUpdaterPrivate.h"
#include "FrameworkLib/util/StringUtils.h"

// ---------------------------------------------------------------------------------------
// Lock order

namespace {
thread_local unsigned heldLocks = 0;
} // namespace

bool PoolLockOrder::enter(Lock lock)
{
    // The media files table's lock may sit inside the items lock; every other pool lock is
    // taken only when this thread holds none.
    bool ok = heldLocks == 0 || (lock == MediaFiles && heldLocks == (1u << Items));
    heldLocks |= (1u << lock);
    return ok;
}

void PoolLockOrder::leave(Lock lock)
{
    heldLocks &= ~(1u << lock);
}

bool PoolLockOrder::holdsAny()
{
    return heldLocks != 0;
}

using namespace PoolLocks;

namespace {

int loaderPriority(bool urgent)
{
    return urgent ? MediaItemsRequest::UrgentPriority : 50;
}

void setFlag(bool* flag, bool value)
{
    if (flag)
        *flag = value;
}

struct PathLess
{
    bool operator()(const QString& a, const QString& b) const { return ks_pathicmp(a, b) < 0; }
};

// The gate the database thread asks before it ends.
class PoolQuitGate : public AbstractDBThreadController
{
public:
    explicit PoolQuitGate(MediaItemsPoolPrivate* pool) : pool_(pool) {}
    void canStop(bool& canStop) override { canStop = pool_->readyToQuit(); }

private:
    MediaItemsPoolPrivate* pool_;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Debounce

qint64 PendingUpdatesSchedule::changed(qint64 now)
{
    if (!waiting_) {
        waiting_ = true;
        first_ = now;
    }
    deadline_ = std::min(now + kQuietMs, first_ + kMaxDelayMs);
    return deadline_;
}

// ---------------------------------------------------------------------------------------
// Core

MediaItemsPoolPrivate::MediaItemsPoolPrivate(const std::shared_ptr<QThread>& thread, const Neighbours& neighbours)
    : n_(neighbours), dbThread_(thread),
      registry_(neighbours.registry ? neighbours.registry : VirtualPathRegistryBridge::instance()),
      searchRequest_(new MediaItemsRequest())
{
    Q_ASSERT(n_.loader && n_.buffer && n_.cache);
    pendingUpdatesTimer_ = new QTimer(this);
    pendingUpdatesTimer_->setSingleShot(true);
    pendingUpdatesTimer_->setInterval(int(PendingUpdatesSchedule::kQuietMs));
    connect(pendingUpdatesTimer_, &QTimer::timeout, this, &MediaItemsPoolPrivate::processPendingUpdatesTimeout);

    n_.loader->setListener(this);
    updater_ = new MediaItemsUpdaterPrivate();
    vpUpdater_ = new VirtualPathsUpdaterPrivate();

    if (thread) {
        if (auto* db = qobject_cast<DBThread*>(thread.get())) {
            if (!db->isRunning()) {
                gate_ = std::make_unique<PoolQuitGate>(this);
                db->setController(gate_.get());
            }
        }
        moveToThread(thread.get());
        connect(thread.get(), &QThread::finished, this, &MediaItemsPoolPrivate::cleanup);
        if (!thread->isRunning())
            thread->start(QThread::InheritPriority);
    }

    connectUpdaterSignals();
    connectUpdater();
    n_.cache->setActive(true);

    // The catalogue ids first, then the hash counts, ahead of everything queued later.
    MediaItemsRequestPtr ids(
        new MediaItemsRequest(MediaItemsRequest::IdsAndVirtualPaths, MediaItemsRequest::UrgentPriority));
    n_.loader->addRequest(ids);
    MediaItemsRequestPtr hashes(
        new MediaItemsRequest(MediaItemsRequest::HashCounts, MediaItemsRequest::UrgentPriority));
    hashLoadQueued_ = true;
    n_.loader->addRequest(hashes);
}

MediaItemsPoolPrivate::~MediaItemsPoolPrivate()
{
    updater_->stopListening();
    updater_->deleteLater();
    vpUpdater_->stopListening();
    vpUpdater_->deleteLater();
    n_.loader->setListener(nullptr);
}

void MediaItemsPoolPrivate::cleanup()
{
    n_.cache->setActive(false);
    pendingUpdatesTimer_->stop();
    ReadHold hold(pendingLock_, PoolLockOrder::Pending);
    if (!pendingUpdates_.isEmpty())
        logMessage(QStringLiteral("Media items pool: %1 item edits were not written before the pool thread ended.")
                       .arg(pendingUpdates_.size()));
}

qint64 MediaItemsPoolPrivate::now() const
{
    if (n_.clock)
        return n_.clock();
    static QElapsedTimer monotonic;
    static const bool started = (monotonic.start(), true);
    Q_UNUSED(started);
    return monotonic.elapsed();
}

bool MediaItemsPoolPrivate::onPoolThread() const
{
    return QThread::currentThread() == thread();
}

bool MediaItemsPoolPrivate::folderLoaded(const FolderString& folder, bool recursive) const
{
    if (folderPool_.isEmpty())
        return false;
    if (const FolderKeyEntry* e = folderPool_.entry(folder))
        return recursive ? e->state == LoadState::DeepLoaded : e->state != LoadState::NotLoaded;
    return folderPool_.rootState(folder).state == LoadState::DeepLoaded;
}

bool MediaItemsPoolPrivate::isVirtualPathLoaded(const VirtualPath& path, bool recursive) const
{
    if (const VirtualPathKeyEntry* e = virtualPathPool_.find(path))
        return recursive ? e->state == LoadState::DeepLoaded : e->state != LoadState::NotLoaded;
    return virtualPathPool_.ancestorState(path) == LoadState::DeepLoaded;
}

bool MediaItemsPoolPrivate::isPathLoaded(const VirtualPath& path)
{
    if (path.schemeType() == VirtualPath::FolderScheme) {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        const FolderKeyEntry* e = folderPool_.entry(path.toFolder());
        return e && e->state != LoadState::NotLoaded;
    }
    MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
    const VirtualPathKeyEntry* e = virtualPathPool_.find(path);
    return e && e->state != LoadState::NotLoaded;
}

void MediaItemsPoolPrivate::queueLoad(int kind, const VirtualPath& path, bool recursive, int priority,
                                      const QUuid& poolRequest)
{
    n_.loader->addRequest(MediaItemsRequestPtr(new MediaItemsRequest(kind, path, recursive, priority, poolRequest)));
}

void MediaItemsPoolPrivate::processNow(int kind, const VirtualPath& path, bool recursive)
{
    n_.loader->processRequest(MediaItemsRequestPtr(new MediaItemsRequest(kind, path, recursive, 50)));
}

void MediaItemsPoolPrivate::takeFolderPoolError()
{
    if (folderPool_.hasError()) {
        folderPool_.takeError(nullptr);
        qDebug().noquote() << folderPool_;
    }
}

// ---------------------------------------------------------------------------------------
// Reads

void MediaItemsPoolPrivate::dumpFolderPool()
{
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    qDebug().noquote() << folderPool_;
}

MediaList MediaItemsPoolPrivate::folderMediaItems(const FolderString& folder, bool recursive, bool urgent,
                                                  MediaItemsWatcher* watcher, bool* more)
{
    MediaList out;
    bool needsLoad = true;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        needsLoad = folderPool_.isEmpty() ? true : folderPool_.itemsOf(out, folder, recursive);
        // Every read points its watcher before it queues the load: the loader may end the
        // load before the read returns, and a watcher connected after that never hears it.
        pointWatcher(watcher, VirtualPath(folder), recursive, needsLoad);
        if (needsLoad)
            queueLoad(MediaItemsRequest::FolderItems, VirtualPath(folder), recursive, loaderPriority(urgent));
    }
    setFlag(more, needsLoad);
    return out;
}

MediaFileList MediaItemsPoolPrivate::folderMediaFiles(const FolderString& folder, MediaItemsWatcher* watcher,
                                                      bool* more)
{
    MediaFileList out;
    bool needsLoad = true;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        needsLoad = folderPool_.isEmpty() ? true : folderPool_.filesOf(out, folder, false);
        pointWatcher(watcher, VirtualPath(folder), false, needsLoad);
        if (needsLoad)
            queueLoad(MediaItemsRequest::FolderItems, VirtualPath(folder), false, 50);
    }
    setFlag(more, needsLoad);
    return out;
}

FolderStringList MediaItemsPoolPrivate::folderSubfolders(const FolderString& folder, MediaItemsWatcher* watcher,
                                                         bool* more)
{
    FolderStringList out;
    bool needsLoad = true;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        needsLoad = folderPool_.isEmpty() ? true : folderPool_.folderKeysWithFiles(out, folder);
        pointWatcher(watcher, VirtualPath(folder), false, needsLoad);
        if (needsLoad)
            queueLoad(MediaItemsRequest::Subfolders, VirtualPath(folder), false, 50);
    }
    setFlag(more, needsLoad);
    return out;
}

MediaFile MediaItemsPoolPrivate::mediaFile(const FilePathString& filePath, bool* found)
{
    setFlag(found, false);
    if (filePath.fileName.isEmpty())
        return MediaFile();
    MediaFile out;
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    const bool needsLoad = folderPool_.findFile(out, filePath);
    const bool has = !needsLoad && !out.filePath().fileName.isEmpty();
    setFlag(found, has);
    return has ? out : MediaFile();
}

MediaList MediaItemsPoolPrivate::mediaItemsForFiles(const MediaFileList& files, bool* more)
{
    setFlag(more, false);
    MediaList out;
    bool dump = false;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        for (const MediaFile& file : files) {
            MediaItem found;
            if (folderPool_.findItem(found, file.virtualFilePath()))
                dump = true;
            else if (!found.isNull())
                out.append(found);
        }
    }
    // One dump per call, written after the lock is released: at a hundred thousand items it
    // runs to megabytes.
    if (dump)
        dumpFolderPool();
    return out;
}

VirtualMediaItem MediaItemsPoolPrivate::virtualMediaItem(const MediaItem& item, bool* more)
{
    setFlag(more, false);
    const FilePathString path = item.filePath();
    if (path.folder.isEmpty() || path.fileName.isEmpty())
        return VirtualMediaItem();
    MediaList items;
    bool needsLoad = true;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        folderPool_.itemsOfFile(items, path);
        needsLoad = !folderLoaded(FolderString(path.folder), false);
    }
    setFlag(more, needsLoad);
    return items.isEmpty() ? VirtualMediaItem() : VirtualMediaItem(items);
}

OrderedMediaCollection MediaItemsPoolPrivate::currentCollection(const VirtualPath& path, bool recursive, bool* more)
{
    bool needsLoad = true;
    OrderedMediaCollection out;
    if (path.schemeType() == VirtualPath::FolderScheme) {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        out = folderPool_.pathCollection(path.toFolder(), recursive, &needsLoad);
    } else {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        out = virtualPathPool_.pathCollection(path, recursive, &needsLoad);
    }
    setFlag(more, needsLoad);
    return out;
}

OrderedMediaCollection MediaItemsPoolPrivate::loadCollection(const VirtualPath& path, bool recursive, bool* more,
                                                             bool urgent, MediaItemsWatcher* watcher)
{
    bool needsLoad = true;
    OrderedMediaCollection out;
    if (path.schemeType() == VirtualPath::FolderScheme) {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        FolderKeyOrderedPool::FilteredCollection fc = folderPool_.filteredPathCollection(path.toFolder(), recursive);
        out = fc.collection;
        needsLoad = fc.needsLoad;
        pointWatcher(watcher, path, recursive, needsLoad);
        if (needsLoad)
            queueLoad(MediaItemsRequest::FolderItems, path, recursive, loaderPriority(urgent));
    } else {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        out = virtualPathPool_.pathCollection(path, recursive, &needsLoad);
        pointWatcher(watcher, path, recursive, needsLoad);
        if (needsLoad)
            queueLoad(MediaItemsRequest::VirtualPathItems, path, recursive, loaderPriority(urgent));
        hold.unlock();
        if (path.isQuery())
            emit watchDynamicVirtualPath(path);
    }
    setFlag(more, needsLoad);
    return out;
}

FolderSet MediaItemsPoolPrivate::virtualPathFolders(const VirtualPath& path, bool recursive, bool* more, bool urgent,
                                                    MediaItemsWatcher* watcher)
{
    bool needsLoad = true;
    FolderSet out;
    {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        out = virtualPathPool_.foldersOf(path, recursive, &needsLoad);
        pointWatcher(watcher, path, recursive, needsLoad);
        if (needsLoad)
            queueLoad(MediaItemsRequest::VirtualPathItems, path, recursive, loaderPriority(urgent));
    }
    setFlag(more, needsLoad);
    return out;
}

bool MediaItemsPoolPrivate::loadFolder(const FolderString& folder, bool recursive, bool urgent,
                                       MediaItemsWatcher* watcher)
{
    bool loaded = false;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        loaded = folderLoaded(folder, recursive);
        pointWatcher(watcher, VirtualPath(folder), recursive, !loaded);
        if (!loaded)
            queueLoad(MediaItemsRequest::FolderItems, VirtualPath(folder), recursive, loaderPriority(urgent));
    }
    return !loaded;
}

MediaFileList MediaItemsPoolPrivate::mediaFilesByHash(const QUuid& hash, bool* more)
{
    bool incomplete = false;
    MediaFileList out = mediaFilesPool_.mediaFilesByHash(hash, &incomplete);
    // Until the counts are in, memory cannot tell that it holds every file of a hash.
    if (!mediaFilesPool_.hashCountsLoaded())
        incomplete = true;
    if (incomplete) {
        MediaItemsRequestPtr req(new MediaItemsRequest(MediaItemsRequest::FilesByHash, 50));
        req->hash = hash;
        n_.loader->addRequest(req);
    }
    setFlag(more, incomplete);
    return out;
}

bool MediaItemsPoolPrivate::containsHash(const QUuid& hash)
{
    return !mediaFilesPool_.hashCountsLoaded() || mediaFilesPool_.containsHash(hash);
}

bool MediaItemsPoolPrivate::containsMediaFile(const MediaFile& file)
{
    if (file.filePath().fileName.isEmpty() || file.hash().isNull())
        return false;
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    return folderPool_.isFileTrashed(file.filePath(), file.hash());
}

void MediaItemsPoolPrivate::checkPoolConsistency(const FolderString&) {}

void MediaItemsPoolPrivate::checkPoolVsFS(const FolderString& folder)
{
    FolderKeyOrderedPool::DiskCheckInput input;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        input = folderPool_.diskCheckInput(folder);
    }
    FolderKeyOrderedPool::checkVsFS(input);
}

void MediaItemsPoolPrivate::checkPoolVsFSVsDB(const FolderString&) {}

// ---------------------------------------------------------------------------------------
// Loader results

void MediaItemsPoolPrivate::aboutToProcessRequest(MediaItemsRequest& request)
{
    switch (request.kind) {
    case MediaItemsRequest::VirtualPathItems: {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        request.abandoned = isVirtualPathLoaded(request.path, request.recursive);
        break;
    }
    case MediaItemsRequest::FilesByHash: {
        bool incomplete = false;
        mediaFilesPool_.mediaFilesByHash(request.hash, &incomplete);
        request.abandoned = mediaFilesPool_.hashCountsLoaded() && !incomplete;
        break;
    }
    case MediaItemsRequest::FolderItems: {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        request.abandoned = folderLoaded(request.path.toFolder(), request.recursive);
        break;
    }
    default: break;
    }
}

void MediaItemsPoolPrivate::requestAbandoned(const MediaItemsRequestPtr& request)
{
    if (request->fileName.isEmpty()) {
        emit AbstractMediaItemsPoolPrivate::virtualPathLoadFinished(request->path, request->recursive);
    } else {
        emit mediaItemLoaded(request->path.toFolder().toString(), request->fileName,
                             MediaItem(std::make_shared<MediaItem::Data>(MediaItem::NullItemType)));
    }
    completePoolRequest(request, true);
}

void MediaItemsPoolPrivate::requestProcessed(const MediaItemsRequestPtr& request, bool success)
{
    completePoolRequest(request, success);
}

void MediaItemsPoolPrivate::onHashesLoadFinished(const MediaItemsRequestPtr&, const QHash<uint, int>& hashes,
                                                 bool success)
{
    hashLoadQueued_ = false;
    if (!success) {
        // Installing a partial table would make every unknown file look new: stay unloaded
        // (containsHash answers true) and read the counts again.
        logMessage(QStringLiteral("Media items pool: reading the catalogue's file counts failed; reading them again."));
        hashLoadQueued_ = true;
        n_.loader->addRequest(MediaItemsRequestPtr(
            new MediaItemsRequest(MediaItemsRequest::HashCounts, MediaItemsRequest::UrgentPriority)));
        return;
    }
    MediaFilesPoolPrivate::HashCounts counts = hashes;
    mediaFilesPool_.setHashCounts(counts);
}

void MediaItemsPoolPrivate::onVirtualPathsLoadFinished(const MediaItemsRequestPtr&, const QSet<VirtualPath>& paths,
                                                       bool)
{
    for (const VirtualPath& p : paths)
        registry_->addVirtualPath(p);
}

void MediaItemsPoolPrivate::onMediaFoldersLoadFinished(const MediaItemsRequestPtr& request,
                                                       const FolderStringList& subfolders, bool)
{
    emit mediaFoldersRetrieved(request->path.toFolder(), subfolders);
}

void MediaItemsPoolPrivate::onMediaFilesLoadFinished(const MediaItemsRequestPtr& request, const MediaFileList& files,
                                                     const FolderSet& folders, bool success)
{
    if (success) {
        QStringList sorted = folders.values();
        std::sort(sorted.begin(), sorted.end(), PathLess());
        for (const QString& f : sorted) {
            bool loaded = false;
            {
                ReadHold hold(itemsLock_, PoolLockOrder::Items);
                loaded = folderLoaded(FolderString(f), false);
            }
            if (!loaded)
                processNow(MediaItemsRequest::FolderItems, VirtualPath(FolderString(f)), false);
        }
    }
    emit mediaFilesLoadFinished(request->hash, files);
}

bool MediaItemsPoolPrivate::onAboutToLoadVirtualPath(const VirtualPath& path)
{
    return !isPathLoaded(path);
}

void MediaItemsPoolPrivate::virtualPathLoaded(const MediaItemsRequestPtr&, const VirtualPath& path, bool,
                                              const MediaList& items)
{
    if (path.schemeType() == VirtualPath::FolderScheme) {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        MediaList loaded;
        if (folderPool_.load(path.toFolder(), items, loaded)) {
            orderCheck(PoolLockOrder::MediaFiles);
            mediaFilesPool_.load(loaded);
            PoolLockOrder::leave(PoolLockOrder::MediaFiles);
        }
        takeFolderPoolError();
        emit AbstractMediaItemsPoolPrivate::virtualPathLoaded(path, false, loaded);
        return;
    }
    std::map<QString, bool, PathLess> folders;
    {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        virtualPathPool_.insert(path, items);
        MediaList held;
        virtualPathPool_.itemsOf(held, path, false);
        for (const MediaItem& mi : held)
            folders[mi.filePath().folder] = true;
        emit AbstractMediaItemsPoolPrivate::virtualPathLoaded(path, false, items);
    }
    for (const auto& f : folders)
        queueLoad(MediaItemsRequest::FolderItems, VirtualPath(FolderString(f.first)), false, 50);
}

void MediaItemsPoolPrivate::virtualPathLoadFinished(const MediaItemsRequestPtr& request, const VirtualPath& path,
                                                    bool recursive, bool success)
{
    Q_UNUSED(request);
    if (!success) {
        emit virtualPathLoadFailed(path, recursive);
        return;
    }
    if (recursive) {
        if (path.schemeType() == VirtualPath::FolderScheme) {
            WriteHold hold(itemsLock_, PoolLockOrder::Items);
            if (!folderPool_.entry(path.toFolder()))
                folderPool_.addKey(path.toFolder(), LoadState::NotLoaded);
            folderPool_.setSubtreeState(path.toFolder(), LoadState::DeepLoaded);
            takeFolderPoolError();
        } else {
            MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
            virtualPathPool_.markDeepLoaded(path);
        }
    }
    emit AbstractMediaItemsPoolPrivate::virtualPathLoadFinished(path, recursive);
}

// ---------------------------------------------------------------------------------------
// Pool requests

int MediaItemsPoolPrivate::requestPriority(int poolPriority)
{
    switch (poolPriority) {
    case 10: return 100;
    case 90: return 0;
    case 100: return -100;
    default: return 50;
    }
}

PoolRequest* MediaItemsPoolPrivate::requestMediaItem(const MediaItem& item)
{
    MutexHold hold(requestsMutex_, PoolLockOrder::Requests);
    PRPVmi request(item);
    auto* handle = new PoolRequest(request);
    requestQueue_.append(request);
    QMetaObject::invokeMethod(this, "processNextRequest", Qt::QueuedConnection);
    return handle;
}

void MediaItemsPoolPrivate::enqueueRequest(const PoolRequestPrivate& request)
{
    MutexHold hold(requestsMutex_, PoolLockOrder::Requests);
    requestQueue_.append(request);
    QMetaObject::invokeMethod(this, "processNextRequest", Qt::QueuedConnection);
}

int MediaItemsPoolPrivate::queuedRequestCount() const
{
    QMutexLocker lock(&requestsMutex_);
    return requestQueue_.size();
}

void MediaItemsPoolPrivate::processNextRequest()
{
    MutexHold hold(requestsMutex_, PoolLockOrder::Requests);
    while (!requestQueue_.isEmpty()) {
        PoolRequestPrivate request = requestQueue_.takeFirst();
        hold.unlock();
        processRequest(request);
        hold.relock();
        const int state = request.d->state.load();
        if (state != PoolRequestPrivate::Done && state != PoolRequestPrivate::Failed) {
            requestQueue_.prepend(request);
            return;
        }
    }
}

void MediaItemsPoolPrivate::processRequest(PoolRequestPrivate request)
{
    if (!loadRequest(request))
        executeRequest(request);
}

bool MediaItemsPoolPrivate::loadRequest(PoolRequestPrivate request)
{
    PoolRequestPrivate::Private* d = request.d.get();
    const int state = d->state.load();
    if (state == PoolRequestPrivate::Loading)
        return true;
    if (state != PoolRequestPrivate::Created)
        return false;
    // A request with nothing to load goes straight on to be carried out.
    if (d->isLoaded()) {
        d->setState(PoolRequestPrivate::Loaded);
        return false;
    }
    d->setState(PoolRequestPrivate::Loading);
    if (d->requestClass == PoolRequestPrivate::MediaItemClass) {
        auto* vd = static_cast<PRPVmi::Private*>(d);
        const FolderString folder(vd->item.filePath().folder);
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        if (folderLoaded(folder, false)) {
            hold.unlock();
            bool more = false;
            const VirtualMediaItem vmi = virtualMediaItem(vd->item, &more);
            d->setItemResult(vmi, !more);
        } else {
            pendingRequests_.insert(d->id, request);
            queueLoad(MediaItemsRequest::FolderItems, VirtualPath(folder), false, requestPriority(d->priority), d->id);
        }
    } else if (d->requestClass == PoolRequestPrivate::VirtualPathClass) {
        auto* vd = static_cast<PRPVirtualPath::Private*>(d);
        for (const VirtualPath& path : vd->paths) {
            MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
            if (isVirtualPathLoaded(path, vd->recursive)) {
                if (!virtualPathPool_.find(path)) {
                    virtualPathPool_.entryFor(path).state = LoadState::DeepLoaded;
                    virtualPathPool_.addBranchFor(path, false);
                }
                hold.unlock();
                d->virtualPathLoaded(path, true);
            } else {
                pendingRequests_.insert(d->id, request);
                queueLoad(MediaItemsRequest::VirtualPathItems, path, vd->recursive, requestPriority(d->priority),
                          d->id);
            }
        }
    }
    return d->state.load() == PoolRequestPrivate::Loading;
}

bool MediaItemsPoolPrivate::executeRequest(PoolRequestPrivate request)
{
    PoolRequestPrivate::Private* d = request.d.get();
    const int state = d->state.load();
    if (state == PoolRequestPrivate::Executing)
        return true;
    if (state != PoolRequestPrivate::Loaded)
        return false;
    d->setState(PoolRequestPrivate::Executing);
    d->execute();
    if (d->state.load() == PoolRequestPrivate::Executing && d->requestClass == PoolRequestPrivate::VirtualPathClass) {
        if (n_.virtualPathsUpdater) {
            QMetaObject::invokeMethod(
                this,
                [this, request]() {
                    const bool ok = n_.virtualPathsUpdater->processRequest(request);
                    request.d->setState(ok ? PoolRequestPrivate::Done : PoolRequestPrivate::Failed);
                    processNextRequest();
                },
                Qt::QueuedConnection);
        } else {
            // The virtual-paths updater runs it in its own thread and hands it back to
            // processRequestCallback; with the updater gone the event is dropped.
            VirtualPathsUpdaterPrivate* u = vpUpdater_;
            QMetaObject::invokeMethod(
                u, [u, request]() { u->prepareProcessRequest(request); }, Qt::QueuedConnection);
        }
    }
    return true;
}

void MediaItemsPoolPrivate::completePoolRequest(const MediaItemsRequestPtr& request, bool success)
{
    if (request->poolRequestId.isNull())
        return;
    const auto it = pendingRequests_.constFind(request->poolRequestId);
    if (it == pendingRequests_.constEnd())
        return;
    PoolRequestPrivate pr = it.value();
    PoolRequestPrivate::Private* d = pr.d.get();
    if (d->requestClass == PoolRequestPrivate::MediaItemClass) {
        if (success) {
            bool more = false;
            const VirtualMediaItem vmi = virtualMediaItem(static_cast<PRPVmi::Private*>(d)->item, &more);
            d->setItemResult(vmi, !more);
        } else {
            // The load failed: the waiting caller hears it rather than an empty success.
            d->setState(PoolRequestPrivate::Failed);
        }
    } else {
        d->virtualPathLoaded(request->path, success);
    }
    if (d->state.load() != PoolRequestPrivate::Loading) {
        pendingRequests_.remove(request->poolRequestId);
        QMetaObject::invokeMethod(this, "processNextRequest", Qt::QueuedConnection);
    }
}

bool MediaItemsPoolPrivate::readyToQuit()
{
    flushChanges();
    bool waiting = false;
    {
        MutexHold hold(requestsMutex_, PoolLockOrder::Requests);
        for (const PoolRequestPrivate& r : qAsConst(requestQueue_)) {
            if (!(r.d->flags & PoolRequestPrivate::MayOutliveThread))
                waiting = true;
        }
    }
    const bool changes = hasPendingChanges();
    if (!waiting && !changes) {
        quitAskedAt_ = -1;
        return true;
    }
    const qint64 t = now();
    if (quitAskedAt_ < 0)
        quitAskedAt_ = t;
    if (waiting && t - quitAskedAt_ >= kQuitDeadlineMs) {
        QList<PoolRequestPrivate> failed;
        {
            MutexHold hold(requestsMutex_, PoolLockOrder::Requests);
            failed = requestQueue_;
            requestQueue_.clear();
        }
        for (const PoolRequestPrivate& r : qAsConst(failed)) {
            logMessage(QStringLiteral("Media items pool: request %1 (kind %2) did not finish before the pool thread "
                                      "quit; it failed.")
                           .arg(r.d->id.toString())
                           .arg(r.d->kind));
            pendingRequests_.remove(r.d->id);
            r.d->setState(PoolRequestPrivate::Failed);
        }
        quitDeadlinePassed_ = true;
        waiting = false;
    }
    return !waiting && !changes;
}

// ---------------------------------------------------------------------------------------
// Pending updates, flushing and operations

void MediaItemsPoolPrivate::updateChangedMediaItemsCallback(const MediaList& items)
{
    if (items.isEmpty())
        return;
    if (quitDeadlinePassed_) {
        for (const MediaItem& mi : items)
            logMessage(QStringLiteral("Media items pool: item %1 changed after the pool began to quit.")
                           .arg(mi.id().toString()));
    }
    {
        WriteHold hold(pendingLock_, PoolLockOrder::Pending);
        for (const MediaItem& mi : items)
            pendingUpdates_.insert(mi.id(), mi.detachedCopy());
        schedule_.changed(now());
    }
    // A burst of edits (a keyword on thousands of items) needs one pass over the pending
    // copies, not one per edit.
    if (!pendingInvokeQueued_.exchange(true))
        QMetaObject::invokeMethod(this, "processPendingUpdates", Qt::QueuedConnection);
}

void MediaItemsPoolPrivate::armPendingTimer()
{
    qint64 wait = 0;
    {
        ReadHold hold(pendingLock_, PoolLockOrder::Pending);
        if (!schedule_.isWaiting())
            return;
        wait = std::max<qint64>(0, schedule_.deadline() - now());
    }
    pendingUpdatesTimer_->start(int(wait));
}

void MediaItemsPoolPrivate::processPendingUpdates()
{
    pendingInvokeQueued_ = false;
    MediaList items;
    {
        ReadHold hold(pendingLock_, PoolLockOrder::Pending);
        items = pendingUpdates_.values();
    }
    armPendingTimer();
    n_.cache->addPending(5, items);
}

void MediaItemsPoolPrivate::handOverPending()
{
    schedule_.handedOver();
    if (pendingUpdates_.isEmpty())
        return;
    // The pending copies are already detached: they are written as they were handed over.
    n_.buffer->add(5, pendingUpdates_.values());
    pendingUpdates_.clear();
}

void MediaItemsPoolPrivate::processPendingUpdatesTimeout()
{
    {
        WriteHold hold(pendingLock_, PoolLockOrder::Pending);
        if (pendingUpdates_.isEmpty() || now() >= schedule_.deadline()) {
            handOverPending();
            return;
        }
    }
    armPendingTimer();
}

void MediaItemsPoolPrivate::flushPendingUpdates(const MediaList& items)
{
    if (items.isEmpty())
        return;
    WriteHold hold(pendingLock_, PoolLockOrder::Pending);
    MediaList taken;
    for (const MediaItem& mi : items) {
        const auto it = pendingUpdates_.find(mi.id());
        if (it != pendingUpdates_.end()) {
            taken.append(it.value());
            pendingUpdates_.erase(it);
        }
    }
    if (pendingUpdates_.isEmpty())
        schedule_.handedOver();
    if (!taken.isEmpty())
        n_.buffer->add(5, taken);
}

void MediaItemsPoolPrivate::queueChanges(int type, const MediaList& items)
{
    if (type == 5)
        flushPendingUpdates(items);
    MediaList copies;
    copies.reserve(items.size());
    for (const MediaItem& mi : items)
        copies.append(mi.detachedCopy());
    WriteHold hold(pendingLock_, PoolLockOrder::Pending);
    n_.buffer->add(type, copies);
}

void MediaItemsPoolPrivate::flushChanges()
{
    quint64 target = 0;
    {
        QMutexLocker lock(&flushMutex_);
        target = flushRequested_;
    }
    {
        WriteHold hold(pendingLock_, PoolLockOrder::Pending);
        handOverPending();
    }
    pendingUpdatesTimer_->stop();
    n_.buffer->flush(false);
    QMutexLocker lock(&flushMutex_);
    flushCompleted_ = std::max(flushCompleted_, target);
    flushDone_.wakeAll();
}

void MediaItemsPoolPrivate::flush()
{
    flushAndWait(kFlushDeadlineMs);
}

bool MediaItemsPoolPrivate::flushAndWait(int deadlineMs)
{
    if (onPoolThread()) {
        // A queued flush would never run while this thread waits for it.
        flushChanges();
        return !n_.buffer->hasPendingChanges() && inFlight_ == 0;
    }
    if (!isRunning())
        return false;
    {
        std::shared_ptr<QThread> t = dbThread_.lock();
        auto* db = qobject_cast<DBThread*>(t.get());
        if (!t || (db && db->isQuitting()))
            return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    quint64 target = 0;
    {
        QMutexLocker lock(&flushMutex_);
        target = ++flushRequested_;
    }
    QMetaObject::invokeMethod(this, "flushChanges", Qt::QueuedConnection);
    {
        QMutexLocker lock(&flushMutex_);
        while (flushCompleted_ < target) {
            if (!isRunning() || elapsed.elapsed() >= deadlineMs) {
                logMessage(QStringLiteral("Media items pool: flush gave up before the pool thread handed the "
                                          "changes over."));
                return false;
            }
            flushDone_.wait(&flushMutex_, kFlushSliceMs);
        }
    }
    // Handed over; now wait until the writer has run what it was given.
    while (n_.buffer->hasPendingChanges() || inFlight_ > 0) {
        if (!isRunning() || elapsed.elapsed() >= deadlineMs) {
            logMessage(QStringLiteral("Media items pool: flush gave up before the catalogue wrote the changes."));
            return false;
        }
        QThread::msleep(kFlushSliceMs / 10);
    }
    return true;
}

bool MediaItemsPoolPrivate::isRunning()
{
    std::shared_ptr<QThread> t = dbThread_.lock();
    return t && t->isRunning();
}

bool MediaItemsPoolPrivate::hasPendingChanges()
{
    {
        ReadHold hold(pendingLock_, PoolLockOrder::Pending);
        if (!pendingUpdates_.isEmpty())
            return true;
    }
    return n_.buffer->hasPendingChanges() || inFlight_ > 0 || unapplied_ > 0;
}

int MediaItemsPoolPrivate::pendingUpdateCount() const
{
    QReadLocker lock(&pendingLock_);
    return pendingUpdates_.size();
}

qint64 MediaItemsPoolPrivate::pendingDeadline() const
{
    QReadLocker lock(&pendingLock_);
    return schedule_.isWaiting() ? schedule_.deadline() : -1;
}

void MediaItemsPoolPrivate::onDBOpStarted(int type, const MediaList& items, const void* op)
{
    if (!op)
        return;
    MediaList opItems = items;
    if (type == 8) {
        // A move of whole folders names folders, not items: collect what they hold.
        opItems.clear();
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        for (const MediaItem& mi : items) {
            MediaList inFolder;
            folderPool_.itemsOf(inFolder, FolderString(mi.filePath().folder), false);
            opItems += inFolder;
        }
    }
    if (!dbOpsInFlight_.contains(op))
        ++inFlight_;
    dbOpsInFlight_.insert(op, InFlight{type, opItems});
    n_.cache->opStarted(type, opItems);
}

void MediaItemsPoolPrivate::onDBOpDone(const void* op)
{
    if (!op)
        return;
    InFlight entry;
    const auto it = dbOpsInFlight_.find(op);
    if (it != dbOpsInFlight_.end()) {
        entry = it.value();
        dbOpsInFlight_.erase(it);
        --inFlight_;
    }
    n_.cache->opDone(entry.type, entry.items);
}

// ---------------------------------------------------------------------------------------
// Search and live filters

QSet<QUuid> MediaItemsPoolPrivate::searchMediaItems(const SearchCriteria& criteria, const VirtualPath& path,
                                                    bool recursive, bool urgent, MediaItemsWatcher* watcher,
                                                    bool* searching)
{
    MutexHold hold(searchMutex_, PoolLockOrder::Search);
    searchRequest_->cancelled.exchange(true);
    n_.cache->clearSearch();
    searchId_ = QUuid();
    if (!criteria.isEmpty() && !path.isEmpty()) {
        pointWatcher(watcher, path, recursive, true);
        MediaItemsRequestPtr req(new MediaItemsRequest(MediaItemsRequest::Search, path, recursive, urgent ? -100 : 50));
        req->criteria = criteria;
        searchRequest_ = req;
        n_.loader->addRequest(req);
    }
    setFlag(searching, !criteria.isEmpty());
    return {};
}

void MediaItemsPoolPrivate::onSearchMediaItemsFinished(const MediaItemsRequestPtr& request, const QSet<QUuid>& ids,
                                                       bool success)
{
    const UniPath path(request->path, request->recursive);
    {
        MutexHold hold(searchMutex_, PoolLockOrder::Search);
        if (request->cancelled.load())
            return;
        searchResults_ = ids;
        if (success) {
            const QUuid id = QUuid::createUuid();
            MediaList added, removed;
            if (n_.cache->search(path, request->criteria, &added, &removed, id)) {
                searchId_ = id;
                for (const MediaItem& mi : qAsConst(added))
                    searchResults_.insert(mi.id());
                for (const MediaItem& mi : qAsConst(removed))
                    searchResults_.remove(mi.id());
            }
        }
        emit mediaItemsFound(path, searchResults_);
    }
    if (path.kind() == UniPath::Folder) {
        bool loaded = false;
        {
            ReadHold hold(itemsLock_, PoolLockOrder::Items);
            loaded = folderLoaded(path.folder(), request->recursive);
        }
        if (!loaded)
            processNow(MediaItemsRequest::FolderItems, request->path, request->recursive);
    }
}

MediaList MediaItemsPoolPrivate::poolItemsForIds(const MediaList& items) const
{
    // The pool's own item for each: looked up by file identity, duplicates dropped.
    MediaList out;
    QSet<QUuid> seen;
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    for (const MediaItem& mi : items) {
        if (seen.contains(mi.id()))
            continue;
        seen.insert(mi.id());
        MediaItem found;
        if (!folderPool_.findItem(found, mi.virtualFilePath()) && !found.isNull() && found.id() == mi.id())
            out.append(found);
    }
    return out;
}

void MediaItemsPoolPrivate::announceByFolder(const UniPath& path, const MediaList& items, const QVariant& data, bool in)
{
    std::map<QString, MediaList, PathLess> byFolder;
    for (const MediaItem& mi : items)
        byFolder[mi.filePath().folder].append(mi);
    for (auto& f : byFolder) {
        std::stable_sort(f.second.begin(), f.second.end(), &FolderKeyOrderedPool::itemLess);
        if (in)
            emit mediaItemsFilteredIn(path, FolderString(f.first), f.second, data);
        else
            emit mediaItemsFilteredOut(path, FolderString(f.first), f.second, data);
    }
}

void MediaItemsPoolPrivate::onFilteredIns(const UniPath& path, const MediaList& items, const QVariant& data)
{
    const MediaList pool = poolItemsForIds(items);
    MediaList changed;
    if (data.userType() == qMetaTypeId<QUuid>() && !data.value<QUuid>().isNull()) {
        MutexHold hold(searchMutex_, PoolLockOrder::Search);
        if (searchId_.isNull() || searchId_ != data.value<QUuid>())
            return;
        for (const MediaItem& mi : pool) {
            if (!searchResults_.contains(mi.id())) {
                searchResults_.insert(mi.id());
                changed.append(mi);
            }
        }
    } else if (path.kind() == UniPath::Virtual && path.virtualPath().isQuery()) {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        VirtualPathKeyEntry& e = virtualPathPool_.entryFor(path.virtualPath());
        for (const MediaItem& mi : pool) {
            if (e.items.insert(mi)) {
                e.trash.remove(mi);
                changed.append(mi);
            }
        }
    }
    announceByFolder(path, changed, data, true);
}

void MediaItemsPoolPrivate::onFilteredOuts(const UniPath& path, const MediaList& items, const QVariant& data)
{
    const MediaList pool = poolItemsForIds(items);
    MediaList changed;
    if (data.userType() == qMetaTypeId<QUuid>() && !data.value<QUuid>().isNull()) {
        MutexHold hold(searchMutex_, PoolLockOrder::Search);
        if (searchId_.isNull() || searchId_ != data.value<QUuid>())
            return;
        for (const MediaItem& mi : pool) {
            if (searchResults_.remove(mi.id()))
                changed.append(mi);
        }
    } else if (path.kind() == UniPath::Virtual && path.virtualPath().isQuery()) {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        VirtualPathKeyEntry& e = virtualPathPool_.entryFor(path.virtualPath());
        for (const MediaItem& mi : pool) {
            if (e.items.remove(mi)) {
                e.trash.insert(mi);
                changed.append(mi);
            }
        }
    }
    announceByFolder(path, changed, data, false);
}

// ---------------------------------------------------------------------------------------
// Keyword and collection bookkeeping

namespace {

bool isKeywordOrCollection(const VirtualPath& p)
{
    return p.schemeType() == VirtualPath::KeywordScheme || p.schemeType() == VirtualPath::CollectionScheme;
}

} // namespace

void MediaItemsPoolPrivate::updateVPSForAddedCallback(const MediaList& items)
{
    MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
    for (const MediaItem& item : items) {
        for (const VirtualPath& p : item.virtualPaths().toSet()) {
            if (!isKeywordOrCollection(p))
                continue;
            const VirtualPath registered = registry_->addVirtualPath(p);
            VirtualPathKeyEntry& e = virtualPathPool_.entryFor(registered.isValid() ? registered : p);
            e.items.insert(item);
            e.trash.remove(item);
        }
    }
}

void MediaItemsPoolPrivate::updateVPSForDeletedCallback(const MediaList& items)
{
    MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
    for (const MediaItem& item : items) {
        for (const VirtualPath& p : item.virtualPaths().toSet()) {
            if (!isKeywordOrCollection(p))
                continue;
            VirtualPathKeyEntry& e = virtualPathPool_.entryFor(p);
            e.items.remove(item);
            e.trash.insert(item);
        }
    }
}

void MediaItemsPoolPrivate::updateVPSForChangedCallback(const QList<QPair<MediaItem, MediaItem>>& changes)
{
    MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
    for (const auto& change : changes) {
        const VirtualPathSet now = change.first.virtualPaths().toSet();
        const VirtualPathSet before = change.second.virtualPaths().toSet();
        for (const VirtualPath& p : now) {
            if (before.contains(p) || !isKeywordOrCollection(p))
                continue;
            const VirtualPath registered = registry_->addVirtualPath(p);
            VirtualPathKeyEntry& e = virtualPathPool_.entryFor(registered.isValid() ? registered : p);
            e.items.insert(change.first);
            e.trash.remove(change.first);
        }
        for (const VirtualPath& p : before) {
            if (now.contains(p) || !isKeywordOrCollection(p))
                continue;
            VirtualPathKeyEntry& e = virtualPathPool_.entryFor(p);
            e.items.remove(change.first);
            e.trash.insert(change.first);
        }
    }
}

MediaList MediaItemsPoolPrivate::virtualPathItems(const VirtualPath& path, bool recursive) const
{
    MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
    MediaList items;
    virtualPathPool_.itemsOf(items, path, recursive);
    return items;
}

PoolRequest* MediaItemsPoolPrivate::startVirtualPathRequest(int kind, const QList<VirtualPath>& paths, bool recursive)
{
    PRPVirtualPath request(kind, paths, recursive);
    auto* handle = new PoolRequest(request);
    enqueueRequest(request);
    return handle;
}

PoolRequest* MediaItemsPoolPrivate::deleteVirtualPath(const VirtualPath& path)
{
    return startVirtualPathRequest(PoolRequestPrivate::DeleteVirtualPath, {path}, true);
}

PoolRequest* MediaItemsPoolPrivate::moveVirtualPath(const VirtualPath& from, const VirtualPath& to)
{
    return startVirtualPathRequest(PoolRequestPrivate::MoveVirtualPath, {from, to}, true);
}

PoolRequest* MediaItemsPoolPrivate::copyVirtualPath(const VirtualPath& from, const VirtualPath& to, bool recursive)
{
    // The target is loaded too: what the catalogue files under it must stay there.
    return startVirtualPathRequest(PoolRequestPrivate::CopyVirtualPath, {from, to}, recursive);
}

PoolRequest* MediaItemsPoolPrivate::fileVirtualPaths(const QHash<VirtualPath, QSet<QUuid>>& edits)
{
    PRPVirtualPath request(edits);
    auto* handle = new PoolRequest(request);
    enqueueRequest(request);
    return handle;
}

QHash<QUuid, MediaItem> MediaItemsPoolPrivate::itemsForEditIds(const QSet<QUuid>& ids) const
{
    QHash<QUuid, MediaItem> found;
    QSet<QUuid> missing;
    if (n_.idProvider) {
        n_.idProvider->withItemsLocked([&] {
            for (const QUuid& id : ids) {
                const MediaItem item = n_.idProvider->registeredItemLocked(id);
                if (item.isNull())
                    missing.insert(id);
                else
                    found.insert(id, item);
            }
        });
    } else {
        missing = ids;
    }
    const auto take = [&](const MediaList& items) {
        for (const MediaItem& item : items) {
            if (missing.remove(item.id()))
                found.insert(item.id(), item);
        }
    };
    if (!missing.isEmpty()) {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        for (auto it = folderPool_.keyMap().cbegin(); it != folderPool_.keyMap().cend() && !missing.isEmpty(); ++it)
            take(it->items);
    }
    if (!missing.isEmpty()) {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        for (auto it = virtualPathPool_.keyMap().cbegin(); it != virtualPathPool_.keyMap().cend() && !missing.isEmpty();
             ++it)
            take(it->items.toList());
    }
    return found;
}
