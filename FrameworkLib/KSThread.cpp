#include "FrameworkLib/KSThread.h"

#include "FrameworkLib/KSThreadPool.h"

#include <QDeadlineTimer>
#include <QThread>

KSThread::KSThread(QObject* parent)
    : QObject(parent)
{
}

KSThread::~KSThread()
{
    KSThreadPool* pool;
    int dropped;
    {
        QWriteLocker lock(&stateLock_);
        pool = pool_;
        dropped = queuedRuns_;
        queuedRuns_ = 0;
    }
    // Runs still queued die with this object; the pool must not wait for them,
    // nor keep a pointer to a destroyed worker.
    if (pool)
        pool->workerDestroyed(this, dropped);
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
    // The pool is told under the state lock: a pool being destroyed clears pool_
    // under this lock, so it cannot go away between the read and the call.
    QWriteLocker lock(&stateLock_);
    running_ = false;
    KSThreadPool* pool = pool_;
    if (queuedRuns_ > 0)
        --queuedRuns_;
    else
        pool = nullptr; // a run not posted by the pool
    runEnded_.wakeAll();
    if (pool)
        pool->runEnded();
}

void KSThread::_processInternal()
{
    Preprocess();
    process();
    Postprocess();
}
