#include "GenFilter/CrashSentinel.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/util/Util.h"
#include "GenFilter/BaseGraphicsApplication.h"
#include "platform/process/ProcessInfo.h"

#include <QDir>
#include <QFile>

#include <limits>

#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("sentinel");

struct Marker
{
    QString path;
    int number = 0;
    qint64 pid = 0; // 0 for a marker that names no process
};

QList<Marker> listMarkers(const QString& folder)
{
    QList<Marker> markers;
    FileExtensionFilter all;
    all.acceptAll = true;
    Util::enumerateFolderEntries(folder, all,
                                 [&markers](const Util::FileEntry& entry) {
                                     Marker m;
                                     m.path = entry.path.filePath();
                                     // "sentinel<N>" or, when another instance held that name, "sentinel<N>.<pid>".
                                     QString rest = entry.path.fileName;
                                     rest.remove(kPrefix);
                                     m.number = rest.section(QLatin1Char('.'), 0, 0).toInt();
                                     QFile file(m.path);
                                     if (file.open(QIODevice::ReadOnly)) {
                                         // Only a value that can be a process id is handed on: a larger one
                                         // would wrap to -1 ("every process") in the probe's kill().
                                         const qint64 pid = QString::fromLatin1(file.read(32)).trimmed().toLongLong();
                                         m.pid = pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
                                     }
                                     markers.append(m);
                                 },
                                 {});
    return markers;
}

} // namespace

QString crashSentinelFolder()
{
    return BaseGraphicsApplication::appDataPath() + kPrefix;
}

int updateCrashSentinel(bool starting, const QString& folder, const InstanceProbe& isOtherInstanceRunning)
{
    const QList<Marker> markers = listMarkers(folder);
    if (!starting) {
        for (const Marker& m : markers) {
            if (m.pid != 0 && isOtherInstanceRunning && isOtherInstanceRunning(m.pid))
                continue;
            QFile::remove(m.path);
        }
        return 0;
    }

    int leftOver = 0;
    QStringList taken;
    for (const Marker& m : markers) {
        if (m.pid != 0 && isOtherInstanceRunning && isOtherInstanceRunning(m.pid)) {
            taken.append(QFileInfo(m.path).fileName());
            continue;
        }
        leftOver = qMax(leftOver, m.number);
    }

    QDir().mkpath(folder);
    const qint64 self = qint64(getpid());
    // A stray "sentinel2147483647" must not make the count overflow.
    const int next = leftOver < std::numeric_limits<int>::max() ? leftOver + 1 : leftOver;
    const QString name = kPrefix + QString::number(next);
    const QString ownName = name + QLatin1Char('.') + QString::number(self);
    // Created exclusively: an instance starting at the same moment may have just
    // made the same name, and its marker must not be taken over.
    QFile marker(folder + QLatin1Char('/') + name);
    if (taken.contains(name) || !marker.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        marker.setFileName(folder + QLatin1Char('/') + ownName);
        if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return leftOver;
    }
    marker.write(QByteArray::number(self) + '\n');
    return leftOver;
}

void updateCrashSentinel(bool starting)
{
    const int leftOver
        = updateCrashSentinel(starting, crashSentinelFolder(), &platform::process::isOtherInstanceRunning);
    if (starting)
        ApplicationLog::instance()->raiseLevel(leftOver);
}
