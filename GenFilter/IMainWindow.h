#pragma once

#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QTimer;
class QWidget;

// What the application shell needs of the main window, which lives in the
// interface library above the shell. The window's widget emits the signal
// mainWindowClosed() from its close handling.
class IMainWindow
{
public:
    virtual ~IMainWindow();

    virtual QWidget* widget() = 0;
    // Sets up the window's services; called once before the window is first shown.
    virtual void initServices() = 0;
    // 1 from construction and after the window was rejected, 0 after its OK.
    virtual int canceled() const = 0;
    // Queues paths for the window's batched import into the catalogue.
    virtual void batchImportFiles(const QStringList& paths) = 0;
    virtual void batchImportFile(const QString& path) = 0;
    // The single-shot 10 s timer connected to the application's exitDelayed.
    virtual QTimer* delayedExitTimer() = 0;
    // The window's activity reporter, or null.
    virtual QObject* performanceReporter() = 0;
};

// Builds the main window of a window kind (100 and -1: the product's window).
using MainWindowFactory = std::function<std::shared_ptr<IMainWindow>(QWidget* parent, int kind)>;

// Asks every background worker to cancel without waiting; with a main window it
// also starts the window's delayed-exit timer.
void cancelAllProcessingNoWait();
// The background workers that a quit waits for and that still have work, by name:
// the export, the folder scanner and the catalogue's queue. Other tasks of the global
// thread pool (the preset pre-read, tile renders that were cancelled) are not waited for.
QStringList busyBackgroundWork();
// True while busyBackgroundWork names anything.
bool isStillProcessing();
