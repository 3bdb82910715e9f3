#include "FrameworkLib/lensprofiles/LensProfileManager.h"

#include "FrameworkLib/core/ApplicationLog.h"

LensProfileManager::LensProfileManager(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void LensProfileManager::initialize(const QString& folder)
{
    folder_ = folder;
}

int LensProfileManager::importProfiles(const QString& folder)
{
    logMessage(
        QStringLiteral("LensProfileManager: importing lens profiles is not available in this build (%1)").arg(folder));
    return 0;
}
