#pragma once

#include "FrameworkLib/core/DualFolderLock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

// Event types of the lock framework, registered once.
QEvent::Type lockWatcherEventType();
QEvent::Type lockerEventType();

// An outcome for a watcher (code: LockOutcome).
class LockEventBase : public QEvent
{
public:
    explicit LockEventBase(int code) : QEvent(lockWatcherEventType()), code(code) {}
    ~LockEventBase() override;
    const int code;
};

template <typename Data> class LockEvent : public LockEventBase
{
public:
    using LockEventBase::LockEventBase;
};

// A request for a locker: kind 0 lock, 1 unlock.
template <typename Data> class LockerEvent : public QEvent
{
public:
    LockerEvent(const QExplicitlySharedDataPointer<LockRecord<Data>>& record, int kind)
        : QEvent(lockerEventType()), record(record), kind(kind)
    {}
    const QExplicitlySharedDataPointer<LockRecord<Data>> record;
    const int kind;
};

// Posts one outcome to every waiter of the record, in list order. Call with
// the record's mutex held.
template <typename Data> void postLockOutcomeLocked(LockRecord<Data>& record, int code)
{
    for (QObject* waiter : qAsConst(record.waiters))
        QCoreApplication::postEvent(waiter, new LockEvent<Data>(code));
}
