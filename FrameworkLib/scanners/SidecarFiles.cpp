#include "FrameworkLib/scanners/SidecarFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/PathLock.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/scanners/FileSystemWatcher.h"
#include "platform/files/FileCopy.h"
#include "platform/files/Trash.h"

SidecarFileSystem::~SidecarFileSystem() = default;

int SidecarFileSystem::rename(const QByteArray& from, const QByteArray& to)
{
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool SidecarFileSystem::moveToTrash(const QString& path)
{
    return platform::files::moveToTrash(path);
}

namespace {

std::shared_ptr<SidecarFileSystem> fileSystem()
{
    std::shared_ptr<SidecarFileSystem> fs = Service<SidecarFileSystem>::get();
    return fs ? fs : std::make_shared<SidecarFileSystem>();
}

bool exists(const QByteArray& path)
{
    struct stat st;
    return lstat(path.constData(), &st) == 0;
}

// Tells the watcher of the writes for as long as it lives.
class WriteNotice
{
public:
    WriteNotice(Kessrow::FileSystemWatcher* watcher, QStringList paths) : watcher_(watcher), paths_(std::move(paths))
    {
        if (watcher_) {
            for (const QString& p : qAsConst(paths_))
                watcher_->willWriteFile(p);
        }
    }
    ~WriteNotice()
    {
        if (watcher_) {
            for (const QString& p : qAsConst(paths_))
                watcher_->didWriteFile(p);
        }
    }
    WriteNotice(const WriteNotice&) = delete;
    WriteNotice& operator=(const WriteNotice&) = delete;

private:
    Kessrow::FileSystemWatcher* watcher_;
    const QStringList paths_;
};

// Copies from into a new file beside to and renames it into place, syncing the data first;
// on any failure the temporary file is removed and to is left as it was.
bool copyIntoPlace(SidecarFileSystem& fs, const QString& from, const QString& to)
{
    const QByteArray fromName = QFile::encodeName(from);
    QByteArray temp = QFile::encodeName(to) + ".XXXXXX";
    const int in = ::open(fromName.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = platform::files::copyDescriptor(in, out);
    ::close(in);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (ok)
        ok = fs.rename(temp, QFile::encodeName(to)) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// The sidecar of the image that metadata would be read from; empty when it has none.
QString sidecarOf(const FilePathString& image)
{
    const KSXmpPathInfo info(image);
    return info.IsFromAnyXmp() ? info.readPath().filePath() : QString();
}

} // namespace

bool moveSidecarOfFile(const FilePathString& source, const FilePathString& destination,
                       Kessrow::FileSystemWatcher* watcher)
{
    const QString from = sidecarOf(source);
    if (from.isEmpty())
        return true;
    const QString to = KSXmpPathInfo::sidecarPathFor(destination, XmpEdition5).filePath();
    if (from == to)
        return true;
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        logMessage(QStringLiteral("moveSidecarOfFile: cannot create the folder of %1.").arg(to));
        return false;
    }
    PathLock fromLock(from);
    PathLock toLock(to);
    if (!fromLock.tryLock(kSidecarLockTimeoutMs) || !toLock.tryLock(kSidecarLockTimeoutMs)) {
        logMessage(
            QStringLiteral("moveSidecarOfFile: %1 or %2 stayed locked; the sidecar is not moved.").arg(from, to));
        return false;
    }
    const WriteNotice notice(watcher, {from, to});
    const std::shared_ptr<SidecarFileSystem> fs = fileSystem();
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    if (exists(toName) && !fs->moveToTrash(to)) {
        logMessage(QStringLiteral("moveSidecarOfFile: the Trash refused %1; %2 is not moved over it.").arg(to, from));
        return false;
    }
    const int error = fs->rename(fromName, toName);
    if (error == 0)
        return true;
    if (error != EXDEV) {
        logMessage(QStringLiteral("moveSidecarOfFile: cannot move %1 to %2: %3")
                       .arg(from, to, QString::fromLocal8Bit(strerror(error))));
        return false;
    }
    if (!copyIntoPlace(*fs, from, to)) {
        logMessage(QStringLiteral("moveSidecarOfFile: cannot copy %1 to %2 across volumes.").arg(from, to));
        return false;
    }
    if (::unlink(fromName.constData()) != 0)
        logMessage(QStringLiteral("moveSidecarOfFile: %1 was copied to %2 but stays in place.").arg(from, to));
    return true;
}

bool deleteSidecarOfFile(const FilePathString& image, Kessrow::FileSystemWatcher* watcher)
{
    const QString path = sidecarOf(image);
    if (path.isEmpty())
        return true;
    PathLock lock(path);
    if (!lock.tryLock(kSidecarLockTimeoutMs)) {
        logMessage(QStringLiteral("deleteSidecarOfFile: %1 stayed locked; the sidecar is kept.").arg(path));
        return false;
    }
    const WriteNotice notice(watcher, {path});
    if (!fileSystem()->moveToTrash(path)) {
        logMessage(QStringLiteral("deleteSidecarOfFile: the Trash refused %1; the sidecar is kept.").arg(path));
        return false;
    }
    return true;
}
