#pragma once

#include <atomic>

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QUuid>
#include <QVariant>

#include "FrameworkLib/mediapool/PoolRequest.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

// What the catalogue-backed pool uses of its neighbours, as the interfaces it is written
// against: the catalogue loader, the write buffer, the uncommitted-changes view and the
// virtual-paths updater and registry.

// One catalogue read of the pool, shared by the loader's queue and the pool.
class MediaItemsRequest : public QSharedData
{
public:
    enum Kind
    {
        NoKind = 0,
        HashCounts = 1,
        IdsAndVirtualPaths = 2,
        FolderItems = 3,
        FilesByHash = 4,
        Subfolders = 5,
        Search = 6,
        VirtualPathItems = 7,
        // The loader's names of the same kinds.
        LoadHashes = HashCounts,
        LoadDbIds = IdsAndVirtualPaths,
        Get = FolderItems,
        GetMediaFiles = FilesByHash,
        GetMediaFolders = Subfolders,
        LoadVirtualPath = VirtualPathItems,
    };
    static constexpr int UrgentPriority = -100;

    MediaItemsRequest() = default;
    // Urgent exactly when the priority is the urgent one.
    MediaItemsRequest(int kind, int priority) : priority(priority), urgent(priority == UrgentPriority), kind(kind) {}
    MediaItemsRequest(int kind, const VirtualPath& path, bool recursive, int priority, const QUuid& poolRequestId = {})
        : priority(priority), kind(kind), path(path), recursive(recursive), poolRequestId(poolRequestId)
    {}
    MediaItemsRequest(const MediaItemsRequest& o)
        : QSharedData(o), priority(o.priority), urgent(o.urgent), kind(o.kind), path(o.path), fileName(o.fileName),
          recursive(o.recursive), hash(o.hash), criteria(o.criteria), cancelled(o.cancelled.load()),
          poolRequestId(o.poolRequestId), abandoned(o.abandoned)
    {}

    int priority = 50;
    bool urgent = false;
    int kind = NoKind;
    VirtualPath path;
    QString fileName;
    bool recursive = false;
    QUuid hash;
    SearchCriteria criteria;
    std::atomic<bool> cancelled{false};
    QUuid poolRequestId;
    bool abandoned = false;
};
using MediaItemsRequestPtr = QExplicitlySharedDataPointer<MediaItemsRequest>;

// Receives the loader's results, called inside the loader's processing of a request (in
// the pool's thread), as direct connections would.
class PoolLoaderListener
{
public:
    virtual ~PoolLoaderListener() = default;
    // May mark the request abandoned.
    virtual void aboutToProcessRequest(MediaItemsRequest& request) = 0;
    virtual void requestAbandoned(const MediaItemsRequestPtr& request) = 0;
    virtual void requestProcessed(const MediaItemsRequestPtr& request, bool success) = 0;
    virtual void virtualPathLoaded(const MediaItemsRequestPtr& request, const VirtualPath& path, bool recursive,
                                   const MediaList& items)
        = 0;
    virtual void virtualPathLoadFinished(const MediaItemsRequestPtr& request, const VirtualPath& path, bool recursive,
                                         bool success)
        = 0;
};

// The catalogue loader: a queue of reads processed one at a time in the pool's thread.
class AbstractPoolLoader
{
public:
    virtual ~AbstractPoolLoader() = default;
    virtual void setListener(PoolLoaderListener* listener) = 0;
    // Any thread: queues the request (urgent first, then ascending priority, first come
    // first served) and wakes the processing.
    virtual void addRequest(const MediaItemsRequestPtr& request) = 0;
    // Processes one request at once, in the caller's thread.
    virtual void processRequest(const MediaItemsRequestPtr& request) = 0;
};

// The write buffer: change sets of a kind, items and a value, turned into catalogue
// operations later. Every form ignores empty input.
class AbstractPoolWriteBuffer
{
public:
    virtual ~AbstractPoolWriteBuffer() = default;
    virtual void add(int type, const MediaList& items) = 0;
    virtual void add(int type, const QVariant& value) = 0;
    virtual void add(int type, const MediaList& items, const QVariant& value) = 0;
    // startedByBuffer false: the pool's forced flush.
    virtual void flush(bool startedByBuffer) = 0;
    virtual bool hasPendingChanges() const = 0;
};

// The view of changes handed to the buffer but not yet written.
class AbstractPoolUncommittedCache
{
public:
    virtual ~AbstractPoolUncommittedCache() = default;
    virtual void setActive(bool active) = 0;
    virtual void addPending(int type, const MediaList& items) = 0;
    virtual void opStarted(int type, const MediaList& items) = 0;
    virtual void opDone(int type, const MediaList& items) = 0;
    // Fills added and removed from the uncommitted changes; false when it cannot evaluate.
    virtual bool search(const UniPath& path, const SearchCriteria& criteria, MediaList* added, MediaList* removed,
                        const QUuid& searchId)
        = 0;
    virtual void clearSearch() = 0;
};

// Applies keyword and collection changes to items through its item handler; the pool's
// callbacks answer each executed request with whether it succeeded.
class AbstractVirtualPathsUpdater
{
public:
    virtual ~AbstractVirtualPathsUpdater() = default;
    virtual MediaList removePathFromItems(const VirtualPath& path, const MediaList& items) = 0;
    virtual void movePathOfItems(const VirtualPath& oldPath, const VirtualPath& newPath, const MediaList& items) = 0;
    virtual MediaList addPathToItems(const VirtualPath& path, const MediaList& items) = 0;
    // Executes a loaded delete, move or copy request; returns whether it succeeded.
    virtual bool processRequest(const PoolRequestPrivate& request) = 0;
};

// The process-wide registry of known keyword and collection paths.
class AbstractVirtualPathRegistry
{
public:
    virtual ~AbstractVirtualPathRegistry() = default;
    // Registers the path and its missing ancestors; returns the registered spelling, an
    // invalid path when the path cannot be kept.
    virtual VirtualPath addVirtualPath(const VirtualPath& path) = 0;
    virtual bool contains(const VirtualPath& path) const = 0;
};
