#include "FrameworkLib/db/DBStatus.h"

void DBStatus::setStatus(int status)
{
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged(status_);
}

void DBStatus::addStatus(int bits)
{
    setStatus(status_ | bits);
}
