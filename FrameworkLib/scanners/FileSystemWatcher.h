#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

#include "FrameworkLib/util/FilePathString.h"

namespace platform {
namespace watch {
class FileEventSource;
}
} // namespace platform

// What the watcher asks of the scanner front end; installed through Service<ScannerRequests>
// (absent: the watcher changes nothing in the catalogue).
class ScannerRequests
{
public:
    virtual ~ScannerRequests() = default;
    virtual void reconcileFolder(const QString& folder, bool recursive) = 0;
    virtual void reconcileDeletedFolder(const QString& folder) = 0;
    virtual void reconcileRenamedFolder(const QString& oldFolder, const QString& newFolder) = 0;
    virtual void reconcileAddedFile(const FilePathString& file) = 0;
    virtual void reconcileChangedFile(const FilePathString& file) = 0;
    virtual void reconcileDeletedFile(const FilePathString& file) = 0;
    virtual void reconcileRenamedFile(const FilePathString& oldFile, const FilePathString& newFile) = 0;
    virtual void reconcileWrittenSidecar(const QString& path, const QDateTime& modified) = 0;
    virtual void reconcileAmbiguousPath(const QString& path) = 0;
};

namespace Kessrow {

class WatcherWorker;

// Decides which changes on disk matter (those in the folders the folder panel shows or has
// expanded, and below them), asks the scanner to reconcile them, and tells the folder model.
// Main thread; the write notices may come from any thread.
class FileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FileSystemWatcher(std::unique_ptr<platform::watch::FileEventSource> source = nullptr);
    ~FileSystemWatcher() override;

    void ignoreFile(const QString& path);
    void stop();
    void willWriteFile(const QString& path);
    void didWriteFile(const QString& path);
    void addMonitoredFolder(const QString& folder);
    void removeMonitoredFolder(const QString& folder);
    void clearMonitoredFolders();
    // The watcher the main window holds (it installs it as Service<FileSystemWatcher>);
    // null without a main window.
    static std::shared_ptr<FileSystemWatcher> current();
    // The watcher's section of the background-activity report.
    static QString activityTitle();
    static QString activitySummary();
    static QStringList activityReport();
    WatcherWorker* worker() const { return worker_; }
    // Whether the folder (any text; a trailing '/' is added) is shown, expanded, or below one.
    bool isWatched(const QString& folder) const;

signals:
    void folderAdded(QString folder);
    void folderDeleted(QString folder);
    void folderChanged(QString folder);
    void folderRenamed(QString oldFolder, QString newFolder);
    void unknownPathChange(QString path);
    void monitorFileAdded(FilePathString filePath, bool& processed);
    void monitorFileChanged(FilePathString filePath, bool& processed);

public slots:
    void setCurrentPaths(const QStringList& paths);
    void willWriteSideCar(const QFileInfo& file);
    void didWriteSideCar(const QFileInfo& file);
    void fileDidChange(const FilePathString& file, int kind);
    void fileDidChangeName(const FilePathString& oldFile, const FilePathString& newFile);
    void dirDidChange(const QString& path, int kind);
    void dirDidChangeName(const QString& oldPath, const QString& newPath);
    void folderDidChangeExpansionInUI(const QString& path, bool expanded);
    void mute() {}
    void ambiguousChange(const QString& path);
    void mustRescan(const QString& root);

private:
    bool handleMonitoredEvent(const QString& path, const QString& other, int kind);

    // Exact folder texts ending in '/': two folders that differ in letter case are two folders.
    QSet<QString> currentPaths_;
    QSet<QString> expandedFolders_;
    QSet<QString> monitoredFolders_;
    WatcherWorker* worker_;
};

// True when the folder lies strictly below the watched folder (exact prefix ending at a '/')
// and neither it nor any folder between them is hidden.
bool isInsideWatchedFolder(const QString& folder, const QSet<QString>& watched);

} // namespace Kessrow
