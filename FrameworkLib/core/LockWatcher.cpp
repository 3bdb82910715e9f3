#include "FrameworkLib/core/LockWatcher.h"

LockWatcherBase::LockWatcherBase(QObject* parent) : QObject(parent) {}

bool LockWatcherBase::event(QEvent* e)
{
    if (e->type() == lockWatcherEventType()) {
        handleLockEvent(static_cast<LockEventBase*>(e));
        return true;
    }
    return QObject::event(e);
}
