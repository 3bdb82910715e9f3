#include "platform/files/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace files {

namespace {

QString userName()
{
    // The reentrant form: folders are made and checked from worker threads too, and
    // getpwuid's shared buffer would be overwritten under a concurrent caller.
    passwd pw;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(256).trimmed();
}

} // namespace

bool isPseudoFileSystem(const QByteArray& type, const QString& rootPath)
{
    static const char* const kinds[] = {"proc",       "sysfs",      "devtmpfs", "devpts",      "tmpfs",
                                        "ramfs",      "cgroup",     "cgroup2",  "securityfs",  "pstore",
                                        "bpf",        "debugfs",    "tracefs",  "configfs",    "fusectl",
                                        "mqueue",     "hugetlbfs",  "autofs",   "binfmt_misc", "nsfs",
                                        "efivarfs",   "rpc_pipefs", "squashfs", "selinuxfs",   "fuse.gvfsd-fuse",
                                        "fuse.portal"};
    for (const char* k : kinds) {
        if (type == k)
            return true;
    }
    return rootPath.startsWith(QLatin1String("/proc/")) || rootPath.startsWith(QLatin1String("/sys/"))
        || rootPath == QLatin1String("/proc") || rootPath == QLatin1String("/sys");
}

namespace {
QStringList& replacedRoots()
{
    static QStringList roots;
    return roots;
}
} // namespace

void setRemovableMountRoots(const QStringList& roots)
{
    replacedRoots() = roots;
}

QStringList removableMountRoots()
{
    if (!replacedRoots().isEmpty())
        return replacedRoots();
    const QString user = userName();
    QStringList roots;
    if (!user.isEmpty()) {
        roots << QStringLiteral("/run/media/") + user << QStringLiteral("/media/") + user;
    }
    roots << QStringLiteral("/media") << QStringLiteral("/mnt");
    return roots;
}

QString removableMountPointOf(const QString& absolutePath)
{
    const QStringList roots = removableMountRoots();
    for (const QString& root : roots) {
        const QString prefix = root + QLatin1Char('/');
        if (!absolutePath.startsWith(prefix))
            continue;
        const int end = absolutePath.indexOf(QLatin1Char('/'), prefix.size());
        const QString name = absolutePath.mid(prefix.size(), end < 0 ? -1 : end - prefix.size());
        if (name.isEmpty())
            return QString();
        return prefix + name;
    }
    return QString();
}

QString sysfsBlockFolder(unsigned int major, unsigned int minor, const QString& sysRoot)
{
    const QString link = QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(major).arg(minor);
    const QString target = QFileInfo(link).canonicalFilePath();
    return target;
}

bool sysfsDeviceIsRemovable(const QString& blockFolder)
{
    if (blockFolder.isEmpty())
        return false;
    // A partition has no 'removable' of its own: ask the disk it belongs to.
    QString disk = blockFolder;
    if (QFileInfo::exists(blockFolder + QStringLiteral("/partition")))
        disk = QFileInfo(blockFolder).absolutePath();
    if (readSmallFile(disk + QStringLiteral("/removable")) == "1")
        return true;
    // USB sticks and card readers often report 0 but sit on a USB bus.
    return disk.contains(QLatin1String("/usb"));
}

bool isRemovableVolume(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return sysfsDeviceIsRemovable(sysfsBlockFolder(major(st.st_dev), minor(st.st_dev)));
}

bool isRemotePath(const QString& path)
{
    struct statfs fs;
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x564CUL: // NCP
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x47504653UL: // GPFS
    case 0x0BD00BD0UL: // Lustre
        return true;
    case 0x65735546UL: { // FUSE: remote only for the usual network subtypes
        const QByteArray type = QStorageInfo(path).fileSystemType();
        return type == "fuse.sshfs" || type == "fuse.rclone" || type == "fuse.s3fs" || type == "fuse.davfs"
            || type == "fuse.gvfsd-fuse" || type == "fuse.smbnetfs";
    }
    default: return false;
    }
}

} // namespace files
} // namespace platform
