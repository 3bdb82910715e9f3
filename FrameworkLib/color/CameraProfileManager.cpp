#include "FrameworkLib/color/CameraProfileManager.h"

#include "FrameworkLib/core/ApplicationLog.h"

CameraProfileManager::CameraProfileManager(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void CameraProfileManager::initialize(const QString& folder)
{
    folder_ = folder;
}

int CameraProfileManager::importProfiles(const QString& importFolder, const QString& dcpFolder)
{
    logMessage(QStringLiteral("CameraProfileManager: importing camera profiles is not available in this build (%1, %2)")
                   .arg(importFolder, dcpFolder));
    return 0;
}
