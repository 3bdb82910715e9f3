#include "FrameworkLib/core/PathLock.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>

namespace {

struct PathTable
{
    QMutex mutex; // guards paths
    QSet<QString> paths;
    QWaitCondition released; // woken whenever a path leaves the set
};

PathTable& table()
{
    static PathTable t;
    return t;
}

} // namespace

PathLock::PathLock(const QString& path) : path_(path) {}

PathLock::~PathLock()
{
    unlock();
}

bool PathLock::tryLock(int timeoutMs)
{
    if (held_)
        return true;
    PathTable& t = table();
    const QDeadlineTimer deadline
        = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(timeoutMs));
    if (timeoutMs < 0)
        t.mutex.lock();
    else if (!t.mutex.tryLock(timeoutMs))
        return false;
    // Waiting releases the table mutex, so holders never block the table while
    // they wait, and a release wakes the waiters at once instead of a poll.
    while (t.paths.contains(path_)) {
        if (timeoutMs == 0 || !t.released.wait(&t.mutex, deadline)) {
            if (t.paths.contains(path_)) {
                t.mutex.unlock();
                return false;
            }
        }
    }
    t.paths.insert(path_);
    held_ = true;
    t.mutex.unlock();
    return true;
}

void PathLock::unlock()
{
    if (!held_)
        return;
    PathTable& t = table();
    QMutexLocker lock(&t.mutex);
    t.paths.remove(path_);
    held_ = false;
    t.released.wakeAll();
}
