#include "FrameworkLib/core/MediaLock.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/LockWatcher.h"
#include "FrameworkLib/core/Lockable.h"
#include "FrameworkLib/core/Locker.h"
#include "FrameworkLib/core/MediaLockTargets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

MediaLock::MediaLock(int targets, QObject* parent) : QObject(parent), guard_(std::make_shared<Guard>())
{
    guard_->owner = this;
    for (const MediaLockTargets::Target& t : MediaLockTargets::targets(targets)) {
        Entry e;
        e.object = t.object;
        e.lockable = t.lockable;
        e.locker = t.lockable->locker;
        e.watcher = new LockWatcher<DualFolderLockData>(this);
        LockWatcher<DualFolderLockData>* w = e.watcher;
        connect(w, &LockWatcherBase::locked, this, [this, w] { watcherAnswered(w, true); });
        connect(w, &LockWatcherBase::lockFailed, this, [this, w] { watcherAnswered(w, false); });
        connect(w, &LockWatcherBase::unlocked, this, [this, w] { watcherAnswered(w, true); });
        connect(w, &LockWatcherBase::unlockFailed, this, [this, w] { watcherAnswered(w, true); });
        QObject* object = t.object;
        const std::shared_ptr<Guard> guard = guard_;
        // No context object: the connection must not depend on this lock's own
        // teardown, which may run while the target is destroyed on its thread.
        targetConnections_.append(connect(object, &QObject::destroyed, [guard, object] {
            QMutexLocker lock(&guard->mutex);
            if (guard->owner)
                guard->owner->targetDestroyed(object);
        }));
        entries_.append(e);
    }
}

MediaLock::~MediaLock()
{
    {
        // Waits for a target destruction that is reaching this lock right now;
        // later ones find no owner.
        QMutexLocker lock(&guard_->mutex);
        guard_->owner = nullptr;
    }
    for (const QMetaObject::Connection& c : qAsConst(targetConnections_))
        disconnect(c);
    if (state_ != Idle)
        withdrawAll();
}

int MediaLock::targetCount() const
{
    QMutexLocker lock(&mutex_);
    return entries_.size();
}

void MediaLock::post(const Entry& e, int kind)
{
    if (e.locker)
        QCoreApplication::postEvent(e.locker.data(), new LockerEvent<DualFolderLockData>(e.watcher->record(), kind));
}

bool MediaLock::tryLock(const QString& sourcePath, bool sourceRecursive, bool sourceGuardOnly,
                        const QString& destinationPath, bool destinationRecursive, bool destinationGuardOnly)
{
    DualFolderLockData data;
    data.sourcePath = sourcePath;
    data.sourceRecursive = sourceRecursive;
    data.sourceGuardOnly = sourceGuardOnly;
    data.destinationPath = destinationPath;
    data.destinationRecursive = destinationRecursive;
    data.destinationGuardOnly = destinationGuardOnly;
    return tryLock(data, -1);
}

bool MediaLock::tryLock(const DualFolderLockData& data)
{
    return tryLock(data, -1);
}

bool MediaLock::tryLock(const DualFolderLockData& data, int timeout)
{
    if (state_ != Idle)
        return false;
    state_ = Locking;
    refused_ = false;
    {
        QMutexLocker lock(&mutex_);
        if (entries_.isEmpty()) {
            state_ = Locked;
            return true;
        }
        for (Entry& e : entries_) {
            DualFolderLockRef record(new DualFolderLock);
            record->data = data;
            e.pending = true;
            e.watcher->attach(record);
            post(e, 0);
        }
    }
    if (waitFor(Locked, timeout))
        return true;
    if (refused_)
        logMessage(QStringLiteral("MediaLock::tryLock: Lock refused src: %1 dst: %2")
                       .arg(data.sourcePath, data.destinationPath));
    else
        logMessage(QStringLiteral("MediaLock::tryLock: Lock failed with timeout src: %1 dst: %2")
                       .arg(data.sourcePath, data.destinationPath));
    // Nobody waits for this lock any more: what was granted, or is granted
    // later, is given back.
    withdrawAll();
    state_ = Idle;
    emit canceled();
    return false;
}

bool MediaLock::tryUnlock()
{
    return tryUnlock(-1);
}

bool MediaLock::tryUnlock(int timeout)
{
    if (state_ != Locked)
        return false;
    state_ = Unlocking;
    {
        QMutexLocker lock(&mutex_);
        if (entries_.isEmpty()) {
            state_ = Idle;
            return true;
        }
        for (Entry& e : entries_) {
            e.pending = true;
            post(e, 1);
        }
    }
    if (waitFor(Idle, timeout))
        return true;
    logMessage(QStringLiteral("MediaLock::tryUnlock: Unlock failed with timeout."));
    // The requests are posted and the targets release as they get to them.
    withdrawAll();
    state_ = Idle;
    return false;
}

void MediaLock::withdrawAll()
{
    QMutexLocker lock(&mutex_);
    for (Entry& e : entries_) {
        const DualFolderLockRef record = e.watcher->record();
        if (!record->placeholder && state_ != Unlocking)
            post(e, 1);
        e.watcher->attach(DualFolderLockRef());
        e.pending = false;
    }
}

void MediaLock::watcherAnswered(LockWatcher<DualFolderLockData>* watcher, bool success)
{
    if (state_ != Locking && state_ != Unlocking)
        return;
    if (!success) {
        if (state_ == Locking) {
            refused_ = true;
            wake();
        }
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        for (Entry& e : entries_) {
            if (e.watcher == watcher)
                e.pending = false;
        }
    }
    reevaluate();
}

void MediaLock::reevaluate()
{
    bool anyPending = false;
    {
        QMutexLocker lock(&mutex_);
        for (const Entry& e : entries_)
            anyPending = anyPending || e.pending;
    }
    if (anyPending)
        return;
    if (state_ == Locking) {
        state_ = Locked;
        emit locked();
    } else if (state_ == Unlocking) {
        state_ = Idle;
        emit unlocked();
    }
    wake();
}

void MediaLock::targetDestroyed(QObject* object)
{
    // May run on the target's thread: touch only the list here.
    {
        QMutexLocker lock(&mutex_);
        for (int i = 0; i < entries_.size(); ++i) {
            if (entries_[i].object == object) {
                entries_[i].watcher->deleteLater();
                entries_.removeAt(i);
                break;
            }
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { reevaluate(); }, Qt::QueuedConnection);
}

void MediaLock::wake()
{
    if (loop_)
        loop_->quit();
}

bool MediaLock::waitFor(State wanted, int timeout)
{
    if (timeout == 0) {
        QCoreApplication::sendPostedEvents();
        return state_ == wanted;
    }
    if (state_ == wanted)
        return true;
    // Sleeps in the event loop until an answer or the limit arrives.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeout > 0)
        timer.start(timeout);
    loop_ = &loop;
    while (state_ != wanted && !refused_ && (timeout < 0 || timer.isActive()))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    loop_ = nullptr;
    return state_ == wanted;
}
