#include "FrameworkLib/core/XmpLock.h"

#include <QMutex>

void xmpLockCallback(void* mutex, bool lock)
{
    auto* m = static_cast<QMutex*>(mutex);
    if (!m)
        return;
    if (lock)
        m->lock();
    else
        m->unlock();
}

QMutex* xmpParserMutex()
{
    static QMutex mutex;
    return &mutex;
}
