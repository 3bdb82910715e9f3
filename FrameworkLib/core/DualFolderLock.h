#pragma once

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedData>
#include <QString>

// What a media lock asks a target to keep off: a source and a destination
// folder. Recursive covers every path below the folder; guard-only means the
// target need not act on the folder, only keep others off it.
struct DualFolderLockData
{
    QString sourcePath;
    bool sourceRecursive = false;
    bool sourceGuardOnly = false;
    QString destinationPath;
    bool destinationRecursive = false;
    bool destinationGuardOnly = false;
};

// State bits of a lock record.
enum LockStateBits
{
    kLockRequested = 0x01,
    kLocked = 0x02,
    kLockFailed = 0x04,
    kUnlockRequested = 0x08,
    kUnlocked = 0x10,
    kUnlockFailed = 0x20,
};

// Outcome codes carried by LockEvent.
enum LockOutcome
{
    kOutcomeLocked = 0,
    kOutcomeLockFailed = 1,
    kOutcomeUnlocked = 2,
    kOutcomeUnlockFailed = 3
};

// The shared record of one request to one target, counted atomically and
// shared by the requesting watcher and the target's locker. The mutex guards
// state and waiters against both sides.
template <typename Data> struct LockRecord : public QSharedData
{
    LockRecord() = default;
    LockRecord(const LockRecord&) = delete;

    int placeholder = 0; // 1 in the empty record a watcher holds before its first request
    Data data;
    int waitOption = 0;
    QMutex mutex;
    int state = 0;
    QList<QObject*> waiters;
};

using DualFolderLock = LockRecord<DualFolderLockData>;
using DualFolderLockRef = QExplicitlySharedDataPointer<DualFolderLock>;
