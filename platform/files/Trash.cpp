#include "platform/files/Trash.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace platform {
namespace files {

namespace {

bool somethingAt(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

bool moveToTrash(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!somethingAt(absolute))
        return false;
    if (QFile::moveToTrash(absolute))
        return true;
    return !somethingAt(absolute);
}

QString trashFolderPath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return dataHome + QStringLiteral("/Trash/files");
}

} // namespace files
} // namespace platform
