#pragma once

class QObject;

// The application's main window as a plain QObject, for code below the window that must
// reach one of its slots by a queued call. The application installs its object through
// Service<MainWindowAccess> when it builds its window; without one there is no main window.
class MainWindowAccess
{
public:
    virtual ~MainWindowAccess() = default;
    virtual QObject* mainWindow() const = 0;
};

// The installed main window, or null.
QObject* appMainWindow();
