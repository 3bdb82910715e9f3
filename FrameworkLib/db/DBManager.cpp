#include "FrameworkLib/db/DBManager.h"

#include "FrameworkLib/core/ApplicationLog.h"

namespace {
DBManager* g_manager = nullptr; // main thread only
}

DBManager* DBManager::instance()
{
    return g_manager;
}

bool DBManager::init(int options)
{
    if (!g_manager) {
        g_manager = new DBManager(options);
        logMessage(
            QStringLiteral("DBManager::init: the catalogue is not available in this build; no database opened."));
    }
    return false;
}

void DBManager::shutdown()
{
    if (!g_manager) {
        logMessage(QStringLiteral("DBManager::shutdown(): [Warning] - DBManager not initialized."));
        return;
    }
    delete g_manager;
    g_manager = nullptr;
}

void DBManager::cancelAll() {}

bool DBManager::hasQueuedWork()
{
    return false;
}
