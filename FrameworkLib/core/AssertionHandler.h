#pragma once

#include <functional>

#include <QString>
#include <QVariant>

// Failed internal checks and the speed-timing line.

// The application's assertion handler: forwards the report to the interface
// thread (the application object's slot "AssertFailed") and may break into an
// attached debugger. Installed by the program entry with
// ApplicationLog::setAssertionHandler.
void applicationAssertionHandler(const char* file, unsigned int line, const char* function, const char* message,
                                 int* result);

// The handler used before the application's own is installed: a modal alert on
// the interface thread, stderr and the system log elsewhere.
void showNativeAssertionAlert(const char* file, unsigned int line, const char* function, const char* message,
                              int* result);

// The text that applicationAssertionHandler reports.
QString assertionText(const char* file, unsigned int line, const char* function, const char* message);

// Runs without a user (unit checks, profile import) switch reports off for good.
void setAssertionReportsEnabled(bool enabled);
bool assertionReportsEnabled();

// Developer settings in the group "GenFilterDebugUtil" of the application settings.
bool showDebugConsoleOnAssert();
bool breakOnAssert();
bool disableOnAssert();
void setShowDebugConsoleOnAssert(bool value);
void setBreakOnAssert(bool value);
void setDisableOnAssert(bool value);

bool isDebuggerAttached();
// Raises SIGINT, but only when a debugger is attached to catch it: without one
// the signal would end the program.
void breakIntoDebugger();

// How the handler reads a value of the application's shared settings ("group/key"), a
// store that lives above this library: start-up installs it. Without one every such
// setting reads as unset.
using ApplicationSettingReader = std::function<QVariant(const QString& key)>;
void setApplicationSettingReader(ApplicationSettingReader reader);

// Logs "SpeedTiming [name] [ms ms]" when "SpeedTiming/SpeedTimingEnabled" of the
// shared settings is on; the setting is read once per run.
void speedTiming(const QString& name, int milliseconds);
// Makes the next speedTiming read the setting again.
void resetSpeedTimingSwitch();
