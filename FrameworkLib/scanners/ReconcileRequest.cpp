#include "FrameworkLib/scanners/ReconcileRequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/scanners/ReconcilerPool.h"
#include "FrameworkLib/util/FilePathString.h"

namespace {

FolderString folderOf(const QString& text)
{
    return FolderString(withTrailingSlash(text));
}

// The image a sidecar belongs to: "a.jpg.xmp" names "a.jpg"; "a.xmp" the first other file
// of that base name in its folder (or "a" when there is none). Any other path is the image.
QString imagePathOfSidecar(const QString& path)
{
    const FilePathString p(path);
    if (p.suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) != 0)
        return p.filePath();
    const QString base = p.fileName.left(p.fileName.size() - 4);
    if (base.contains(QLatin1Char('.')) || p.folder.isEmpty())
        return p.folder + base;
    const QStringList candidates
        = QDir(p.folder).entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& c : candidates) {
        if (c != p.fileName && c.startsWith(base + QLatin1Char('.')))
            return p.folder + c;
    }
    return p.folder + base;
}

// A recursive lock whose destination lies inside the source (or the other way round) needs
// one entry only; prefixes are exact and end at a '/'.
void normaliseLock(FolderString& path, FolderString& destination, bool recursive)
{
    if (destination.isEmpty())
        return;
    if (destination.toString() == path.toString()) {
        destination = FolderString();
        return;
    }
    if (!recursive)
        return;
    if (isPathUnder(destination.toString(), path.toString())) {
        destination = FolderString();
    } else if (isPathUnder(path.toString(), destination.toString())) {
        path = destination;
        destination = FolderString();
    }
}

} // namespace

bool isPathUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || !path.startsWith(folder, Qt::CaseSensitive))
        return false;
    return folder.endsWith(QLatin1Char('/')) || path.size() == folder.size() || path.at(folder.size()) == '/';
}

// --- events -----------------------------------------------------------------------------

ReconcileRequestEvent::ReconcileRequestEvent(int kind, int value) : QEvent(eventType()), kind(kind), value(value) {}

QEvent::Type ReconcileRequestEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// --- the record -------------------------------------------------------------------------

ReconcileRequest::Private::~Private() = default;

void ReconcileRequest::Private::addFolderToLoad(const FolderString& folder)
{
    if (folder.isEmpty() || foldersToLoad.contains(folder))
        return;
    foldersToLoad.insert(folder, false);
    neededParts |= FoldersLoaded;
}

void ReconcileRequest::Private::populate(ReconcilerPool& pool)
{
    if (neededParts & FoldersLoaded) {
        for (const FolderString& f : {path, formerPath()}) {
            if (!f.isEmpty() && foldersToLoad.contains(f) && !foldersToLoad.value(f)
                && pool.loadFolder(f, isRecursive()))
                markFolderLoaded(f);
        }
    }
    if ((neededParts & HashFilesLoaded) && !(doneParts & HashFilesLoaded)) {
        bool pending = true;
        pool.sameHashFiles(hash, &pending);
        if (!pending)
            markHashFilesLoaded();
    }
}

void ReconcileRequest::Private::resetPopulation()
{
    doneParts = 0;
    for (auto it = foldersToLoad.begin(); it != foldersToLoad.end(); ++it)
        it.value() = false;
}

void ReconcileRequest::Private::markFolderLoaded(const FolderString& folder)
{
    auto it = foldersToLoad.find(folder);
    if (it != foldersToLoad.end()) {
        it.value() = true;
        bool all = true;
        for (bool loaded : qAsConst(foldersToLoad))
            all = all && loaded;
        if (all)
            doneParts |= FoldersLoaded;
    }
    populatedCheck();
}

void ReconcileRequest::Private::markHashFilesLoaded()
{
    doneParts |= HashFilesLoaded & neededParts;
    populatedCheck();
}

void ReconcileRequest::Private::populatedCheck()
{
    if (populateState == Populating && doneParts == neededParts) {
        broadcast(PopulatedEvent);
        populateState = Populated;
    }
}

void ReconcileRequest::Private::broadcast(int kind, int value)
{
    for (const auto& set : qAsConst(watcherSets)) {
        QMutexLocker lock(&set->mutex);
        for (const QPointer<QObject>& receiver : qAsConst(set->receivers)) {
            if (receiver)
                QCoreApplication::postEvent(receiver.data(), new ReconcileRequestEvent(kind, value));
        }
    }
}

// --- the handle -------------------------------------------------------------------------

ReconcileRequest::ReconcileRequest() : d(std::make_shared<Private>())
{
    d->isNull = true;
    d->watcherSets.clear();
}

int ReconcileRequest::startPopulating(ReconcilerPool& pool)
{
    if (d->populateState == Unpopulated) {
        d->populateState = Populating;
        d->populatingSince.start();
        d->broadcast(PopulatingEvent);
    }
    d->populate(pool);
    return d->neededParts ^ d->doneParts;
}

void ReconcileRequest::resetPopulating()
{
    d->populateState = Unpopulated;
    d->broadcast(ResetEvent);
    d->resetPopulation();
}

QList<FolderString> ReconcileRequest::foldersNotLoaded() const
{
    QList<FolderString> folders;
    for (auto it = d->foldersToLoad.cbegin(); it != d->foldersToLoad.cend(); ++it) {
        if (!it.value())
            folders.append(it.key());
    }
    return folders;
}

void ReconcileRequest::setCanceled(bool canceled)
{
    if (canceled != d->isCanceled)
        d->broadcast(CanceledEvent, canceled ? 1 : 0);
    d->isCanceled = canceled;
}

void ReconcileRequest::absorbWatchers(const ReconcileRequest& other)
{
    if (d->isCanceled && !other.d->isCanceled) {
        d->broadcast(CanceledEvent, 0);
        d->isCanceled = false;
    }
    for (const auto& set : other.d->watcherSets) {
        if (!d->watcherSets.contains(set))
            d->watcherSets.append(set);
    }
}

void ReconcileRequest::addWatcher(QObject* receiver)
{
    if (d->watcherSets.isEmpty() || !receiver)
        return;
    WatcherSet& set = *d->watcherSets.first();
    QMutexLocker lock(&set.mutex);
    if (d->populateState == Populating)
        QCoreApplication::postEvent(receiver, new ReconcileRequestEvent(PopulatingEvent, 0));
    else if (d->populateState == Populated)
        QCoreApplication::postEvent(receiver, new ReconcileRequestEvent(PopulatedEvent, 0));
    if (d->spurCount >= 0)
        QCoreApplication::postEvent(receiver, new ReconcileRequestEvent(SpawnedEvent, d->spurCount));
    if (d->isCanceled)
        QCoreApplication::postEvent(receiver, new ReconcileRequestEvent(CanceledEvent, 1));
    set.receivers.append(receiver);
}

void ReconcileRequest::removeWatcher(QObject* receiver)
{
    if (d->watcherSets.isEmpty())
        return;
    WatcherSet& set = *d->watcherSets.first();
    QMutexLocker lock(&set.mutex);
    set.receivers.removeAll(receiver);
    QCoreApplication::removePostedEvents(receiver, ReconcileRequestEvent::eventType());
}

uint qHash(const ReconcileRequest& r, uint seed)
{
    return qHash(quintptr(r.record()), seed);
}

QDebug operator<<(QDebug dbg, const ReconcileRequest& r)
{
    dbg << "Reconcile request. Internal:" << static_cast<const void*>(r.record()) << " \t"
        << "Target:" << int(r.target()) << "Cause:" << int(r.cause()) << "path:" << r.path().toString()
        << "additional:" << r.formerPath().toString() << "recursive:" << (r.isRecursive() ? "true" : "false");
    return dbg;
}

// --- folders ----------------------------------------------------------------------------

bool FolderReconcileRequest::Private::isRecursive() const
{
    return cause == ReconcileCause::Removed || cause == ReconcileCause::Moved;
}

FolderString FolderReconcileRequest::Private::formerPath() const
{
    return destination.toString() == path.toString() ? FolderString() : destination;
}

void FolderReconcileRequest::Private::populate(ReconcilerPool& pool)
{
    ReconcileRequest::Private::populate(pool);
    if ((neededParts & SubfoldersKnown) && !(doneParts & SubfoldersKnown)) {
        bool pending = true;
        const FolderStringList folders = pool.mediaFolders(path, &pending);
        if (!pending) {
            catalogueSubfolders = QList<FolderString>(folders.cbegin(), folders.cend());
            doneParts |= SubfoldersKnown;
            populatedCheck();
        }
    }
}

void FolderReconcileRequest::Private::resetPopulation()
{
    ReconcileRequest::Private::resetPopulation();
    catalogueSubfolders.clear();
}

FolderReconcileRequest::FolderReconcileRequest(ReconcileCause cause, const QString& folder, int priority)
{
    auto p = std::make_shared<Private>();
    p->priority = priority;
    p->target = ReconcileTarget::Folder;
    p->cause = cause;
    p->path = folderOf(folder);
    p->isValid = !p->path.isEmpty();
    p->spawnChildren = true;
    if (cause == ReconcileCause::Scan)
        p->neededParts |= FolderListed | SubfoldersKnown;
    if (p->isValid)
        p->addFolderToLoad(p->path);
    d = p;
}

FolderReconcileRequest::FolderReconcileRequest(const QString& folder, int priority)
    : FolderReconcileRequest(ReconcileCause::Scan, folder, priority)
{
    this->folder()->spawnChildren = false;
}

FolderReconcileRequest::FolderReconcileRequest(const QString& folder, const QString& destination, int priority)
    : FolderReconcileRequest(ReconcileCause::Moved, folder, priority)
{
    Private* p = this->folder();
    p->destination = folderOf(destination);
    p->isValid = p->isValid && !p->destination.isEmpty();
    if (!p->isValid)
        p->foldersToLoad.clear(), p->neededParts = 0;
    else
        p->addFolderToLoad(p->destination);
}

FolderReconcileRequest::FolderReconcileRequest(const QString& folder, const QList<QString>& excluded, int priority)
    : FolderReconcileRequest(ReconcileCause::Removed, folder, priority)
{
    Private* p = this->folder();
    p->hasExclusions = true;
    for (const QString& e : excluded)
        p->excludedPaths.append(folderOf(e));
}

FolderReconcileRequest FolderReconcileRequest::from(const ReconcileRequest& r)
{
    FolderReconcileRequest f;
    if (r.target() == ReconcileTarget::Folder)
        static_cast<ReconcileRequest&>(f) = r;
    return f;
}

void FolderReconcileRequest::setScanResult(const FileScanRequest& scan)
{
    Private* p = folder();
    if (!(p->doneParts & FolderListed)) {
        p->scannedFiles = scan.files;
        p->scannedFileInfo = scan.fileInfo;
        p->scannedSubfolders.clear();
        p->scannedLinks.clear();
        for (const FolderString& s : scan.subfolders)
            p->scannedSubfolders.append(folderOf(s.toString()));
        for (const FolderString& s : scan.linkedFolders)
            p->scannedLinks.append(folderOf(s.toString()));
        p->scanComplete = scan.complete;
        p->doneParts |= FolderListed & p->neededParts;
    }
    p->populatedCheck();
}

void FolderReconcileRequest::setCatalogueSubfolders(const QList<FolderString>& folders)
{
    Private* p = folder();
    if (!(p->doneParts & SubfoldersKnown)) {
        p->catalogueSubfolders = folders;
        p->doneParts |= SubfoldersKnown & p->neededParts;
    }
    p->populatedCheck();
}

QList<FolderReconcileRequest> FolderReconcileRequest::spawnSubfolderRequests()
{
    Private* p = folder();
    QList<FolderReconcileRequest> children;
    if (p->spurCount >= 0)
        return children;
    if (p->spawnChildren) {
        for (const FolderString& sub : qAsConst(p->scannedSubfolders)) {
            FolderReconcileRequest child(ReconcileCause::Scan, sub.toString(), p->priority);
            child.d->watcherSets = p->watcherSets;
            children.append(child);
        }
    }
    p->spurCount = children.size();
    p->broadcast(SpawnedEvent, p->spurCount);
    return children;
}

// --- files ------------------------------------------------------------------------------

FolderString FileReconcileRequest::Private::formerPath() const
{
    return newPath.toString() == path.toString() ? FolderString() : newPath;
}

FileReconcileRequest::FileReconcileRequest(ReconcileCause cause, const QString& folder, const QString& fileName,
                                           const QDateTime& dateTime, int priority)
{
    auto p = std::make_shared<Private>();
    p->priority = priority;
    p->target = ReconcileTarget::File;
    p->cause = cause;
    p->path = folderOf(folder);
    p->fileName = fileName;
    p->dateTime = dateTime;
    p->isValid = (cause == ReconcileCause::Added || cause == ReconcileCause::Changed) && !p->path.isEmpty()
        && !fileName.isEmpty();
    if (p->isValid)
        p->addFolderToLoad(p->path);
    d = p;
}

FileReconcileRequest::FileReconcileRequest(const QString& folder, const QString& fileName, const QDateTime& dateTime,
                                           bool stampScan, int priority)
    : FileReconcileRequest(ReconcileCause::Added, folder, fileName, dateTime, priority)
{
    file()->stampScan = stampScan;
}

FileReconcileRequest::FileReconcileRequest(const QString& folder, const QString& fileName, int priority)
    : FileReconcileRequest(ReconcileCause::Added, folder, fileName, QDateTime(), priority)
{
    d->cause = ReconcileCause::Removed;
}

FileReconcileRequest::FileReconcileRequest(const QString& folder, const QString& fileName, const QString& newFolder,
                                           const QString& newFileName, const QDateTime& dateTime, bool sidecarMoved,
                                           int priority)
    : FileReconcileRequest(ReconcileCause::Added, folder, fileName, dateTime, priority)
{
    Private* p = file();
    p->cause = ReconcileCause::Moved;
    p->newPath = folderOf(newFolder);
    p->newFileName = newFileName;
    p->sidecarMoved = sidecarMoved;
    p->isValid = p->isValid && !p->newPath.isEmpty() && !newFileName.isEmpty();
    if (!p->isValid)
        p->foldersToLoad.clear(), p->neededParts = 0;
    else
        p->addFolderToLoad(p->newPath);
}

// --- sidecars ---------------------------------------------------------------------------

SidecarReconcileRequest::SidecarReconcileRequest(ReconcileCause cause, const QString& sidecarPath,
                                                 const QDateTime& dateTime, bool ownChange, int priority)
{
    auto p = std::make_shared<Private>();
    p->priority = priority;
    p->target = ReconcileTarget::Sidecar;
    p->cause = cause;
    p->sidecarPath = sidecarPath;
    p->ownChange = ownChange;
    p->dateTime = dateTime;
    if (!sidecarPath.isEmpty()) {
        const FilePathString image(imagePathOfSidecar(sidecarPath));
        p->path = FolderString(image.folder);
        p->fileName = image.fileName;
    }
    p->isValid = !sidecarPath.isEmpty() && !p->path.isEmpty() && !p->fileName.isEmpty();
    if (p->isValid)
        p->addFolderToLoad(p->path);
    d = p;
}

SidecarReconcileRequest::SidecarReconcileRequest(ReconcileCause cause, const QString& folder, const QString& fileName,
                                                 const QDateTime& dateTime, bool ownChange, int priority)
    : SidecarReconcileRequest(cause,
                              folder.isEmpty() || fileName.isEmpty() ? QString() : withTrailingSlash(folder) + fileName,
                              dateTime, ownChange, priority)
{}

// --- media items ------------------------------------------------------------------------

void MediaItemReconcileRequest::init(ReconcileCause cause, const MediaItem& item, int priority)
{
    auto p = std::make_shared<Private>();
    p->priority = priority;
    p->target = ReconcileTarget::MediaItem;
    p->cause = cause;
    p->item = item;
    p->path = item.mediaFile().folder();
    p->isValid = !p->path.isEmpty() && !item.isNull();
    d = p;
}

MediaItemReconcileRequest::MediaItemReconcileRequest(ReconcileCause cause, const MediaItem& item, int priority)
{
    init(cause, item, priority);
    d->hash = item.mediaFile().hash();
    if (d->isValid) {
        d->addFolderToLoad(d->path);
        if (cause == ReconcileCause::Scan)
            d->neededParts |= HashFilesLoaded;
    }
}

MediaItemReconcileRequest::MediaItemReconcileRequest(int changeMask, const MediaItem& item, int priority)
{
    init(ReconcileCause::Changed, item, priority);
    mediaItem()->changeMask = changeMask;
    d->isValid = d->isValid && changeMask != 0;
    if (d->isValid)
        d->addFolderToLoad(d->path);
}

MediaItemReconcileRequest::MediaItemReconcileRequest(quint32 property, const MediaItem& item, int priority)
{
    init(ReconcileCause::Changed, item, priority);
    mediaItem()->property = property;
    mediaItem()->changeMask = 1;
    const bool known = property == quint32(MediaItemPropertyID::MPR_Validity)
        || property == quint32(MediaItemPropertyID::MPR_WhitePoint);
    d->isValid = d->isValid && known;
    if (d->isValid)
        d->addFolderToLoad(d->path);
}

// --- locks ------------------------------------------------------------------------------

FolderString LockReconcileRequest::Private::formerPath() const
{
    return destination.toString() == path.toString() ? FolderString() : destination;
}

LockReconcileRequest::LockReconcileRequest(const QString& source, const QString& destination, bool recursive,
                                           bool canScanDestination, int priority)
{
    auto p = std::make_shared<Private>();
    p->priority = priority;
    p->target = ReconcileTarget::Lock;
    p->cause = ReconcileCause::AcquireLock;
    p->recursive = recursive;
    p->canScanDestination = canScanDestination;
    p->path = folderOf(source);
    p->destination = folderOf(destination);
    normaliseLock(p->path, p->destination, recursive);
    p->isValid = !p->path.isEmpty();
    d = p;
}

LockReconcileRequest::LockReconcileRequest(const ReconcileRequest& held, int priority)
{
    auto p = std::make_shared<Private>();
    p->priority = priority;
    p->target = ReconcileTarget::Lock;
    p->cause = ReconcileCause::ReleaseLock;
    p->released = held;
    p->isValid = true;
    d = p;
}

LockReconcileRequest LockReconcileRequest::from(const ReconcileRequest& r)
{
    LockReconcileRequest l;
    if (r.target() == ReconcileTarget::Lock)
        static_cast<ReconcileRequest&>(l) = r;
    return l;
}

FileReconcileRequest FileReconcileRequest::from(const ReconcileRequest& r)
{
    FileReconcileRequest t;
    if (r.target() == ReconcileTarget::File)
        static_cast<ReconcileRequest&>(t) = r;
    return t;
}

SidecarReconcileRequest SidecarReconcileRequest::from(const ReconcileRequest& r)
{
    SidecarReconcileRequest t;
    if (r.target() == ReconcileTarget::Sidecar)
        static_cast<ReconcileRequest&>(t) = r;
    return t;
}

MediaItemReconcileRequest MediaItemReconcileRequest::from(const ReconcileRequest& r)
{
    MediaItemReconcileRequest t;
    if (r.target() == ReconcileTarget::MediaItem)
        static_cast<ReconcileRequest&>(t) = r;
    return t;
}
