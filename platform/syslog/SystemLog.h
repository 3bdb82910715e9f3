#pragma once

#include <QByteArray>

namespace platform {

// The system log (syslog): one call is one entry. The text is passed as data,
// never as a format string.
void writeSystemLog(const QByteArray& utf8Text);

} // namespace platform
