#include "platform/process/Launch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>

namespace platform {
namespace process {

bool launchDetached(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

QString versionFromRelease(const QString& release)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(release);
    if (!m.hasMatch())
        return QStringLiteral("0.0.0");
    auto part
        = [&](int i) { return m.captured(i).isEmpty() ? QStringLiteral("0") : QString::number(m.captured(i).toInt()); };
    return QStringLiteral("%1.%2.%3").arg(part(1), part(2), part(3));
}

QString operatingSystemVersion()
{
    return versionFromRelease(QSysInfo::kernelVersion());
}

} // namespace process
} // namespace platform
