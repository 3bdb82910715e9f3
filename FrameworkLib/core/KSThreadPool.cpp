#include "FrameworkLib/core/KSThreadPool.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/KSThread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>

namespace {

const char* kDefaultKey = "*__DEFAULT__*";
const int kPausedPriority = 8;

} // namespace

KSThreadPool* KSThreadPool::instance()
{
    static KSThreadPool pool;
    return &pool;
}

KSThreadPool::KSThreadPool() : link_(std::make_shared<KSThreadPoolLink>())
{
    link_->pool = this;
    _initNewThreads();
    profiles_.insert(QStringLiteral("DB_MAIN"), {{QStringLiteral("DB_MAIN"), 3}, {QLatin1String(kDefaultKey), 2}});
    cleanupTimer_.setSingleShot(true);
    cleanupTimer_.setInterval(kTrimIntervalMs);
    connect(&cleanupTimer_, &QTimer::timeout, this, &KSThreadPool::_cleanupThreads);
    cleanupTimer_.start();
}

KSThreadPool::~KSThreadPool()
{
    shutdown();
    {
        // Workers outlive the pool: none may report to it any more. Waits for a
        // worker that is telling the pool right now.
        QMutexLocker linkLock(&link_->mutex);
        link_->pool = nullptr;
    }
    QMutexLocker lock(&mutex_);
    for (QThread* thread : qAsConst(allThreads_)) {
        // A thread whose run never ended cannot be deleted safely: leave it.
        if (!thread->isRunning())
            delete thread;
    }
    allThreads_.clear();
    idleThreads_.clear();
}

void KSThreadPool::_initNewThreads()
{
    qDebug() << "KSThreadPool::_initNewThreads";
    const int n = allThreads_.size();
    for (int i = n; i < n + kBatchSize; ++i) {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("KSTP%1").arg(i));
        allThreads_.append(thread);
        idleThreads_.append(thread);
    }
}

void KSThreadPool::addThread(const QString& name, KSThread* worker, const QString& group, bool start)
{
    if (!worker)
        return;
    worker->setName(name);
    worker->setGroup(group);
    {
        QMutexLocker lock(&mutex_);
        {
            QWriteLocker workerLock(worker->stateLock());
            worker->link_ = link_;
        }
        workers_.insert(name, worker);
        if (!group.isEmpty())
            groups_[group].append(name);
    }
    if (start)
        startThread(name);
}

void KSThreadPool::startThread(const QString& name)
{
    QMutexLocker lock(&mutex_);
    KSThread* worker = workers_.value(name);
    if (!worker)
        return;
    if (idleThreads_.isEmpty())
        _initNewThreads();
    bindAndRun(worker);
}

void KSThreadPool::startThread(KSThread* worker)
{
    const QString name = threadName(worker);
    if (!name.isEmpty())
        startThread(name);
}

void KSThreadPool::bindAndRun(KSThread* worker)
{
    QThread* thread = worker->thread();
    const QString name = worker->name();
    if (!allThreads_.contains(thread)) {
        if (thread && thread != QThread::currentThread()) {
            // Only the thread an object lives in can hand it to another.
            logMessage(
                QStringLiteral("KSThreadPool: worker %1 lives in a foreign thread and is not started").arg(name));
            return;
        }
        if (worker->parent()) {
            // An object with a parent cannot change threads: it runs where it
            // lives, and takes no pool thread that it could never use.
            queueRun(worker);
            return;
        }
        thread = idleThreads_.takeFirst();
        worker->moveToThread(thread);
    }
    if (threadNames_.value(thread) != name) {
        if (thread->isRunning()) {
            // The thread reads its own name while it logs: rename it from inside.
            QMetaObject::invokeMethod(
                worker, [name] { QThread::currentThread()->setObjectName(name); }, Qt::QueuedConnection);
        } else {
            thread->setObjectName(name);
        }
        threadNames_.insert(thread, name);
    }
    if (!thread->isRunning())
        thread->start(QThread::InheritPriority);
    applyPriority(worker, worker->priority());
    queueRun(worker);
}

void KSThreadPool::queueRun(KSThread* worker)
{
    {
        QWriteLocker workerLock(worker->stateLock());
        ++worker->queuedRuns_;
    }
    {
        QMutexLocker idleLock(&idleMutex_);
        ++busyRuns_;
    }
    QMetaObject::invokeMethod(worker, "_processInternal", Qt::QueuedConnection);
}

void KSThreadPool::applyPriority(KSThread* worker, int priority)
{
    if (priority < 0 || priority > kPausedPriority)
        return;
    QThread* thread = worker->thread();
    {
        QWriteLocker workerLock(worker->stateLock());
        worker->priority_ = priority;
        worker->paused_ = priority == kPausedPriority;
    }
    // Only a thread of our own takes the priority: an unbound worker still lives
    // in its creator's thread, whose priority is not ours to change.
    if (!thread || !allThreads_.contains(thread) || !thread->isRunning())
        return;
    thread->setPriority(priority == kPausedPriority ? QThread::IdlePriority : QThread::Priority(priority));
}

QString KSThreadPool::threadNameLocked(KSThread* worker) const
{
    for (auto it = workers_.constBegin(); it != workers_.constEnd(); ++it) {
        if (it.value() == worker)
            return it.key();
    }
    return QString();
}

QString KSThreadPool::threadName(KSThread* worker) const
{
    QMutexLocker lock(&mutex_);
    return threadNameLocked(worker);
}

void KSThreadPool::setThreadPriority(const QString& name, int priority)
{
    QMutexLocker lock(&mutex_);
    if (KSThread* worker = workers_.value(name))
        applyPriority(worker, priority);
}

void KSThreadPool::setThreadPriority(KSThread* worker, int priority)
{
    const QString name = threadName(worker);
    if (!name.isEmpty())
        setThreadPriority(name, priority);
}

void KSThreadPool::applyPriorityProfile(const QString& profile)
{
    QMutexLocker lock(&mutex_);
    if (!profiles_.contains(profile))
        return;
    const QMap<QString, int> table = profiles_.value(profile);
    const int fallback = table.value(QLatin1String(kDefaultKey), 3);
    for (auto it = workers_.constBegin(); it != workers_.constEnd(); ++it) {
        if (it.value())
            applyPriority(it.value(), table.value(it.key(), fallback));
    }
    // Groups come second: a grouped worker ends with its group's priority.
    for (auto it = groups_.constBegin(); it != groups_.constEnd(); ++it) {
        const int p = table.value(it.key(), fallback);
        for (const QString& member : it.value()) {
            if (KSThread* worker = workers_.value(member))
                applyPriority(worker, p);
        }
    }
}

void KSThreadPool::stopThread(const QString& name, bool isGroup)
{
    QMutexLocker lock(&mutex_);
    if (isGroup) {
        for (const QString& member : groups_.value(name)) {
            if (KSThread* worker = workers_.value(member))
                worker->requestStop();
        }
    } else if (KSThread* worker = workers_.value(name)) {
        worker->requestStop();
    }
}

void KSThreadPool::stopAllThreads()
{
    QMutexLocker lock(&mutex_);
    for (KSThread* worker : qAsConst(workers_)) {
        if (worker)
            worker->requestStop();
    }
}

void KSThreadPool::removeLocked(const QString& name, QList<QPair<KSThread*, QThread*>>& retireList)
{
    KSThread* worker = workers_.value(name);
    if (!worker)
        return;
    QThread* thread = worker->thread();
    if (allThreads_.contains(thread)) {
        allThreads_.removeAll(thread);
        idleThreads_.removeAll(thread);
        threadNames_.remove(thread);
        const QString group = worker->group();
        if (groups_.contains(group)) {
            groups_[group].removeAll(name);
            if (groups_[group].isEmpty())
                groups_.remove(group);
        }
        retireList.append({worker, thread});
    }
    workers_.remove(name);
}

void KSThreadPool::removeThread(const QString& name, bool isGroup)
{
    QList<QPair<KSThread*, QThread*>> retireList;
    {
        QMutexLocker lock(&mutex_);
        if (isGroup) {
            const QStringList members = groups_.value(name);
            for (const QString& member : members)
                removeLocked(member, retireList);
        } else {
            removeLocked(name, retireList);
        }
    }
    // Joined without the mutex, so that a worker ending its run can still call the pool.
    retire(retireList, kJoinTimeoutMs);
}

void KSThreadPool::removeThread(KSThread* worker)
{
    const QString name = threadName(worker);
    if (!name.isEmpty())
        removeThread(name, false);
}

void KSThreadPool::retire(const QList<QPair<KSThread*, QThread*>>& workers, int waitMs)
{
    QThread* home = thread();
    for (const auto& entry : workers) {
        KSThread* worker = entry.first;
        worker->requestStop();
        // Queued behind the runs already posted, so that they end first; the
        // worker is handed back from its own thread, which then ends its loop.
        QMetaObject::invokeMethod(
            worker,
            [worker, home] {
                worker->moveToThread(home);
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    }
    QDeadlineTimer deadline(waitMs);
    for (const auto& entry : workers) {
        QThread* thread = entry.second;
        if (thread->wait(deadline)) {
            delete thread;
        } else {
            // Still inside a run that ignores the stop request: never terminate;
            // the thread deletes itself when the run ends.
            logMessage(QStringLiteral("KSThreadPool: worker thread %1 did not stop in time").arg(thread->objectName()));
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        }
    }
}

void KSThreadPool::shutdown(int waitMs)
{
    QList<QPair<KSThread*, QThread*>> retireList;
    {
        QMutexLocker lock(&mutex_);
        for (KSThread* worker : qAsConst(workers_)) {
            if (!worker)
                continue;
            worker->requestStop();
            QThread* thread = worker->thread();
            if (allThreads_.contains(thread) && thread->isRunning()) {
                bool listed = false;
                for (const auto& entry : retireList)
                    listed = listed || entry.first == worker;
                if (!listed) {
                    retireList.append({worker, thread});
                    allThreads_.removeAll(thread);
                    threadNames_.remove(thread);
                }
            }
        }
    }
    retire(retireList, waitMs);
}

bool KSThreadPool::waitForAllIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QMutexLocker lock(&idleMutex_);
    while (busyRuns_ > 0) {
        if (!allIdle_.wait(&idleMutex_, deadline))
            break;
    }
    return busyRuns_ == 0;
}

void KSThreadPool::runEnded(int runs)
{
    QMutexLocker lock(&idleMutex_);
    busyRuns_ = qMax(0, busyRuns_ - runs);
    if (busyRuns_ == 0)
        allIdle_.wakeAll();
}

void KSThreadPool::workerDestroyed(KSThread* worker, int droppedRuns)
{
    {
        QMutexLocker lock(&mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it.value() == worker)
                it = workers_.erase(it);
            else
                ++it;
        }
        // Its thread serves nobody now: end its loop; it goes once it has ended
        // (the worker may be destroyed on that very thread, so no waiting here).
        QThread* thread = worker->thread();
        if (allThreads_.contains(thread)) {
            allThreads_.removeAll(thread);
            idleThreads_.removeAll(thread);
            threadNames_.remove(thread);
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            thread->quit();
        }
    }
    if (droppedRuns > 0)
        runEnded(droppedRuns);
}

void KSThreadPool::_cleanupThreads()
{
    {
        QMutexLocker lock(&mutex_);
        while (idleThreads_.size() > kBatchSize && allThreads_.size() > kBatchSize) {
            QThread* thread = idleThreads_.takeFirst();
            allThreads_.removeAll(thread);
            // Idle threads were never started: nothing to stop.
            delete thread;
        }
    }
    cleanupTimer_.start();
}

int KSThreadPool::threadCount() const
{
    QMutexLocker lock(&mutex_);
    return allThreads_.size();
}

int KSThreadPool::idleThreadCount() const
{
    QMutexLocker lock(&mutex_);
    return idleThreads_.size();
}

QStringList KSThreadPool::groupMembers(const QString& group) const
{
    QMutexLocker lock(&mutex_);
    return groups_.value(group);
}

KSThread* KSThreadPool::worker(const QString& name) const
{
    QMutexLocker lock(&mutex_);
    return workers_.value(name);
}
