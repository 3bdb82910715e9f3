#include "FrameworkLib/scanners/FileSystemWatcher.h"

#include "FrameworkLib/core/MainWindowAccess.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/scanners/ReconcileRequest.h"
#include "FrameworkLib/scanners/WatcherWorker.h"
#include "FrameworkLib/util/MediaFileType.h"

namespace Kessrow {

namespace {

QString parentFolder(const QString& folder)
{
    QString s = folder;
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    const int slash = s.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : s.left(slash + 1);
}

bool isEligibleFile(const FilePathString& file)
{
    if (mediaFileTypeFromPath(file.filePath()) != MediaFileType_Unknown
        || file.suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) == 0)
        return true;
    // The program's own sidecars count only where the program keeps them.
    return file.suffix().compare(KSXmpPathInfo::sidecarSuffix(XmpEdition5), Qt::CaseInsensitive) == 0
        && KSXmpPathInfo::isInCurrentSidecarFolder(file);
}

std::shared_ptr<ScannerRequests> scanner()
{
    return Service<ScannerRequests>::get();
}

} // namespace

bool isInsideWatchedFolder(const QString& folder, const QSet<QString>& watched)
{
    for (const QString& e : watched) {
        if (folder.size() <= e.size() || !isPathUnder(folder, e))
            continue;
        for (QString c = folder; c.size() > e.size(); c = parentFolder(c)) {
            QString bare = c;
            bare.chop(1);
            if (QFileInfo(bare).isHidden())
                return false;
        }
        return true;
    }
    return false;
}

FileSystemWatcher::FileSystemWatcher(std::unique_ptr<platform::watch::FileEventSource> source)
    : worker_(new WatcherWorker(std::move(source), this))
{
    qRegisterMetaType<FilePathString>("FilePathString");
    connect(worker_, &WatcherWorker::fileChanged, this, &FileSystemWatcher::fileDidChange);
    connect(worker_, &WatcherWorker::fileRenamed, this, &FileSystemWatcher::fileDidChangeName);
    connect(worker_, &WatcherWorker::directoryChanged, this, &FileSystemWatcher::dirDidChange);
    connect(worker_, &WatcherWorker::directoryRenamed, this, &FileSystemWatcher::dirDidChangeName);
    connect(worker_, &WatcherWorker::ambiguousChange, this, &FileSystemWatcher::ambiguousChange);
    connect(worker_, &WatcherWorker::mustRescan, this, &FileSystemWatcher::mustRescan);
    worker_->monitorHook = [this](const QString& path, const QString& other, int kind) {
        return handleMonitoredEvent(path, other, kind);
    };
}

FileSystemWatcher::~FileSystemWatcher() = default;

bool FileSystemWatcher::isWatched(const QString& folder) const
{
    const QString key = withTrailingSlash(folder);
    return currentPaths_.contains(key) || expandedFolders_.contains(key) || isInsideWatchedFolder(key, currentPaths_)
        || isInsideWatchedFolder(key, expandedFolders_);
}

void FileSystemWatcher::setCurrentPaths(const QStringList& paths)
{
    currentPaths_.clear();
    for (const QString& p : paths)
        currentPaths_.insert(withTrailingSlash(p));
    worker_->setCurrentPaths(paths);
}

void FileSystemWatcher::folderDidChangeExpansionInUI(const QString& path, bool expanded)
{
    if (expanded) {
        expandedFolders_.insert(withTrailingSlash(path));
        worker_->folderExpanded(path, true);
    } else {
        expandedFolders_.remove(withTrailingSlash(path));
        worker_->folderCollapsed(path, true);
    }
}

void FileSystemWatcher::ignoreFile(const QString& path)
{
    worker_->ignoreFile(path);
}

void FileSystemWatcher::stop()
{
    worker_->stop();
}

void FileSystemWatcher::willWriteFile(const QString& path)
{
    worker_->ownWrites().willWrite(path);
}

void FileSystemWatcher::didWriteFile(const QString& path)
{
    worker_->ownWrites().didWrite(path);
}

void FileSystemWatcher::willWriteSideCar(const QFileInfo& file)
{
    worker_->ownWrites().willWrite(file.absoluteFilePath());
}

void FileSystemWatcher::didWriteSideCar(const QFileInfo& file)
{
    worker_->ownWrites().didWrite(file.absoluteFilePath());
    // The program's own change still reaches the catalogue, marked as its own.
    const FilePathString path(withTrailingSlash(file.absolutePath()), file.fileName());
    if (KSXmpPathInfo::isInCurrentSidecarFolder(path)) {
        if (auto s = scanner())
            s->reconcileWrittenSidecar(path.filePath(), QFileInfo(path.filePath()).lastModified());
    }
}

void FileSystemWatcher::fileDidChange(const FilePathString& file, int kind)
{
    if (!isWatched(file.folder) || !isEligibleFile(file))
        return;
    auto s = scanner();
    switch (kind) {
    case 1:
        if (s)
            s->reconcileChangedFile(file);
        break;
    case 2:
        if (s)
            s->reconcileDeletedFile(file);
        break;
    case 3:
        emit folderAdded(file.folder);
        if (s)
            s->reconcileAddedFile(file);
        break;
    default: break;
    }
}

void FileSystemWatcher::fileDidChangeName(const FilePathString& oldFile, const FilePathString& newFile)
{
    const bool o = isWatched(oldFile.folder);
    const bool n = isWatched(newFile.folder);
    auto s = scanner();
    if (!s)
        return;
    if (o && n)
        s->reconcileRenamedFile(oldFile, newFile);
    else if (o)
        s->reconcileDeletedFile(oldFile);
    else if (n)
        s->reconcileAddedFile(newFile);
}

void FileSystemWatcher::dirDidChange(const QString& path, int kind)
{
    if (!isWatched(path))
        return;
    auto s = scanner();
    if (kind == 1 && QFileInfo::exists(path)) {
        emit folderChanged(path);
    } else if (kind == 1 || kind == 2) {
        // The removal gate decides whether the folder really left the catalogue.
        if (s)
            s->reconcileDeletedFolder(path);
        emit folderDeleted(path);
    } else if (kind == 3) {
        if (s)
            s->reconcileFolder(path, true);
        emit folderAdded(path);
    }
}

void FileSystemWatcher::dirDidChangeName(const QString& oldPath, const QString& newPath)
{
    const bool o = isWatched(oldPath);
    const bool n = isWatched(newPath);
    auto s = scanner();
    if (o && n) {
        if (s)
            s->reconcileRenamedFolder(oldPath, newPath);
        emit folderRenamed(oldPath, newPath);
    } else if (o) {
        if (s)
            s->reconcileDeletedFolder(oldPath);
        emit folderDeleted(oldPath);
    } else if (n) {
        if (s)
            s->reconcileFolder(newPath, true);
        emit folderAdded(newPath);
    }
}

void FileSystemWatcher::ambiguousChange(const QString& path)
{
    if (!isWatched(path))
        return;
    if (auto s = scanner())
        s->reconcileAmbiguousPath(path);
    emit unknownPathChange(path);
}

void FileSystemWatcher::mustRescan(const QString& root)
{
    if (auto s = scanner())
        s->reconcileFolder(root, true);
    emit unknownPathChange(root);
}

void FileSystemWatcher::addMonitoredFolder(const QString& folder)
{
    monitoredFolders_.insert(withTrailingSlash(folder));
}

void FileSystemWatcher::removeMonitoredFolder(const QString& folder)
{
    monitoredFolders_.remove(withTrailingSlash(folder));
}

void FileSystemWatcher::clearMonitoredFolders()
{
    monitoredFolders_.clear();
}

bool FileSystemWatcher::handleMonitoredEvent(const QString& path, const QString& other, int kind)
{
    bool processed = false;
    const QString item = kind == 0 ? other : path;
    const FilePathString file(item);
    bool monitored = false;
    for (const QString& m : qAsConst(monitoredFolders_))
        monitored = monitored || isPathUnder(file.folder, m);
    if (!monitored || mediaFileTypeFromPath(file.fileName) == MediaFileType_Unknown)
        return false;
    if (kind == 0) {
        if (mediaFileTypeFromPath(FilePathString(path).fileName) != MediaFileType_Unknown)
            return false;
        emit monitorFileAdded(file, processed);
    } else if (kind == 1) {
        emit monitorFileChanged(file, processed);
    } else if (kind == 3) {
        emit monitorFileAdded(file, processed);
    }
    return processed;
}

std::shared_ptr<FileSystemWatcher> FileSystemWatcher::current()
{
    // The main window installs the watcher it holds; without a window there is none.
    if (!appMainWindow())
        return nullptr;
    return Service<FileSystemWatcher>::get();
}

QString FileSystemWatcher::activityTitle()
{
    return tr("FileSystemWatcher");
}

QString FileSystemWatcher::activitySummary()
{
    const auto watcher = current();
    if (!watcher)
        return tr("Inactive");
    return tr("Watching %1 folders").arg(watcher->currentPaths_.size() + watcher->expandedFolders_.size());
}

QStringList FileSystemWatcher::activityReport()
{
    const auto watcher = current();
    if (!watcher)
        return {};
    QStringList folders = watcher->currentPaths_.values() + watcher->expandedFolders_.values();
    QStringList lines{QStringLiteral("Folders: %1 [%2]").arg(folders.size()).arg(folders.join(QLatin1Char(',')))};
    return lines + watcher->worker_->activityReport();
}

} // namespace Kessrow
