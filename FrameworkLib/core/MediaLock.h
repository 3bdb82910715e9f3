#pragma once

#include "FrameworkLib/core/DualFolderLock.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>

class QEventLoop;
class LockerBase;
template <typename Data> class Lockable;
template <typename Data> class LockWatcher;

// An asynchronous lock of a source and a destination folder against the
// scanner and/or the preview cache. Lives on, and is driven from, the thread
// that created it: waiting delivers that thread's events.
class MediaLock : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        Idle = 0,
        Locking = 1,
        Locked = 2,
        Unlocking = 3
    };

    // targets: MediaLockTargets bits (0x1 scanner, 0x2 preview cache).
    explicit MediaLock(int targets, QObject* parent = nullptr);
    // Releases whatever it still holds or has asked for.
    ~MediaLock() override;

    bool tryLock(const QString& sourcePath, bool sourceRecursive, bool sourceGuardOnly, const QString& destinationPath,
                 bool destinationRecursive, bool destinationGuardOnly);
    State state() const { return state_; }
    int targetCount() const;

    static const int kExportTimeoutMs = 60000;

public slots:
    // timeout > 0 waits at most that long, < 0 without limit, 0 looks once. A
    // refusal or a time-out withdraws every request (released by the targets as
    // they answer) and leaves the lock idle.
    bool tryLock(const DualFolderLockData& data, int timeout);
    bool tryLock(const DualFolderLockData& data);
    bool tryUnlock(int timeout);
    bool tryUnlock();
    void lock(const DualFolderLockData&) {}
    void unlock() {}

signals:
    void locked();
    void lockFailed();
    void unlocked();
    void unlockFailed();
    void canceled();

private:
    struct Entry
    {
        QObject* object = nullptr;
        Lockable<DualFolderLockData>* lockable = nullptr;
        QPointer<LockerBase> locker;
        LockWatcher<DualFolderLockData>* watcher = nullptr;
        bool pending = false;
    };

    void watcherAnswered(LockWatcher<DualFolderLockData>* watcher, bool success);
    void targetDestroyed(QObject* object);
    void reevaluate();
    bool waitFor(State wanted, int timeout);
    void withdrawAll();
    void post(const Entry& e, int kind);
    void wake();

    // What a target's destruction, on the target's own thread, reaches this lock
    // through: the destructor clears it under its mutex before anything of this
    // object goes. Lock order: the guard's mutex, then mutex_.
    struct Guard
    {
        QMutex mutex;
        MediaLock* owner = nullptr;
    };

    std::shared_ptr<Guard> guard_;
    QList<QMetaObject::Connection> targetConnections_;
    QList<Entry> entries_; // guarded by mutex_ (a target may vanish on its own thread)
    mutable QMutex mutex_;
    State state_ = Idle; // used on this object's thread only
    bool refused_ = false;
    QEventLoop* loop_ = nullptr;
};
