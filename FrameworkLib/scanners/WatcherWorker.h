#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "FrameworkLib/util/FilePathString.h"
#include "platform/watch/InotifyWatcher.h"

namespace Kessrow {

// Files the program itself is writing, so that the watcher does not report them back. A path
// is held from willWrite to didWrite, and for three seconds after, while the file keeps the
// size and modification time it had when released. Any thread; the mutex guards the table.
class OwnWrites
{
public:
    void willWrite(const QString& path);
    void didWrite(const QString& path);
    bool isOwn(const QString& path) const;

private:
    struct Entry
    {
        int depth = 0;
        qint64 releasedAt = 0; // ms since epoch; 0 while held
        qint64 size = -1;
        QDateTime modified;
    };
    mutable QMutex mutex_;
    QHash<QString, Entry> entries_; // exact paths
};

// Turns file-system events of the watched folder trees into the five signals the file-system
// watcher acts on: file events wait until the file has been quiet for a second (checked every
// 1501 ms) and merge per path; folder events and renames go at once. Main thread.
class WatcherWorker : public QObject
{
    Q_OBJECT
public:
    // Takes the event source (the inotify watcher when none is given).
    explicit WatcherWorker(std::unique_ptr<platform::watch::FileEventSource> source = nullptr,
                           QObject* parent = nullptr);
    ~WatcherWorker() override;

    void setCurrentPaths(const QStringList& paths);
    void folderExpanded(const QString& path, bool persistent);
    void folderCollapsed(const QString& path, bool persistent);
    void ignoreFile(const QString& path);
    void stop();
    OwnWrites& ownWrites() { return ownWrites_; }
    QStringList activityReport() const;
    int pendingCount() const { return pending_.size(); }
    // The folder monitor's first look at a file event (path, the new path of a rename, kind
    // 0 renamed 1 changed 2 removed 3 added); true when it took the event.
    std::function<bool(const QString&, const QString&, int)> monitorHook;

    // Above this many waiting file events, each folder's events fold into one ambiguous change.
    static constexpr int kPendingLimit = 5000;
    // How old a sidecar may be to count as changed when its folder reports a change.
    static constexpr int kRecentSidecarSeconds = 9;
    // How often the watched roots are compared again once the watch budget ran out.
    void setUnwatchedRescanInterval(int ms) { unwatchedRescan_.setInterval(ms); }

signals:
    void fileChanged(FilePathString path, int kind);
    void fileRenamed(FilePathString oldPath, FilePathString newPath);
    void directoryChanged(QString path, int kind);
    void directoryRenamed(QString oldPath, QString newPath);
    void ambiguousChange(QString path);
    // Events were lost below a watched root: the whole tree must be compared again.
    void mustRescan(QString root);

private:
    struct PendingEvent
    {
        QString path;
        int kind = 1;
        qint64 updated = 0; // ms since epoch
        bool isDir = false;
    };

    void onEvents(const QList<platform::watch::FileEvent>& batch);
    void handle(const platform::watch::FileEvent& e);
    void addPending(const QString& path, int kind, bool isDir);
    void addRecentSidecars(const QString& folder);
    void emitDelayedEvents();
    void restart(const QStringList& watches);

    std::unique_ptr<platform::watch::FileEventSource> source_;
    const QDateTime startTime_;
    QList<PendingEvent> pending_;
    QTimer timer_;
    QTimer unwatchedRescan_; // runs while folders are left unwatched
    QStringList currentWatches_;
    QStringList persistentWatches_;
    QSet<QString> ignoredFiles_; // exact clean paths
    OwnWrites ownWrites_;
};

} // namespace Kessrow
