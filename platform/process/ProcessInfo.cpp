#include "platform/process/ProcessInfo.h"

#include "platform/process/PackageDatabase.h"

#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <signal.h>
#include <unistd.h>

namespace platform {
namespace process {

qint64 parentProcessId()
{
    const pid_t parent = getppid();
    return parent > 1 ? qint64(parent) : 0;
}

QString executablePathOf(qint64 pid)
{
    if (pid <= 0)
        return QString();
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QString currentExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

bool isProcessRunning(qint64 pid)
{
    // An id read from a file may not fit pid_t: cut short it could name this process,
    // the process group (0) or every process (-1).
    if (pid <= 0 || pid > qint64(std::numeric_limits<pid_t>::max()))
        return false;
    // EPERM: it exists but belongs to someone else.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool isOtherInstanceRunning(qint64 pid)
{
    if (pid <= 0 || pid == qint64(getpid()) || !isProcessRunning(pid))
        return false;
    // A recycled process id belongs to some other program: compare programs.
    const QString self = currentExecutablePath();
    return !self.isEmpty() && executablePathOf(pid) == self;
}

qint64 ParentInfo::parentPid() const
{
    return parentProcessId();
}

QString ParentInfo::executablePath(qint64 pid) const
{
    return executablePathOf(pid);
}

QString ParentInfo::version(qint64 pid) const
{
    const PackageDatabase packages;
    return packages.versionOf(packages.packageOwning(executablePath(pid)));
}

} // namespace process
} // namespace platform
