#include "FrameworkLib/core/Locker.h"

LockerBase::LockerBase(QObject* parent) : QObject(parent) {}

bool LockerBase::event(QEvent* e)
{
    if (e->type() == lockerEventType()) {
        handleLockerEvent(e);
        return true;
    }
    return QObject::event(e);
}

bool lockFolderCovers(const QString& folder, const QString& path)
{
    if (folder.isEmpty())
        return false;
    if (path.compare(folder, Qt::CaseInsensitive) == 0)
        return true;
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(base, Qt::CaseInsensitive);
}
