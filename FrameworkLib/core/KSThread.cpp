#include "FrameworkLib/core/KSThread.h"

#include "FrameworkLib/core/KSThreadPool.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

KSThread::KSThread(QObject* parent) : QObject(parent) {}

KSThread::~KSThread()
{
    std::shared_ptr<KSThreadPoolLink> link;
    int dropped;
    {
        QWriteLocker lock(&stateLock_);
        link = link_;
        dropped = queuedRuns_;
        queuedRuns_ = 0;
    }
    // Runs still queued die with this object; the pool must not wait for them,
    // nor keep a pointer to a destroyed worker. The pool is told under the link's
    // mutex, so that it cannot be destroyed during the call.
    if (link) {
        QMutexLocker lock(&link->mutex);
        if (link->pool)
            link->pool->workerDestroyed(this, dropped);
    }
}

void KSThread::setName(const QString& name)
{
    QWriteLocker lock(&stateLock_);
    name_ = name;
}

void KSThread::setGroup(const QString& group)
{
    QWriteLocker lock(&stateLock_);
    group_ = group;
}

QString KSThread::name() const
{
    QReadLocker lock(&stateLock_);
    return name_;
}

QString KSThread::group() const
{
    QReadLocker lock(&stateLock_);
    return group_;
}

int KSThread::priority() const
{
    QReadLocker lock(&stateLock_);
    return priority_;
}

void KSThread::pause()
{
    QWriteLocker lock(&stateLock_);
    paused_ = true;
}

void KSThread::resume()
{
    QWriteLocker lock(&stateLock_);
    paused_ = false;
}

bool KSThread::isPaused() const
{
    QReadLocker lock(&stateLock_);
    return paused_;
}

void KSThread::requestStop()
{
    QWriteLocker lock(&stopLock_);
    stopRequested_ = true;
}

void KSThread::clearStop()
{
    QWriteLocker lock(&stopLock_);
    stopRequested_ = false;
}

bool KSThread::isStopRequested() const
{
    QReadLocker lock(&stopLock_);
    return stopRequested_;
}

bool KSThread::isRunning() const
{
    QReadLocker lock(&stateLock_);
    return running_;
}

bool KSThread::stopAndWait(int timeoutMs)
{
    requestStop();
    QWriteLocker lock(&stateLock_);
    if (running_ && QThread::currentThread() == thread())
        return false; // called from inside process(): the run cannot end while we wait
    QDeadlineTimer deadline(timeoutMs);
    while (running_) {
        if (!runEnded_.wait(&stateLock_, deadline))
            break;
    }
    return !running_;
}

void KSThread::sleep(unsigned long ms)
{
    QThread::msleep(ms);
}

void KSThread::Preprocess()
{
    QWriteLocker lock(&stateLock_);
    paused_ = false;
    running_ = true;
}

void KSThread::Postprocess()
{
    std::shared_ptr<KSThreadPoolLink> link;
    {
        QWriteLocker lock(&stateLock_);
        running_ = false;
        if (queuedRuns_ > 0) {
            --queuedRuns_;
            link = link_;
        } // else a run not posted by the pool
        runEnded_.wakeAll();
    }
    // Told without the state lock (the pool takes its mutex before a worker's
    // lock) and under the link's mutex, which the pool's destructor also takes.
    if (link) {
        QMutexLocker lock(&link->mutex);
        if (link->pool)
            link->pool->runEnded();
    }
}

void KSThread::_processInternal()
{
    Preprocess();
    process();
    Postprocess();
}
