#include "FrameworkLib/core/MediaLockTargets.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace MediaLockTargets {

namespace {

struct Entry
{
    QPointer<QObject> object;
    Lockable<DualFolderLockData>* lockable = nullptr;
};

QMutex g_mutex;
Entry g_entries[2]; // guarded by g_mutex; scanner, preview cache

int slot(Bit bit)
{
    return bit == Scanner ? 0 : 1;
}

} // namespace

void setTarget(Bit bit, QObject* object, Lockable<DualFolderLockData>* lockable)
{
    QMutexLocker lock(&g_mutex);
    g_entries[slot(bit)] = {object, object ? lockable : nullptr};
}

QList<Target> targets(int bits)
{
    QMutexLocker lock(&g_mutex);
    QList<Target> list;
    for (Bit bit : {Scanner, MediaCache}) {
        const Entry& e = g_entries[slot(bit)];
        if ((bits & bit) && e.object && e.lockable)
            list.append({e.object.data(), e.lockable});
    }
    return list;
}

} // namespace MediaLockTargets
