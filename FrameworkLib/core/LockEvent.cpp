#include "FrameworkLib/core/LockEvent.h"

QEvent::Type lockWatcherEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type lockerEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

LockEventBase::~LockEventBase() = default;
