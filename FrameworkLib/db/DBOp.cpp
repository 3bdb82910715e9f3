#include "FrameworkLib/db/DBOp.h"

DBOp::DBOp(QObject* parent) : QObject(parent)
{
    static const int registered = qRegisterMetaType<DBOp*>("DBOp*");
    Q_UNUSED(registered);
}

DBOp::~DBOp() = default;
