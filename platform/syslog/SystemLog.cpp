#include "platform/syslog/SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace platform {

void writeSystemLog(const QByteArray& utf8Text)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("strovan", LOG_PID, LOG_USER); });
    syslog(LOG_NOTICE, "%s", utf8Text.constData());
}

} // namespace platform
