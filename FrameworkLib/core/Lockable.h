#pragma once

#include "FrameworkLib/core/DualFolderLock.h"

template <typename Data> class Locker;

// The part of a long-lived service (scanner, preview cache) through which it
// takes lock requests. Its locker receives the requests and calls lock and
// unlock; the service answers through Locker::grant and Locker::unlockDone.
template <typename Data> class Lockable
{
public:
    virtual ~Lockable() = default;
    virtual void lock(const QExplicitlySharedDataPointer<LockRecord<Data>>& record) = 0;
    virtual void unlock(const QExplicitlySharedDataPointer<LockRecord<Data>>& record) = 0;

    Locker<Data>* locker = nullptr;
};
