#pragma once

#include <QString>
#include <QStringList>

// Starting other programs and telling the running system.
namespace platform {
namespace process {

// Starts a new, detached instance of the program with the arguments, passed as a list
// (never through a shell). False when it could not be started.
bool launchDetached(const QString& program, const QStringList& arguments);

// "major.minor.patch" of the running kernel, "0.0.0" when it cannot be told.
QString operatingSystemVersion();

// The same from a kernel release text such as "6.1.0-18-amd64" (exposed for tests).
QString versionFromRelease(const QString& release);

} // namespace process
} // namespace platform
