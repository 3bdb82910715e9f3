#include "FrameworkLib/scanners/ReconcileRequestPathLocker.h"

#include <QDebug>

bool ReconcileRequestPathLocker::isPathLocked(const QString& path, bool recursive) const
{
    if (path.isEmpty())
        return false;
    if (locks_.contains(path) || recursiveLocks_.contains(path))
        return true;
    for (auto it = recursiveLocks_.cbegin(); it != recursiveLocks_.cend(); ++it) {
        if (isPathUnder(path, it.key()) || (recursive && isPathUnder(it.key(), path)))
            return true;
    }
    if (recursive) {
        for (auto it = locks_.cbegin(); it != locks_.cend(); ++it) {
            if (isPathUnder(it.key(), path))
                return true;
        }
    }
    return false;
}

bool ReconcileRequestPathLocker::isLocked(const ReconcileRequest& request) const
{
    const bool recursive = request.isRecursive();
    return isPathLocked(request.path().toString(), recursive)
        || isPathLocked(request.formerPath().toString(), recursive);
}

bool ReconcileRequestPathLocker::tryLock(const ReconcileRequest& request)
{
    if (isLocked(request)) {
        qDebug() << *this;
        return false;
    }
    const bool recursive = request.isRecursive();
    setLock(request.path().toString(), recursive, request);
    if (!request.formerPath().isEmpty())
        setLock(request.formerPath().toString(), recursive, request);
    return true;
}

bool ReconcileRequestPathLocker::unlock(const ReconcileRequest& request)
{
    // Only the request's own entries go: another request may hold an equal key.
    auto& table = request.isRecursive() ? recursiveLocks_ : locks_;
    const auto takeOwn = [&](const QString& path) {
        auto it = table.find(path);
        if (it == table.end() || it.value() != request)
            return false;
        table.erase(it);
        return true;
    };
    if (!takeOwn(request.path().toString()))
        return false;
    if (!request.formerPath().isEmpty())
        return takeOwn(request.formerPath().toString());
    return true;
}

void ReconcileRequestPathLocker::setLock(const QString& path, bool recursive, const ReconcileRequest& request)
{
    (recursive ? recursiveLocks_ : locks_).insert(path, request);
}

ReconcileRequest ReconcileRequestPathLocker::takeLock(const QString& path, bool recursive)
{
    auto& table = recursive ? recursiveLocks_ : locks_;
    auto it = table.find(path);
    if (it == table.end())
        return ReconcileRequest();
    ReconcileRequest r = it.value();
    table.erase(it);
    return r;
}

ReconcileRequest ReconcileRequestPathLocker::lockingRequest(const QString& path, bool exactOnly) const
{
    if (locks_.contains(path))
        return locks_.value(path);
    if (recursiveLocks_.contains(path))
        return recursiveLocks_.value(path);
    if (!exactOnly) {
        for (auto it = recursiveLocks_.cbegin(); it != recursiveLocks_.cend(); ++it) {
            if (isPathUnder(path, it.key()))
                return it.value();
        }
    }
    return ReconcileRequest();
}

QSet<ReconcileRequest> ReconcileRequestPathLocker::releaseLocksOn(const QString& path, bool recursive)
{
    QSet<ReconcileRequest> holders;
    for (auto it = recursiveLocks_.cbegin(); it != recursiveLocks_.cend(); ++it) {
        if (it.key() == path || isPathUnder(path, it.key()) || (recursive && isPathUnder(it.key(), path)))
            holders.insert(it.value());
    }
    for (auto it = locks_.cbegin(); it != locks_.cend(); ++it) {
        if (it.key() == path || (recursive && isPathUnder(it.key(), path)))
            holders.insert(it.value());
    }
    for (const ReconcileRequest& r : qAsConst(holders))
        unlock(r);
    return holders;
}

void ReconcileRequestPathLocker::releaseAll()
{
    locks_.clear();
    recursiveLocks_.clear();
}

QList<ReconcileRequest> ReconcileRequestPathLocker::holders() const
{
    QList<ReconcileRequest> list;
    for (const auto* table : {&recursiveLocks_, &locks_}) {
        for (const ReconcileRequest& r : *table) {
            if (!list.contains(r))
                list.append(r);
        }
    }
    return list;
}

QDebug operator<<(QDebug dbg, const ReconcileRequestPathLocker& locker)
{
    const auto lines = [&dbg](const QHash<QString, ReconcileRequest>& table) {
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            dbg << it.key() << it.value().path().toString() << int(it.value().target()) << int(it.value().cause())
                << "\n";
    };
    dbg << "ReconcileRequestPathLocker:\n"
        << "Recursive locks:\n";
    lines(locker.recursiveLocks_);
    dbg << "Locks:\n";
    lines(locker.locks_);
    return dbg;
}
