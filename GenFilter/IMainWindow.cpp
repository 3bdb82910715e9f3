#include "GenFilter/IMainWindow.h"

#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/export/Exporter.h"
#include "FrameworkLib/scanners/Scanner.h"
#include "GenFilter/BaseGraphicsApplication.h"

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
    DBManager::cancelAllProcessing();
}

QStringList busyBackgroundWork()
{
    QStringList busy;
    BaseGraphicsApplication* app = BaseGraphicsApplication::instance();
    if (app && app->exporter() && app->exporter()->isExporting())
        busy.append(QStringLiteral("export"));
    if (Scanner::isBusy())
        busy.append(QStringLiteral("folder scanner"));
    if (DBManager::isRunning())
        busy.append(QStringLiteral("catalogue queue"));
    return busy;
}

bool isStillProcessing()
{
    return !busyBackgroundWork().isEmpty();
}
