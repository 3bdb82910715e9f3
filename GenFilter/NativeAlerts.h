#pragma once

#include <functional>
#include <string>

// Alerts for the times Qt's dialogs cannot be used: before the application
// object exists or after it is gone. On Linux such an alert goes to standard
// error and the system log; with a live application on the main thread it is a
// message box.

// Shows an alert with a header (may be empty) and a message, both UTF-8. The
// third argument is accepted and ignored. Returns once the alert is dismissed.
void DisplayAlert(const std::string& header, const std::string& message, int unused);

// Copies a text to the system log.
void consoleLog(const char* utf8Text);

// Where alerts go instead (tests record them); empty restores the default.
using AlertSink = std::function<void(const std::string& header, const std::string& message)>;
void setAlertSink(AlertSink sink);
