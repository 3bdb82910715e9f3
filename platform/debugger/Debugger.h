#pragma once

#include <QByteArray>

namespace platform {

// True when a debugger (any tracer) is attached to this process: the TracerPid
// line of /proc/self/status names a process other than 0.
bool isDebuggerAttached();

// The tracer's process id from the text of a /proc/<pid>/status file; 0 when
// the line is missing or unreadable.
long tracerPidFromStatus(const QByteArray& statusText);

} // namespace platform
