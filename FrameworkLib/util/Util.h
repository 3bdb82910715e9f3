#pragma once

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>

#include "FrameworkLib/util/FilePathString.h"

class QLayout;
class QWidget;

// Which file suffixes a folder listing hands on.
struct FileExtensionFilter
{
    bool acceptAll = false;
    QSet<QString> extensions; // lower case, without a dot

    // Always with acceptAll; otherwise a non-empty suffix whose lower case is listed.
    bool accepts(const QString& suffix) const;
};

namespace Util {

// One listed entry of a folder.
struct FileEntry
{
    // Two flags for the users of listings (the copy-from-card model keeps "take this file"
    // and "show this file" in them); a listing sets both.
    bool accepted = true;
    bool enabled = true;
    FilePathString path;
    QDateTime modified; // whole seconds; invalid for folders
    QDateTime accessed; // whole seconds; invalid for folders
    qint64 size = -1; // -1 for folders
    bool isFile = false;

    FileEntry() = default;
};

using FileEntryCallback = std::function<void(const FileEntry&)>;

// Lists the visible direct contents of a folder in one pass: every regular file whose
// suffix the filter accepts goes to onFile, every plain sub-folder (not a link) to onFolder.
// Either callback may be empty. A folder that cannot be listed yields nothing. Returns whether
// the listing is complete: false when the folder could not be read or an entry was skipped
// for an error (see platform::files::listFolder).
bool enumerateFolderEntries(const QString& folder, const FileExtensionFilter& filter, const FileEntryCallback& onFile,
                            const FileEntryCallback& onFolder);
// Whether the folder holds an accepted visible file, with recursive set also in plain sub-folders.
bool folderContainsAcceptedFile(const QString& folder, const FileExtensionFilter& filter, bool recursive);
// Names of the visible regular files directly in the folder.
QStringList listFileNames(const QDir& folder);

bool moveToTrash(const QFileInfo& file);
QDir trashFolder();
// Qt reports the desktop's scrolling direction per event (QWheelEvent::inverted); there is
// no system-wide preference to read on Linux, so this answers false.
bool naturalScrollDirectionEnabled();
// Starts a new instance of the program with the arguments (as a list, never through a shell).
bool launchApplication(const QString& applicationPath, const QStringList& arguments);
QString operatingSystemVersion();
// The user's folder for application data (XDG data home), created when missing.
QString userApplicationSupportFolder();
bool isRemovableDisk(const QString& volumePath);
// Presentation option bits of the full-screen preview; kept by the program on Linux.
int presentationOptions();
void setPresentationOptions(int options);
// Linux desktops add no dictation or character-palette items to the Edit menu: nothing to do.
void disableDictationAndEmojiMenuItems();

QDateTime toQDateTime(const timespec* time, bool wholeSeconds);
timespec toTimespec(const QDateTime& time);

// The four characters of a code, most significant byte first, up to the first zero byte.
QString alphaKey32ToString(uint32_t key);
bool isDirWritable(const QDir& dir);
bool isWritableDirectory(const QFileInfo& info);
// True for a network volume, and when the volume cannot be asked.
bool isRemotePath(const QString& path);
bool isRemovableVolume(const QString& path);
// Gives the destination the source's access and modification times (creation times
// cannot be set on Linux). Nothing happens when the source cannot be read.
void copyFileTimes(const QString& source, const QString& destination);
// Creation times cannot be set on Linux: leaves the file untouched.
void setFileCreationTime(const QString& path, const QDateTime& time);
// Files below a path (1 for a file); links to folders are followed, but never into a
// folder that is already being counted further up (a link cycle).
qint64 countFiles(const QString& path);
void clearLayout(QLayout* layout);
QRect fitRectOnScreen(const QRect& rect, const QWidget* widget);
QRect fitRectInArea(QRect rect, const QRect& area);

} // namespace Util
