#include "platform/watch/InotifyWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/files/FolderListing.h"
#include "platform/syslog/SystemLog.h"

namespace platform {
namespace watch {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR
    | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// A rename half is kept this long for its partner when no further read comes.
constexpr int kLoneMoveMs = 250;

QString stripSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool isBelow(const QString& path, const QString& folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

} // namespace

FileEventSource::~FileEventSource() = default;

int systemWatchBudget()
{
    QFile f(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    bool ok = false;
    int max = 0;
    if (f.open(QIODevice::ReadOnly))
        max = f.readAll().trimmed().toInt(&ok);
    if (!ok || max <= 0)
        max = 8192;
    // Other programs of the user share the limit.
    return max - max / 4;
}

// Lives in the watcher's thread; every member is touched only there, but for the counters.
class InotifyWatcher::Worker : public QObject
{
public:
    Worker(InotifyWatcher* owner, int maxWatches) : owner_(owner), budget_(maxWatches > 0 ? maxWatches : 0) {}
    ~Worker() override
    {
        delete notifier_;
        if (fd_ >= 0)
            ::close(fd_);
    }

    void init()
    {
        if (budget_ == 0)
            budget_ = systemWatchBudget();
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            writeSystemLog(QByteArray("InotifyWatcher: inotify is not available: ")
                           + qPrintable(qt_error_string(errno)));
            return;
        }
        valid.store(true);
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
        flushTimer_ = new QTimer(this);
        flushTimer_->setSingleShot(true);
        QObject::connect(flushTimer_, &QTimer::timeout, this, [this] {
            QList<FileEvent> out;
            flushLoneMoves(pendingFrom_, out);
            pendingFrom_.clear();
            deliver(out);
        });
    }

    void setRoots(const QStringList& roots)
    {
        if (fd_ < 0)
            return;
        for (auto it = pathOf_.cbegin(); it != pathOf_.cend(); ++it)
            inotify_rm_watch(fd_, it.key());
        pathOf_.clear();
        wdOf_.clear();
        limitReported_ = false;
        count.store(0);
        roots_.clear();
        QList<FileEvent> none;
        for (const QString& root : roots) {
            roots_.insert(stripSlash(root));
            addTree(stripSlash(root), false, none);
        }
    }

    std::atomic<int> count{0};
    std::atomic<bool> valid{false};

private:
    struct LoneFrom
    {
        uint32_t cookie;
        QString path;
        bool isDir;
    };

    void deliver(const QList<FileEvent>& batch)
    {
        if (!batch.isEmpty())
            emit owner_->events(batch);
    }

    // Watches a folder and every visible folder below it; with listNew, reports what it holds.
    void addTree(const QString& top, bool listNew, QList<FileEvent>& out)
    {
        QStringList stack{top};
        while (!stack.isEmpty()) {
            const QString folder = stack.takeLast();
            if (wdOf_.contains(folder))
                continue;
            if (count.load() >= budget_) {
                reportLimit(folder);
                return;
            }
            const int wd = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kMask);
            if (wd < 0) {
                if (errno == ENOSPC) {
                    reportLimit(folder);
                    return;
                }
                continue; // gone, or not a folder
            }
            pathOf_.insert(wd, folder);
            wdOf_.insert(folder, wd);
            count.store(pathOf_.size());
            platform::files::listFolder(
                folder,
                [&](const platform::files::FolderEntry& e) {
                    if (e.hidden)
                        return;
                    const QString path = folder + QLatin1Char('/') + e.name;
                    const bool isDir = e.kind == platform::files::EntryKind::Directory;
                    if (isDir)
                        stack.append(path);
                    if (listNew && (isDir || e.kind == platform::files::EntryKind::Regular))
                        out.append(FileEvent{FileEvent::Created, path, path, isDir});
                },
                false);
        }
    }

    void reportLimit(const QString& folder)
    {
        if (limitReported_)
            return;
        limitReported_ = true;
        writeSystemLog(QByteArray("InotifyWatcher: watch budget reached; not watching ") + QFile::encodeName(folder)
                       + " and what follows");
        emit owner_->watchLimitReached(folder);
    }

    void dropTree(const QString& top)
    {
        for (auto it = wdOf_.begin(); it != wdOf_.end();) {
            if (isBelow(it.key(), top)) {
                inotify_rm_watch(fd_, it.value());
                pathOf_.remove(it.value());
                it = wdOf_.erase(it);
            } else {
                ++it;
            }
        }
        count.store(pathOf_.size());
    }

    void renameTree(const QString& from, const QString& to)
    {
        QHash<QString, int> renamed;
        for (auto it = wdOf_.begin(); it != wdOf_.end();) {
            if (isBelow(it.key(), from)) {
                const QString now = to + it.key().mid(from.size());
                pathOf_.insert(it.value(), now);
                renamed.insert(now, it.value());
                it = wdOf_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
            wdOf_.insert(it.key(), it.value());
    }

    void flushLoneMoves(const QList<LoneFrom>& lone, QList<FileEvent>& out)
    {
        for (const LoneFrom& f : lone) {
            if (f.isDir)
                dropTree(f.path);
            out.append(FileEvent{FileEvent::MovedOut, f.path, f.path, f.isDir});
        }
    }

    void readEvents()
    {
        QList<FileEvent> out;
        // Halves left from the previous read had their chance: this read settles them.
        QList<LoneFrom> previous = pendingFrom_;
        pendingFrom_.clear();
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event)) + ev->len;
                handle(*ev, previous, out);
            }
        }
        flushLoneMoves(previous, out);
        if (!pendingFrom_.isEmpty())
            flushTimer_->start(kLoneMoveMs);
        deliver(out);
    }

    void handle(const inotify_event& ev, QList<LoneFrom>& previous, QList<FileEvent>& out)
    {
        if (ev.mask & IN_Q_OVERFLOW) {
            out.append(FileEvent{FileEvent::Overflow, QString(), QString(), false});
            return;
        }
        if (ev.mask & IN_IGNORED) {
            // Removed, unmounted or dropped by us: the watch is gone and nothing is reported.
            const QString folder = pathOf_.take(ev.wd);
            if (!folder.isEmpty() && wdOf_.value(folder) == ev.wd)
                wdOf_.remove(folder);
            count.store(pathOf_.size());
            // A watched root has no watched parent to say it went: say it here, and let the
            // reconciler's removal gate tell a deletion from an unmount.
            if (roots_.contains(folder))
                out.append(FileEvent{FileEvent::Removed, folder, folder, true});
            return;
        }
        const QString folder = pathOf_.value(ev.wd);
        if (folder.isEmpty() || ev.len == 0)
            return;
        const QByteArray raw(ev.name);
        const QString name = QFile::decodeName(raw);
        // A name that does not come back to its bytes cannot be opened by its text.
        if (name.isEmpty() || QFile::encodeName(name) != raw || name.startsWith(QLatin1Char('.')))
            return;
        const QString path = folder + QLatin1Char('/') + name;
        const bool isDir = ev.mask & IN_ISDIR;
        if (ev.mask & IN_CREATE) {
            out.append(FileEvent{FileEvent::Created, path, path, isDir});
            if (isDir)
                addTree(path, true, out);
        } else if (ev.mask & IN_DELETE) {
            out.append(FileEvent{FileEvent::Removed, path, path, isDir});
        } else if (ev.mask & IN_CLOSE_WRITE) {
            out.append(FileEvent{FileEvent::Modified, path, path, false});
        } else if (ev.mask & IN_MOVED_FROM) {
            pendingFrom_.append(LoneFrom{ev.cookie, path, isDir});
        } else if (ev.mask & IN_MOVED_TO) {
            LoneFrom from{0, QString(), false};
            for (QList<LoneFrom>* list : {&pendingFrom_, &previous}) {
                for (int i = 0; i < list->size(); ++i) {
                    if (list->at(i).cookie == ev.cookie) {
                        from = list->takeAt(i);
                        break;
                    }
                }
                if (!from.path.isEmpty())
                    break;
            }
            if (from.path.isEmpty()) {
                out.append(FileEvent{FileEvent::MovedIn, path, path, isDir});
                if (isDir)
                    addTree(path, true, out);
            } else {
                if (isDir)
                    renameTree(from.path, path);
                out.append(FileEvent{FileEvent::Renamed, from.path, path, isDir});
            }
        }
    }

    InotifyWatcher* owner_;
    int budget_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* flushTimer_ = nullptr;
    QHash<int, QString> pathOf_; // watch -> folder, without a trailing '/'
    QHash<QString, int> wdOf_;
    QList<LoneFrom> pendingFrom_;
    QSet<QString> roots_;
    bool limitReported_ = false;
};

InotifyWatcher::InotifyWatcher(int maxWatches, QObject* parent)
    : FileEventSource(parent), thread_(new QThread(this)), worker_(new Worker(this, maxWatches))
{
    qRegisterMetaType<FileEvent>("platform::watch::FileEvent");
    qRegisterMetaType<QList<FileEvent>>("QList<platform::watch::FileEvent>");
    thread_->setObjectName(QStringLiteral("InotifyWatcher"));
    worker_->moveToThread(thread_);
    thread_->start();
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->init(); }, Qt::BlockingQueuedConnection);
}

InotifyWatcher::~InotifyWatcher()
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void InotifyWatcher::setRoots(const QStringList& roots)
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, roots] { worker->setRoots(roots); }, Qt::BlockingQueuedConnection);
}

int InotifyWatcher::watchCount() const
{
    return worker_->count.load();
}

bool InotifyWatcher::isValid() const
{
    return worker_->valid.load();
}

} // namespace watch
} // namespace platform
