#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class QSocketNotifier;
class QThread;

// File-system events of folder trees, as the file-system watcher needs them.
namespace platform {
namespace watch {

struct FileEvent
{
    enum Kind
    {
        Created,
        Removed,
        Modified, // written and closed
        Renamed, // path -> otherPath, both inside the watched trees
        MovedOut, // a lone rename half: the item left the watched trees (or its partner was lost)
        MovedIn, // a lone rename half: the item came in from outside
        Overflow // the kernel dropped events: everything watched must be rescanned
    };
    Kind kind = Modified;
    QString path;
    QString otherPath;
    bool isDir = false;
};

// Where file events come from; the inotify watcher, or a fake in tests.
class FileEventSource : public QObject
{
    Q_OBJECT
public:
    explicit FileEventSource(QObject* parent = nullptr) : QObject(parent) {}
    ~FileEventSource() override;
    // Watches these folders and every visible folder below them; replaces the previous roots.
    virtual void setRoots(const QStringList& roots) = 0;

signals:
    // The events of one read, in the kernel's order (renames paired).
    void events(QList<platform::watch::FileEvent> batch);
    // The watch budget ran out: folders from here on are not watched (reported once per roots).
    void watchLimitReached(QString firstUnwatched);
};

// inotify on a worker thread of its own: one watch per visible folder, new folders watched as
// they appear (and listed, for the files made before the watch), renames paired by cookie
// (a lone MOVED_FROM waits for the next read). Signals are queued to the owner's thread.
class InotifyWatcher : public FileEventSource
{
    Q_OBJECT
public:
    // maxWatches 0: the system's max_user_watches less a margin for other programs.
    explicit InotifyWatcher(int maxWatches = 0, QObject* parent = nullptr);
    ~InotifyWatcher() override;

    void setRoots(const QStringList& roots) override;
    // Folders watched now (any thread).
    int watchCount() const;
    // Whether inotify could be set up.
    bool isValid() const;

    class Worker;

private:
    QThread* thread_;
    Worker* worker_;
};

// The watch budget the system allows this user, less a margin shared with other programs.
int systemWatchBudget();

} // namespace watch
} // namespace platform

Q_DECLARE_METATYPE(platform::watch::FileEvent)
