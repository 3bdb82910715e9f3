#pragma once

#include "FrameworkLib/core/LockEvent.h"
#include "FrameworkLib/core/Lockable.h"

#include <QMultiHash>
#include <QObject>
#include <QSet>

// Receives lock and unlock requests for one target, on the target's thread.
class LockerBase : public QObject
{
    Q_OBJECT
public:
    explicit LockerBase(QObject* parent = nullptr);
    bool event(QEvent* e) override;
    virtual void handleLockerEvent(QEvent* e) = 0;
};

// True when 'path' lies at or below 'folder' (letter case ignored, whole path
// components only).
bool lockFolderCovers(const QString& folder, const QString& path);

// The locker of a target: keeps the records it granted or is granting and the
// folders they cover, refuses requests that conflict, and asks the target only
// when a folder needs its action. All its work runs on its own thread.
template <typename Data> class Locker : public LockerBase
{
public:
    using Record = LockRecord<Data>;
    using Ref = QExplicitlySharedDataPointer<Record>;

    explicit Locker(Lockable<Data>* lockable, QObject* parent = nullptr) : LockerBase(parent), lockable_(lockable) {}

    int alwaysAsk = 0;

    void handleLockerEvent(QEvent* e) override
    {
        auto* le = static_cast<LockerEvent<Data>*>(e);
        if (le->kind == 0)
            handleLock(le->record);
        else if (le->kind == 1)
            handleUnlock(le->record);
    }

    // The target granted a pending request.
    void grant(const Ref& r)
    {
        if (!contains(pending_, r))
            return;
        pending_.remove(key(r));
        held_.insert(key(r), r);
        int state;
        {
            QMutexLocker lock(&r->mutex);
            state = r->state;
        }
        // Withdrawn while pending (the requester gave up): release at once.
        if (state & kUnlockRequested) {
            startUnlock(r);
            return;
        }
        if (state == kLockRequested)
            setStateAndPost(r, kLocked, kOutcomeLocked);
    }

    // The target refused a pending request: it fails, and its folders are free again.
    void refuse(const Ref& r)
    {
        if (!contains(pending_, r))
            return;
        pending_.remove(key(r));
        removeFolders(r);
        setStateAndPost(r, kLockFailed, kOutcomeLockFailed);
    }

    // The target finished releasing a record.
    void unlockDone(const Ref& r)
    {
        if (!contains(unlocking_, r))
            return;
        unlocking_.remove(key(r));
        removeFolders(r);
        QMutexLocker lock(&r->mutex);
        if (r->state & kUnlockRequested) {
            r->state = (r->state & ~kUnlockRequested) | kUnlocked;
            postLockOutcomeLocked(*r, kOutcomeUnlocked);
        }
    }

    int heldCount() const { return held_.size() + grantedWithoutTarget_.size(); }
    int pendingCount() const { return pending_.size(); }

private:
    static Record* key(const Ref& r) { return r.data(); }
    static bool contains(const QHash<Record*, Ref>& set, const Ref& r) { return set.contains(r.data()); }

    void setStateAndPost(const Ref& r, int state, int code)
    {
        QMutexLocker lock(&r->mutex);
        r->state = state;
        postLockOutcomeLocked(*r, code);
    }

    QList<QPair<QString, bool>> folders(const Ref& r) const
    {
        QList<QPair<QString, bool>> list;
        if (!r->data.sourcePath.isEmpty())
            list.append({r->data.sourcePath, r->data.sourceRecursive});
        if (!r->data.destinationPath.isEmpty())
            list.append({r->data.destinationPath, r->data.destinationRecursive});
        return list;
    }

    bool conflicts(const Ref& r) const
    {
        for (const auto& f : folders(r)) {
            for (auto it = recursiveFolders_.constBegin(); it != recursiveFolders_.constEnd(); ++it) {
                if (it.value() != r.data() && (it.key() == f.first || lockFolderCovers(it.key(), f.first)))
                    return true;
                if (it.value() != r.data() && f.second && lockFolderCovers(f.first, it.key()))
                    return true;
            }
            for (auto it = plainFolders_.constBegin(); it != plainFolders_.constEnd(); ++it) {
                if (it.value() != r.data()
                    && (it.key() == f.first || (f.second && lockFolderCovers(f.first, it.key()))))
                    return true;
            }
        }
        return false;
    }

    void handleLock(const Ref& r)
    {
        if (contains(held_, r) || contains(pending_, r))
            return;
        if (contains(unlocking_, r) || contains(grantedWithoutTarget_, r)) {
            QMutexLocker lock(&r->mutex);
            if (r->state == kLockRequested) {
                r->state = kLockFailed;
                postLockOutcomeLocked(*r, kOutcomeLockFailed);
            }
            return;
        }
        if (conflicts(r)) {
            if (r->waitOption != 0)
                return;
            // A conflicting request is refused, also a fresh one: left unanswered
            // its requester would wait for ever.
            setStateAndPost(r, kLockFailed, kOutcomeLockFailed);
            return;
        }
        bool needsTarget = false;
        if (!r->data.sourcePath.isEmpty() && !r->data.sourceGuardOnly)
            needsTarget = true;
        if (!r->data.destinationPath.isEmpty() && !r->data.destinationGuardOnly)
            needsTarget = true;
        // Guard-only folders need no action from the target, but they are guarded all
        // the same: later requests are checked against them.
        for (const auto& f : folders(r))
            (f.second ? recursiveFolders_ : plainFolders_).insert(f.first, r.data());
        if (!alwaysAsk && !needsTarget) {
            grantedWithoutTarget_.insert(key(r), r);
            setStateAndPost(r, kLocked, kOutcomeLocked);
            return;
        }
        pending_.insert(key(r), r);
        {
            QMutexLocker lock(&r->mutex);
            r->state = kLockRequested;
        }
        if (lockable_)
            lockable_->lock(r);
    }

    void startUnlock(const Ref& r)
    {
        held_.remove(key(r));
        unlocking_.insert(key(r), r);
        {
            QMutexLocker lock(&r->mutex);
            r->state |= kUnlockRequested;
        }
        if (lockable_)
            lockable_->unlock(r);
    }

    void handleUnlock(const Ref& r)
    {
        if (contains(unlocking_, r))
            return;
        if (contains(held_, r)) {
            startUnlock(r);
            return;
        }
        if (contains(grantedWithoutTarget_, r)) {
            grantedWithoutTarget_.remove(key(r));
            removeFolders(r);
            QMutexLocker lock(&r->mutex);
            r->state = (r->state & ~kUnlockRequested) | kUnlocked;
            postLockOutcomeLocked(*r, kOutcomeUnlocked);
            return;
        }
        QMutexLocker lock(&r->mutex);
        if (contains(pending_, r)) {
            // Released as soon as the target grants it.
            r->state |= kUnlockRequested;
            return;
        }
        if (r->state & kUnlockRequested) {
            r->state = (r->state & ~kUnlockRequested) | kUnlockFailed;
            postLockOutcomeLocked(*r, kOutcomeUnlockFailed);
        }
    }

    void removeFolders(const Ref& r)
    {
        for (auto* table : {&recursiveFolders_, &plainFolders_}) {
            for (auto it = table->begin(); it != table->end();) {
                if (it.value() == r.data())
                    it = table->erase(it);
                else
                    ++it;
            }
        }
    }

    Lockable<Data>* lockable_;
    // Each set keeps a reference to its records.
    QHash<Record*, Ref> pending_, unlocking_, held_, grantedWithoutTarget_;
    QMultiHash<QString, Record*> recursiveFolders_, plainFolders_;
};

using DualFolderLocker = Locker<DualFolderLockData>;
