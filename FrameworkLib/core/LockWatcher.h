#pragma once

#include "FrameworkLib/core/LockEvent.h"

#include <QObject>

// Turns the outcome events of a lock record into signals, on the thread the
// watcher lives in.
class LockWatcherBase : public QObject
{
    Q_OBJECT
public:
    explicit LockWatcherBase(QObject* parent = nullptr);
    bool event(QEvent* e) override;
    virtual void handleLockEvent(LockEventBase* e) = 0;

signals:
    void locked();
    void lockFailed();
    void unlocked();
    void unlockFailed();
    void canceled();
};

template <typename Data> class LockWatcher : public LockWatcherBase
{
public:
    using Record = LockRecord<Data>;
    using Ref = QExplicitlySharedDataPointer<Record>;

    explicit LockWatcher(QObject* parent = nullptr) : LockWatcherBase(parent), record_(placeholder()) {}

    // Leaves the record's waiters: a locker must never post to a freed watcher.
    ~LockWatcher() override { detach(); }

    const Ref& record() const { return record_; }

    // Follows a new record: leaves the old one (dropping its undelivered
    // outcomes) and registers with the new one, which first reports the
    // outcomes it already has.
    void attach(const Ref& record)
    {
        detach();
        record_ = record ? record : placeholder();
        if (record_->placeholder)
            return;
        QMutexLocker lock(&record_->mutex);
        if (record_->waiters.contains(this))
            return;
        const int state = record_->state;
        const struct
        {
            int bit, code;
        } outcomes[] = {{kLocked, kOutcomeLocked},
                        {kLockFailed, kOutcomeLockFailed},
                        {kUnlocked, kOutcomeUnlocked},
                        {kUnlockFailed, kOutcomeUnlockFailed}};
        for (const auto& o : outcomes) {
            if (state & o.bit)
                QCoreApplication::postEvent(this, new LockEvent<Data>(o.code));
        }
        record_->waiters.append(this);
    }

    void handleLockEvent(LockEventBase* e) override
    {
        switch (e->code) {
        case kOutcomeLocked: emit locked(); break;
        case kOutcomeLockFailed: emit lockFailed(); break;
        case kOutcomeUnlocked: emit unlocked(); break;
        case kOutcomeUnlockFailed: emit unlockFailed(); break;
        default: break;
        }
    }

private:
    static Ref placeholder()
    {
        Ref r(new Record);
        r->placeholder = 1;
        return r;
    }

    void detach()
    {
        if (!record_ || record_->placeholder)
            return;
        {
            QMutexLocker lock(&record_->mutex);
            record_->waiters.removeAll(this);
        }
        QCoreApplication::removePostedEvents(this, lockWatcherEventType());
        record_ = placeholder();
    }

    Ref record_;
};

using DualFolderLockWatcher = LockWatcher<DualFolderLockData>;
