#pragma once

#include <memory>

class QApplication;
class IHostAdapter;

// Runs the event loop for one launch mode. run returns the loop's result plus
// the launcher's code; the program entry subtracts the code again.
class LauncherBase
{
public:
    virtual ~LauncherBase() = default;
    virtual int run(QApplication& app);
    virtual int launcherCode() const = 0;
};

class LauncherStandAlone : public LauncherBase
{
public:
    int launcherCode() const override { return 1; }
};

class LauncherExternal : public LauncherBase
{
public:
    int launcherCode() const override { return 3; }
};

class LauncherPlugin : public LauncherBase
{
public:
    int launcherCode() const override { return 4; }
};

class LauncherUnKnown : public LauncherBase
{
public:
    int launcherCode() const override { return 2; }
};

// The launcher of an adapter's launch mode; LauncherUnKnown without an adapter.
std::unique_ptr<LauncherBase> createLauncher(const IHostAdapter* adapter);
std::unique_ptr<LauncherBase> createLauncherForMode(int launchMode);
