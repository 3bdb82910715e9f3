#pragma once

#include <QMutex>
#include <QReadWriteLock>

#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"

// The scoped holds of the catalogue-backed pool's locks, for its source files only.
namespace PoolLocks {

inline void orderCheck(PoolLockOrder::Lock lock)
{
    const bool ok = PoolLockOrder::enter(lock);
    Q_ASSERT_X(ok, "MediaItemsPoolPrivate", "pool locks taken out of order");
    Q_UNUSED(ok);
}

// A pool lock held for a scope, taken in the checked order; unlock() lets it go early and
// relock() takes it again.
template <typename Lock, void (Lock::*Take)()> class Hold
{
public:
    Hold(Lock& lock, PoolLockOrder::Lock which) : lock_(lock), which_(which)
    {
        orderCheck(which_);
        (lock_.*Take)();
    }
    ~Hold() { unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void unlock()
    {
        if (held_) {
            lock_.unlock();
            PoolLockOrder::leave(which_);
            held_ = false;
        }
    }
    void relock()
    {
        if (!held_) {
            orderCheck(which_);
            (lock_.*Take)();
            held_ = true;
        }
    }

private:
    Lock& lock_;
    PoolLockOrder::Lock which_;
    bool held_ = true;
};

using ReadHold = Hold<QReadWriteLock, &QReadWriteLock::lockForRead>;
using WriteHold = Hold<QReadWriteLock, &QReadWriteLock::lockForWrite>;
using MutexHold = Hold<QMutex, &QMutex::lock>;

// The media files table's own lock, taken inside its calls while the items lock is held.
class MediaFilesScope
{
public:
    MediaFilesScope() { orderCheck(PoolLockOrder::MediaFiles); }
    ~MediaFilesScope() { PoolLockOrder::leave(PoolLockOrder::MediaFiles); }
    MediaFilesScope(const MediaFilesScope&) = delete;
    MediaFilesScope& operator=(const MediaFilesScope&) = delete;
};

} // namespace PoolLocks
