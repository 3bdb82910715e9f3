#include "platform/debugger/Debugger.h"

#include <QFile>
#include <QList>

namespace platform {

long tracerPidFromStatus(const QByteArray& statusText)
{
    static const QByteArray key("TracerPid:");
    for (const QByteArray& line : statusText.split('\n')) {
        if (!line.startsWith(key))
            continue;
        bool ok = false;
        const long pid = line.mid(key.size()).trimmed().toLong(&ok);
        return ok && pid > 0 ? pid : 0;
    }
    return 0;
}

bool isDebuggerAttached()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // procfs reports a size of 0: read until the end rather than by size.
    return tracerPidFromStatus(status.readAll()) != 0;
}

} // namespace platform
