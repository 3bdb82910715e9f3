#include "GenFilter/IMainWindow.h"

#include "FrameworkLib/export/Exporter.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/scanners/Scanner.h"
#include "GenFilter/BaseGraphicsApplication.h"

#include <QThreadPool>
#include <QTimer>

IMainWindow::~IMainWindow() = default;

void cancelAllProcessingNoWait()
{
    BaseGraphicsApplication* app = BaseGraphicsApplication::instance();
    if (app) {
        if (IMainWindow* window = app->mainWindow()) {
            QTimer* timer = window->delayedExitTimer();
            if (timer && !timer->isActive())
                timer->start();
        }
        if (app->exporter())
            app->exporter()->cancel();
    }
    Scanner::cancelAll();
    DBManager::cancelAll();
}

bool isStillProcessing()
{
    BaseGraphicsApplication* app = BaseGraphicsApplication::instance();
    if (app && app->exporter() && app->exporter()->isExporting())
        return true;
    return Scanner::isBusy() || DBManager::hasQueuedWork() || QThreadPool::globalInstance()->activeThreadCount() > 0;
}
