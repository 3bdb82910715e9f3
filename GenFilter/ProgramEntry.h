#pragma once

#include <QElapsedTimer>

#include "GenFilter/IMainWindow.h"
#include "GenFilter/StandaloneHostApplication.h"

// What the program target links in above the shell.
struct ProgramHooks
{
    MainWindowFactory mainWindowFactory;
    StandaloneHostApplication::UnitCheckRunner unitCheckRunner;
};

// The whole life of the main program: sentinel, log, start-up, the event loop
// through the launcher of the launch mode, and the orderly shutdown. Returns the
// process exit code: the loop's result, or -1 after a failure.
int runStrovan(int& argc, char** argv, const ProgramHooks& hooks);

// Started as the very first step; the main window reads it when first shown.
QElapsedTimer& startupClock();
