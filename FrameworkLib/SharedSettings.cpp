#include "FrameworkLib/SharedSettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex g_pathMutex;
QString g_path; // guarded by g_pathMutex

} // namespace

SharedSettings::SharedSettings(QObject* parent)
    : QSettings(filePath(), QSettings::IniFormat, parent)
{
}

void SharedSettings::setFilePath(const QString& path)
{
    QMutexLocker lock(&g_pathMutex);
    g_path = path;
}

QString SharedSettings::filePath()
{
    QMutexLocker lock(&g_pathMutex);
    if (!g_path.isEmpty())
        return g_path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Strovan/SharedSettings.ini");
}
