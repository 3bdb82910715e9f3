#include "FrameworkLib/core/MainWindowAccess.h"

#include "FrameworkLib/core/Service.h"

QObject* appMainWindow()
{
    const auto access = Service<MainWindowAccess>::get();
    return access ? access->mainWindow() : nullptr;
}
