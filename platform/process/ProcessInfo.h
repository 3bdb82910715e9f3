#pragma once

#include <QString>

// What the shell needs to know about other processes on Linux: the launching
// process of this one, the program a process runs, and whether it still runs.
namespace platform {
namespace process {

// The process that started this one (getppid); 0 when it cannot be told.
qint64 parentProcessId();
// The program a process runs, from /proc/<pid>/exe; empty when it is gone or
// cannot be read (another user's process).
QString executablePathOf(qint64 pid);
// This process's program.
QString currentExecutablePath();
// Whether a process with that id exists (it may belong to another user).
bool isProcessRunning(qint64 pid);
// Whether another process, not this one, runs the same program as this one.
bool isOtherInstanceRunning(qint64 pid);

// The launching process as the launch-mode detection sees it. Tests replace it
// with a fake that answers made-up parents.
class ParentInfo
{
public:
    virtual ~ParentInfo() = default;
    // 0 when there is no parent information.
    virtual qint64 parentPid() const;
    // The program of a process; empty when unknown.
    virtual QString executablePath(qint64 pid) const;
    // The version of the Debian package that installed a process's program; empty
    // for a program that no package installed (Linux programs carry no version of
    // their own).
    virtual QString version(qint64 pid) const;
};

} // namespace process
} // namespace platform
