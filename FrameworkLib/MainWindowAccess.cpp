#include "FrameworkLib/MainWindowAccess.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex providerMutex; // the provider is set on the interface thread and read by any sender
MainWindowProvider& provider()
{
    static MainWindowProvider p;
    return p;
}
} // namespace

void setMainWindowProvider(MainWindowProvider p)
{
    QMutexLocker lock(&providerMutex);
    provider() = std::move(p);
}

QObject* appMainWindow()
{
    MainWindowProvider p;
    {
        QMutexLocker lock(&providerMutex);
        p = provider();
    }
    return p ? p() : nullptr;
}
