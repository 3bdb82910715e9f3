#include "FrameworkLib/util/Util.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/files/FolderListing.h"
#include "platform/files/Trash.h"
#include "platform/files/Volumes.h"
#include "platform/process/Launch.h"

bool FileExtensionFilter::accepts(const QString& suffix) const
{
    if (acceptAll)
        return true;
    if (suffix.isEmpty())
        return false;
    return extensions.contains(suffix.toLower());
}

namespace Util {

namespace {

// Text after the last '.' of a name, or the whole name when it has none.
QString listingSuffix(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

QString folderWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool enumerateFolderEntries(const QString& folder, const FileExtensionFilter& filter, const FileEntryCallback& onFile,
                            const FileEntryCallback& onFolder)
{
    const QString dir = folderWithSlash(folder);
    const QString entryFolder = withTrailingSlash(dir);
    bool complete = false;
    const auto onEntry = [&](const platform::files::FolderEntry& e) {
        if (e.hidden)
            return;
        if (e.kind == platform::files::EntryKind::Regular) {
            if (!onFile || !filter.accepts(listingSuffix(e.name)))
                return;
            FileEntry entry;
            entry.path = FilePathString(entryFolder, e.name);
            entry.modified = toQDateTime(&e.modified, true);
            entry.accessed = toQDateTime(&e.accessed, true);
            entry.size = e.size;
            entry.isFile = true;
            onFile(entry);
        } else if (e.kind == platform::files::EntryKind::Directory && onFolder) {
            FileEntry entry;
            entry.path = FilePathString(entryFolder, e.name);
            entry.isFile = false;
            onFolder(entry);
        }
    };
    return platform::files::listFolder(dir, onEntry, true, &complete) && complete;
}

bool folderContainsAcceptedFile(const QString& folder, const FileExtensionFilter& filter, bool recursive)
{
    const QString dir = folderWithSlash(folder);
    bool found = false;
    QStringList subFolders;
    const bool listed = platform::files::listFolder(
        dir,
        [&](const platform::files::FolderEntry& e) {
            if (found || e.hidden)
                return;
            if (e.kind == platform::files::EntryKind::Regular) {
                if (filter.accepts(listingSuffix(e.name)))
                    found = true;
            } else if (recursive && e.kind == platform::files::EntryKind::Directory) {
                subFolders.append(dir + e.name);
            }
        },
        false);
    if (!listed)
        return false;
    if (found)
        return true;
    for (const QString& sub : qAsConst(subFolders)) {
        if (folderContainsAcceptedFile(sub, filter, true))
            return true;
    }
    return false;
}

QStringList listFileNames(const QDir& folder)
{
    QStringList names;
    platform::files::listFolder(
        folder.absolutePath(),
        [&](const platform::files::FolderEntry& e) {
            if (!e.hidden && e.kind == platform::files::EntryKind::Regular)
                names.append(e.name);
        },
        false);
    return names;
}

bool moveToTrash(const QFileInfo& file)
{
    return platform::files::moveToTrash(file.absoluteFilePath());
}

QDir trashFolder()
{
    return QDir(platform::files::trashFolderPath());
}

bool naturalScrollDirectionEnabled()
{
    return false;
}

bool launchApplication(const QString& applicationPath, const QStringList& arguments)
{
    return platform::process::launchDetached(applicationPath, arguments);
}

QString operatingSystemVersion()
{
    return platform::process::operatingSystemVersion();
}

QString userApplicationSupportFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(path);
    return path;
}

bool isRemovableDisk(const QString& volumePath)
{
    return platform::files::isRemovableVolume(volumePath);
}

namespace {
std::atomic<int> gPresentationOptions{0};
}

int presentationOptions()
{
    return gPresentationOptions.load();
}

void setPresentationOptions(int options)
{
    gPresentationOptions.store(options);
}

void disableDictationAndEmojiMenuItems() {}

QDateTime toQDateTime(const timespec* time, bool wholeSeconds)
{
    // Times come from the file system, and a foreign volume can hold any 64-bit value.
    if (!time || time->tv_sec > std::numeric_limits<qint64>::max() / 1000 - 1
        || time->tv_sec < std::numeric_limits<qint64>::min() / 1000 + 1)
        return QDateTime();
    const qint64 ms = qint64(time->tv_sec) * 1000 + (wholeSeconds ? 0 : time->tv_nsec / 1000000);
    return QDateTime::fromMSecsSinceEpoch(ms);
}

timespec toTimespec(const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    timespec t;
    t.tv_sec = time_t(ms / 1000);
    t.tv_nsec = long(ms % 1000) * 1000000L;
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1000000000L;
        t.tv_sec -= 1;
    }
    return t;
}

QString alphaKey32ToString(uint32_t key)
{
    const char bytes[5]
        = {char((key >> 24) & 0xff), char((key >> 16) & 0xff), char((key >> 8) & 0xff), char(key & 0xff), 0};
    return QString::fromLatin1(bytes);
}

bool isDirWritable(const QDir& dir)
{
    const QString canonical = dir.canonicalPath();
    if (!canonical.isEmpty() && QFileInfo(canonical).isWritable())
        return true;
    // Permission bits may not tell (ACLs, network shares): try to create a file.
    QTemporaryFile probe(dir.absoluteFilePath(QStringLiteral("attemptDirWrite")));
    return probe.open();
}

bool isWritableDirectory(const QFileInfo& info)
{
    if (!info.isDir())
        return false;
    return isDirWritable(QDir(info.canonicalFilePath()));
}

bool isRemotePath(const QString& path)
{
    return platform::files::isRemotePath(path);
}

bool isRemovableVolume(const QString& path)
{
    return isRemovableDisk(path);
}

void copyFileTimes(const QString& source, const QString& destination)
{
    struct stat st;
    if (::stat(QFile::encodeName(source).constData(), &st) != 0)
        return;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, QFile::encodeName(destination).constData(), times, 0);
}

void setFileCreationTime(const QString& path, const QDateTime& time)
{
    Q_UNUSED(path);
    Q_UNUSED(time);
}

namespace {

qint64 countFilesBelow(const QString& path, QVector<QPair<dev_t, ino_t>>& ancestors)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return 1;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    const QPair<dev_t, ino_t> key(st.st_dev, st.st_ino);
    if (ancestors.contains(key))
        return 0;
    ancestors.append(key);
    const QStringList entries = QDir(path).entryList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    qint64 count = 0;
    for (const QString& name : entries)
        count += countFilesBelow(QDir::cleanPath(path + QLatin1Char('/') + name), ancestors);
    ancestors.removeLast();
    return count;
}

} // namespace

qint64 countFiles(const QString& path)
{
    QVector<QPair<dev_t, ino_t>> ancestors;
    return countFilesBelow(path, ancestors);
}

void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QRect fitRectInArea(QRect r, const QRect& a)
{
    if (r.bottom() > a.bottom())
        r.moveBottom(a.bottom());
    if (r.right() > a.right())
        r.moveRight(a.right());
    if (r.top() < a.top())
        r.moveTop(a.top());
    if (r.left() < a.left())
        r.moveLeft(a.left());
    if (r.width() > a.width())
        r.setWidth(a.width());
    if (r.height() > a.height())
        r.setHeight(a.height());
    return r;
}

QRect fitRectOnScreen(const QRect& rect, const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return rect;
    return fitRectInArea(rect, screen->availableGeometry());
}

} // namespace Util
