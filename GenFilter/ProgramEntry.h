#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <string>

#include "GenFilter/IMainWindow.h"
#include "GenFilter/StandaloneHostApplication.h"

// What the program target links in above the shell.
struct ProgramHooks
{
    MainWindowFactory mainWindowFactory;
    StandaloneHostApplication::UnitCheckRunner unitCheckRunner;
};

// The program entry's steps in their order of running. runProgramSteps runs them with the
// entry's failure protection and shutdown; runStrovan fills them with the real work, and
// tests with recording fakes.
struct ProgramSteps
{
    // Early start-up, not protected.
    std::function<void()> startClock;
    std::function<void()> writeSentinel;
    std::function<void()> trimLog;
    std::function<void()> logBuildLine;
    std::function<void()> createXmpHolder;
    std::function<void()> createCrashReporter;
    // Protected start-up, the loop and the post-loop step.
    std::function<void()> installAssertionHandler;
    std::function<void()> dropQtMessages;
    std::function<void()> registerMetaTypes;
    std::function<void()> createApplication;
    std::function<std::string()> alertTitle;
    std::function<void()> capThreadPool;
    std::function<void()> disableSystemMenuItems;
    std::function<void()> loadFonts;
    std::function<void()> initStyle;
    std::function<void()> enableHighDpiPixmaps;
    std::function<void()> watchSignals;
    std::function<int()> runLoop; // the loop's own result
    std::function<void()> postLoop;
    // Destruction and shutdown.
    std::function<void()> destroyApplication;
    std::function<void()> shutDownCatalogueIfOpen;
    std::function<void()> releaseCrashReporter;
    std::function<void()> removeSentinel;
    std::function<void()> releaseXmpHolder;
    // Log lines of the entry and the alert for a caught failure.
    std::function<void(const QString&)> log;
    std::function<void(const std::string& title, const QString& message)> showAlert;
};

// Runs the steps; returns the loop's result, or -1 when a failure was caught before the
// loop ended. A caught failure destroys a constructed application, is logged and shown,
// and the shutdown steps still run.
int runProgramSteps(const ProgramSteps& steps);

// The whole life of the main program: sentinel, log, start-up, the event loop
// through the launcher of the launch mode, and the orderly shutdown. Returns the
// process exit code: the loop's result, or -1 after a failure.
int runStrovan(int& argc, char** argv, const ProgramHooks& hooks);

// Started as the very first step; the main window reads it when first shown.
QElapsedTimer& startupClock();
