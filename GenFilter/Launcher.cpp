#include "GenFilter/Launcher.h"

#include "GenFilter/IHostAdapter.h"

#include <QApplication>

int LauncherBase::run(QApplication&)
{
    return QApplication::exec() + launcherCode();
}

std::unique_ptr<LauncherBase> createLauncherForMode(int launchMode)
{
    switch (launchMode) {
    case LaunchMode_Standalone: return std::make_unique<LauncherStandAlone>();
    case LaunchMode_ExternalEditor: return std::make_unique<LauncherExternal>();
    case LaunchMode_Plugin: return std::make_unique<LauncherPlugin>();
    default: return std::make_unique<LauncherUnKnown>();
    }
}

std::unique_ptr<LauncherBase> createLauncher(const IHostAdapter* adapter)
{
    return createLauncherForMode(adapter ? adapter->launchMode() : LaunchMode_Unknown);
}
