#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include "FrameworkLib/scanners/ReconcileRequest.h"

class QDebug;

// Which reconcile requests hold which paths. A request locks its path and its former path,
// plainly or (isRecursive) with everything below. Keys compare exactly and "below" is an exact
// prefix ending at a '/': /Photos/ and /photos/ are two folders, and /a never covers /ab/.
// Used from the reconciler's thread only.
class ReconcileRequestPathLocker
{
public:
    bool isPathLocked(const QString& path, bool recursive) const;
    bool isLocked(const ReconcileRequest& request) const;
    // Locks both paths of the request unless either is locked out.
    bool tryLock(const ReconcileRequest& request);
    // Removes the entries the request itself holds; false when its path entry is not its own.
    bool unlock(const ReconcileRequest& request);
    void setLock(const QString& path, bool recursive, const ReconcileRequest& request);
    ReconcileRequest takeLock(const QString& path, bool recursive);
    ReconcileRequest lockingRequest(const QString& path, bool exactOnly) const;
    // Unlocks every request whose lock conflicts with a lock of the path, and returns them.
    QSet<ReconcileRequest> releaseLocksOn(const QString& path, bool recursive);
    void releaseAll();
    int count() const { return locks_.size() + recursiveLocks_.size(); }
    // Every request holding an entry, each once.
    QList<ReconcileRequest> holders() const;

    friend QDebug operator<<(QDebug dbg, const ReconcileRequestPathLocker& locker);

private:
    QHash<QString, ReconcileRequest> locks_;
    QHash<QString, ReconcileRequest> recursiveLocks_;
};
