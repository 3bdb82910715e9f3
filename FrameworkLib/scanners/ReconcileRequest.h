#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QPointer>
#include <QUuid>

#include <memory>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/scanners/FileScanRequest.h"
#include "FrameworkLib/util/FolderString.h"

class QDebug;
class QObject;
class ReconcilerPool;

enum class ReconcileTarget
{
    None = 0,
    Folder = 1,
    File = 3,
    Sidecar = 4,
    MediaItem = 5,
    Lock = 6
};

// One numbering for every target; lock requests read Added and Removed as acquire and release.
enum class ReconcileCause
{
    Scan = 0,
    Added = 1,
    Removed = 2,
    Moved = 3,
    Changed = 4,
    AcquireLock = Added,
    ReleaseLock = Removed
};

enum PopulatePart
{
    FoldersLoaded = 1,
    FolderListed = 2,
    SubfoldersKnown = 4,
    HashFilesLoaded = 8
};

enum PopulateState
{
    Unpopulated = 0,
    Populating = 1,
    Populated = 2
};

enum ReconcileEventKind
{
    PopulatingEvent = 0,
    PopulatedEvent = 1,
    CanceledEvent = 2,
    SpawnedEvent = 3,
    ResetEvent = 4
};

// True when path lies at or below folder: folder is an exact prefix of path ending at a '/'
// (its own trailing one, or the next character of path). An empty folder covers nothing.
bool isPathUnder(const QString& path, const QString& folder);

// Progress of a request for its watchers, posted to each receiver's own thread.
class ReconcileRequestEvent : public QEvent
{
public:
    ReconcileRequestEvent(int kind, int value);
    static QEvent::Type eventType();
    const int kind;
    const int value;
};

// Receivers that follow a request (and every request spawned from it that shares the set).
// The mutex guards the list; delivery to the receivers takes it too.
struct WatcherSet
{
    QMutex mutex;
    QList<QPointer<QObject>> receivers;
};

// A value handle on one shared request record: copies share populate state, cancellation and
// spur count. The reconciler's thread is the only one that changes a record once handed over.
class ReconcileRequest
{
public:
    class Private
    {
    public:
        virtual ~Private();
        Private() = default;
        Private(const Private&) = delete;
        Private& operator=(const Private&) = delete;

        int priority = 50;
        bool isNull = false;
        bool isValid = false;
        bool isCanceled = false;
        int spurCount = -1;
        int populateState = Unpopulated;
        int neededParts = 0;
        int doneParts = 0;
        ReconcileTarget target = ReconcileTarget::None;
        ReconcileCause cause = ReconcileCause::Scan;
        FolderString path;
        QUuid hash;
        // Exact keys: two folders that differ in letter case are two folders.
        QMap<FolderString, bool> foldersToLoad;
        QList<std::shared_ptr<WatcherSet>> watcherSets{std::make_shared<WatcherSet>()};
        // Since when the request has been waiting for its parts (reconciler thread only).
        QElapsedTimer populatingSince;

        virtual bool respectsLocks() const { return true; }
        virtual bool isRecursive() const { return false; }
        // The second path the request touches (a move's destination); empty for most.
        virtual FolderString formerPath() const { return {}; }
        virtual void populate(ReconcilerPool& pool);
        virtual void resetPopulation();

        void addFolderToLoad(const FolderString& folder);
        void markFolderLoaded(const FolderString& folder);
        void markHashFilesLoaded();
        void populatedCheck();
        void broadcast(int kind, int value = 0);
    };

    // The null request.
    ReconcileRequest();
    explicit ReconcileRequest(std::shared_ptr<Private> d) : d(std::move(d)) {}

    bool isNull() const { return d->isNull; }
    bool isValid() const { return !d->isNull && d->isValid; }
    bool isCanceled() const { return d->isCanceled; }
    int priority() const { return d->priority; }
    int spurCount() const { return d->spurCount; }
    int populateState() const { return d->populateState; }
    int neededParts() const { return d->neededParts; }
    int doneParts() const { return d->doneParts; }
    ReconcileTarget target() const { return d->target; }
    ReconcileCause cause() const { return d->cause; }
    const FolderString& path() const { return d->path; }
    const QUuid& hash() const { return d->hash; }
    bool respectsLocks() const { return d->respectsLocks(); }
    bool isRecursive() const { return d->isRecursive(); }
    FolderString formerPath() const { return d->formerPath(); }
    QList<FolderString> foldersToLoad() const { return d->foldersToLoad.keys(); }

    // Asks the pool for the parts still missing; returns the missing bits.
    int startPopulating(ReconcilerPool& pool);
    void resetPopulating();
    void markFolderLoaded(const FolderString& folder) { d->markFolderLoaded(folder); }
    void markHashFilesLoaded() { d->markHashFilesLoaded(); }
    // A request that needs nothing (a lock) is populated as soon as it is populating.
    void checkPopulated() { d->populatedCheck(); }
    // Milliseconds since populating began; -1 unless populating.
    qint64 populatingFor() const { return d->populateState == Populating ? d->populatingSince.elapsed() : -1; }
    QList<FolderString> foldersNotLoaded() const;
    void setCanceled(bool canceled);
    void absorbWatchers(const ReconcileRequest& other);
    void addWatcher(QObject* receiver);
    void removeWatcher(QObject* receiver);
    const QList<std::shared_ptr<WatcherSet>>& watcherSets() const { return d->watcherSets; }

    // Identity is the shared record.
    bool operator==(const ReconcileRequest& o) const { return d == o.d; }
    bool operator!=(const ReconcileRequest& o) const { return d != o.d; }
    const Private* record() const { return d.get(); }

protected:
    std::shared_ptr<Private> d;
};

uint qHash(const ReconcileRequest& r, uint seed = 0);
QDebug operator<<(QDebug dbg, const ReconcileRequest& r);

class FolderReconcileRequest : public ReconcileRequest
{
public:
    class Private : public ReconcileRequest::Private
    {
    public:
        FolderString destination;
        QList<Util::FileEntry> scannedFiles;
        FileInfoTable scannedFileInfo;
        QList<FolderString> scannedSubfolders;
        QList<FolderString> scannedLinks;
        // Whether the listing read every entry; a partial one deletes and removes nothing.
        bool scanComplete = false;
        QList<FolderString> catalogueSubfolders;
        bool spawnChildren = false;
        bool hasExclusions = false;
        QList<FolderString> excludedPaths;
        // Times the pool refused a move or removal because the folder was not loaded.
        int notLoadedRetries = 0;

        bool isRecursive() const override;
        FolderString formerPath() const override;
        void populate(ReconcilerPool& pool) override;
        void resetPopulation() override;
    };

    // A scan of the folder that spawns scans of its subfolders, or the given cause.
    FolderReconcileRequest(ReconcileCause cause, const QString& folder, int priority = 50);
    // A scan of one folder only.
    explicit FolderReconcileRequest(const QString& folder, int priority = 50);
    // A move of the folder to destination.
    FolderReconcileRequest(const QString& folder, const QString& destination, int priority = 50);
    // A removal of the folder, keeping the excluded folders below it.
    FolderReconcileRequest(const QString& folder, const QList<QString>& excluded, int priority = 50);

    // The folder view of a request, or the null request when it is not a folder request.
    static FolderReconcileRequest from(const ReconcileRequest& r);

    Private* folder() const { return static_cast<Private*>(d.get()); }
    void setScanResult(const FileScanRequest& scan);
    void setCatalogueSubfolders(const QList<FolderString>& folders);
    QList<FolderReconcileRequest> spawnSubfolderRequests();

private:
    FolderReconcileRequest() = default;
};

class FileReconcileRequest : public ReconcileRequest
{
public:
    class Private : public ReconcileRequest::Private
    {
    public:
        QString fileName;
        FolderString newPath;
        QString newFileName;
        QDateTime dateTime;
        bool sidecarMoved = false;
        bool stampScan = false;

        FolderString formerPath() const override;
    };

    // Added or Changed only.
    FileReconcileRequest(ReconcileCause cause, const QString& folder, const QString& fileName,
                         const QDateTime& dateTime, int priority = 50);
    FileReconcileRequest(const QString& folder, const QString& fileName, const QDateTime& dateTime, bool stampScan,
                         int priority = 50);
    // Removed.
    FileReconcileRequest(const QString& folder, const QString& fileName, int priority = 50);
    // Moved.
    FileReconcileRequest(const QString& folder, const QString& fileName, const QString& newFolder,
                         const QString& newFileName, const QDateTime& dateTime, bool sidecarMoved, int priority = 50);

    Private* file() const { return static_cast<Private*>(d.get()); }
    // The typed view of a request, or the null request when the target differs.
    static FileReconcileRequest from(const ReconcileRequest& r);

private:
    FileReconcileRequest() = default;
};

class SidecarReconcileRequest : public ReconcileRequest
{
public:
    class Private : public ReconcileRequest::Private
    {
    public:
        QString fileName;
        QString sidecarPath;
        bool ownChange = false;
        QDateTime dateTime;
    };

    SidecarReconcileRequest(ReconcileCause cause, const QString& sidecarPath, const QDateTime& dateTime, bool ownChange,
                            int priority = 50);
    SidecarReconcileRequest(ReconcileCause cause, const QString& folder, const QString& fileName,
                            const QDateTime& dateTime, bool ownChange, int priority = 50);

    Private* sidecar() const { return static_cast<Private*>(d.get()); }
    // The typed view of a request, or the null request when the target differs.
    static SidecarReconcileRequest from(const ReconcileRequest& r);

private:
    SidecarReconcileRequest() = default;
};

class MediaItemReconcileRequest : public ReconcileRequest
{
public:
    class Private : public ReconcileRequest::Private
    {
    public:
        MediaItem item;
        int changeMask = 0;
        quint32 property = 0;

        bool respectsLocks() const override { return false; }
    };

    MediaItemReconcileRequest(ReconcileCause cause, const MediaItem& item, int priority = 50);
    MediaItemReconcileRequest(int changeMask, const MediaItem& item, int priority = 50);
    // A change of one property: the validity ('exir') or the white point ('exim') only.
    MediaItemReconcileRequest(quint32 property, const MediaItem& item, int priority = 50);

    Private* mediaItem() const { return static_cast<Private*>(d.get()); }
    // The typed view of a request, or the null request when the target differs.
    static MediaItemReconcileRequest from(const ReconcileRequest& r);

private:
    MediaItemReconcileRequest() = default;
    void init(ReconcileCause cause, const MediaItem& item, int priority);
};

class LockReconcileRequest : public ReconcileRequest
{
public:
    class Private : public ReconcileRequest::Private
    {
    public:
        bool recursive = false;
        FolderString destination;
        bool canScanDestination = false;
        // For a release: the lock it gives back.
        ReconcileRequest released;

        bool isRecursive() const override { return recursive; }
        FolderString formerPath() const override;
    };

    // Acquires a lock on source (and destination); both pass withTrailingSlash.
    LockReconcileRequest(const QString& source, const QString& destination, bool recursive, bool canScanDestination,
                         int priority = -100);
    // Releases the given lock (held in the reconciler's locked paths), and only that one.
    explicit LockReconcileRequest(const ReconcileRequest& held, int priority = -100);

    static LockReconcileRequest from(const ReconcileRequest& r);
    Private* lock() const { return static_cast<Private*>(d.get()); }

private:
    LockReconcileRequest() = default;
};

Q_DECLARE_METATYPE(ReconcileRequest)
