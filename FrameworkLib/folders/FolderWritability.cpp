#include "FrameworkLib/folders/FolderWritability.h"

#include <QFile>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::function<bool(const QString&)>& checkOverride()
{
    static std::function<bool(const QString&)> check;
    return check;
}

bool accessCheck(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    struct statvfs vfs;
    if (::statvfs(native.constData(), &vfs) != 0)
        return false;
    return (vfs.f_flag & ST_RDONLY) == 0;
}

} // namespace

bool isFolderWritable(const QString& path)
{
    const auto& check = checkOverride();
    return check ? check(path) : accessCheck(path);
}

void setFolderWritabilityCheck(std::function<bool(const QString&)> check)
{
    checkOverride() = std::move(check);
}
