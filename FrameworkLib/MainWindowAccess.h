#pragma once

#include <functional>

#include <QPointer>

class QObject;

// The application's main window as a plain QObject, for code below the window that
// must reach one of its slots by a queued call. The application object installs the
// accessor when it builds its window; without one there is no main window.
using MainWindowProvider = std::function<QObject*()>;

void setMainWindowProvider(MainWindowProvider provider);
QObject* appMainWindow();
