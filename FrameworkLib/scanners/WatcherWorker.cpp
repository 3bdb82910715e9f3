#include "FrameworkLib/scanners/WatcherWorker.h"

#include <QDir>
#include <QFileInfo>

#include "FrameworkLib/metadata/KSXmpPathInfo.h"

using platform::watch::FileEvent;

namespace Kessrow {

namespace {

constexpr int kTickMs = 1501;
constexpr int kQuietMs = 1000;
constexpr qint64 kOwnWriteGraceMs = 3000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

FilePathString filePathOf(const QString& path)
{
    const QFileInfo info(path);
    return FilePathString(withTrailingSlash(info.absolutePath()), info.fileName());
}

// A sidecar of the current edition inside its sidecar folder.
bool isCurrentSidecar(const QString& path)
{
    const FilePathString file = filePathOf(path);
    return file.suffix().contains(KSXmpPathInfo::sidecarSuffix(XmpEdition5), Qt::CaseInsensitive)
        && KSXmpPathInfo::isInCurrentSidecarFolder(file);
}

} // namespace

// --- own writes -------------------------------------------------------------------------

void OwnWrites::willWrite(const QString& path)
{
    const QString p = QDir::cleanPath(path);
    QMutexLocker lock(&mutex_);
    Entry& e = entries_[p];
    ++e.depth;
    e.releasedAt = 0;
}

void OwnWrites::didWrite(const QString& path)
{
    const QString p = QDir::cleanPath(path);
    const QFileInfo info(p);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(p);
    if (it == entries_.end())
        return;
    if (--it->depth > 0)
        return;
    it->depth = 0;
    it->releasedAt = nowMs();
    it->size = size;
    it->modified = modified;
}

bool OwnWrites::isOwn(const QString& path) const
{
    const QString p = QDir::cleanPath(path);
    QMutexLocker lock(&mutex_);
    auto it = entries_.constFind(p);
    if (it == entries_.cend())
        return false;
    if (it->depth > 0)
        return true;
    if (nowMs() - it->releasedAt > kOwnWriteGraceMs)
        return false;
    // Released a moment ago: still ours while nobody else has touched the file since.
    const QFileInfo info(p);
    const qint64 size = info.exists() ? info.size() : -1;
    return size == it->size && (size < 0 || info.lastModified() == it->modified);
}

// --- the worker -------------------------------------------------------------------------

WatcherWorker::WatcherWorker(std::unique_ptr<platform::watch::FileEventSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), startTime_(QDateTime::currentDateTime())
{
    qRegisterMetaType<FilePathString>("FilePathString");
    if (!source_)
        source_ = std::make_unique<platform::watch::InotifyWatcher>();
    connect(source_.get(), &platform::watch::FileEventSource::events, this, &WatcherWorker::onEvents);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &WatcherWorker::emitDelayedEvents);
    // Past the budget, folders change unseen: compare the watched trees now and then.
    unwatchedRescan_.setInterval(5 * 60 * 1000);
    connect(source_.get(), &platform::watch::FileEventSource::watchLimitReached, this, [this] {
        if (!unwatchedRescan_.isActive())
            unwatchedRescan_.start();
    });
    connect(&unwatchedRescan_, &QTimer::timeout, this, [this] {
        QStringList roots;
        for (const QString& w : qAsConst(currentWatches_)) {
            if (!roots.contains(w))
                roots.append(w);
        }
        for (const QString& r : qAsConst(roots))
            emit mustRescan(r);
    });
}

WatcherWorker::~WatcherWorker() = default;

void WatcherWorker::restart(const QStringList& watches)
{
    currentWatches_ = watches;
    unwatchedRescan_.stop(); // the source says again when the new roots do not fit
    QStringList roots;
    for (const QString& w : watches) {
        if (!roots.contains(w))
            roots.append(w);
    }
    source_->setRoots(roots);
}

void WatcherWorker::setCurrentPaths(const QStringList& paths)
{
    restart(paths + persistentWatches_);
}

void WatcherWorker::folderExpanded(const QString& path, bool persistent)
{
    QStringList watches = currentWatches_;
    if (!watches.contains(path))
        watches.append(path);
    if (persistent)
        persistentWatches_.append(path);
    restart(watches);
}

void WatcherWorker::folderCollapsed(const QString& path, bool persistent)
{
    QStringList watches = currentWatches_;
    watches.removeAll(path);
    if (persistent)
        persistentWatches_.removeAll(path);
    restart(watches);
}

void WatcherWorker::ignoreFile(const QString& path)
{
    ignoredFiles_.insert(QDir::cleanPath(path));
}

void WatcherWorker::stop()
{
    source_->setRoots({});
    currentWatches_.clear();
}

void WatcherWorker::onEvents(const QList<FileEvent>& batch)
{
    for (const FileEvent& e : batch)
        handle(e);
}

void WatcherWorker::handle(const FileEvent& e)
{
    if (e.kind == FileEvent::Overflow) {
        // Events were lost: every watched tree must be compared again.
        QStringList roots;
        for (const QString& w : qAsConst(currentWatches_)) {
            if (!roots.contains(w))
                roots.append(w);
        }
        for (const QString& r : qAsConst(roots))
            emit mustRescan(r);
        return;
    }
    const QString path = QDir::cleanPath(e.path);
    const QString other = QDir::cleanPath(e.otherPath.isEmpty() ? e.path : e.otherPath);
    if (ignoredFiles_.contains(path) || ignoredFiles_.contains(other))
        return;
    if (ownWrites_.isOwn(path) || ownWrites_.isOwn(other))
        return;
    if (monitorHook && !e.isDir) {
        const int kind = e.kind == FileEvent::Renamed ? 0
            : e.kind == FileEvent::Modified           ? 1
            : e.kind == FileEvent::Removed            ? 2
            : e.kind == FileEvent::MovedOut           ? 2
                                                      : 3;
        if (monitorHook(path, other, kind))
            return;
    }
    switch (e.kind) {
    case FileEvent::Renamed:
        // Sidecars are written under a temporary name and renamed into place: that is a
        // change of the sidecar, not a rename.
        if (!e.isDir && isCurrentSidecar(other)) {
            addPending(other, 1, false);
            break;
        }
        if (e.isDir)
            emit directoryRenamed(path, other);
        else
            emit fileRenamed(filePathOf(path), filePathOf(other));
        break;
    case FileEvent::MovedOut:
        // Gone from the watched trees, not necessarily deleted: its folder is compared again
        // and the removal gate decides.
        emit ambiguousChange(withTrailingSlash(QFileInfo(path).absolutePath()));
        break;
    case FileEvent::MovedIn:
    case FileEvent::Created: addPending(path, 3, e.isDir); break;
    case FileEvent::Removed: addPending(path, 2, e.isDir); break;
    case FileEvent::Modified: addPending(path, 1, e.isDir); break;
    case FileEvent::Overflow: break;
    }
}

void WatcherWorker::addPending(const QString& path, int kind, bool isDir)
{
    if (isDir || QFileInfo(path).isDir()) {
        if (KSXmpPathInfo::isCurrentSidecarFolder(QFileInfo(path))) {
            // The sidecar folder itself is no folder of the catalogue: what changed in it
            // are the sidecars written in the last seconds.
            addRecentSidecars(path);
            return;
        }
        emit directoryChanged(path, kind);
        return;
    }
    for (PendingEvent& p : pending_) {
        if (p.path == path) {
            p.kind = p.kind == 3 ? 3 : kind;
            p.updated = nowMs();
            if (!timer_.isActive())
                timer_.start(kTickMs);
            return;
        }
    }
    pending_.append(PendingEvent{path, kind, nowMs(), false});
    if (!timer_.isActive())
        timer_.start(kTickMs);
}

void WatcherWorker::addRecentSidecars(const QString& folder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString filter = QStringLiteral("*.") + KSXmpPathInfo::sidecarSuffix(XmpEdition5);
    const QFileInfoList entries = QDir(folder).entryInfoList({filter}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        if (info.lastModified().secsTo(now) <= kRecentSidecarSeconds)
            addPending(QDir::cleanPath(info.absoluteFilePath()), 1, false);
    }
}

void WatcherWorker::emitDelayedEvents()
{
    if (pending_.size() > kPendingLimit) {
        // A storm: one comparison per folder instead of thousands of file events.
        QStringList folders;
        for (const PendingEvent& p : qAsConst(pending_)) {
            const QString folder = withTrailingSlash(QFileInfo(p.path).absolutePath());
            if (!folders.contains(folder))
                folders.append(folder);
        }
        pending_.clear();
        for (const QString& f : qAsConst(folders))
            emit ambiguousChange(f);
        return;
    }
    const qint64 now = nowMs();
    for (int i = 0; i < pending_.size();) {
        PendingEvent& p = pending_[i];
        if (now - p.updated < kQuietMs) {
            ++i;
            continue;
        }
        const QFileInfo info(p.path);
        if (!info.exists()) {
            // An addition that is gone again never happened; a change of a vanished file is a
            // removal.
            if (p.kind == 3) {
                pending_.removeAt(i);
                continue;
            }
            p.kind = 2;
        }
        const PendingEvent ripe = pending_.takeAt(i);
        emit fileChanged(filePathOf(ripe.path), ripe.kind);
    }
    if (!pending_.isEmpty())
        timer_.start(kTickMs);
}

QStringList WatcherWorker::activityReport() const
{
    QStringList ignored = ignoredFiles_.values();
    ignored.sort();
    return {QStringLiteral("Quiet time: %1").arg(startTime_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss[:zzz]t"))),
            QStringLiteral("Pending events: %1").arg(pending_.size()),
            QStringLiteral("Current watches: %1").arg(currentWatches_.size()),
            QStringLiteral("Persistent watches: %1").arg(persistentWatches_.size()),
            QStringLiteral("Ignored files: %1 [%2]").arg(ignored.size()).arg(ignored.join(QLatin1Char(',')))};
}

} // namespace Kessrow
