#pragma once

#include "FrameworkLib/db/diagnostics/DBCommon.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/Util.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSettings;

// The catalogue diagnostics that the built-in checks run: procedures that check, fill and
// reorganise a catalogue against picture folders. They run only on a temporary data
// folder of their own, so neither the user's catalogue nor the user's photos and sidecars
// are ever touched; every picture folder they use must lie inside that data folder.
namespace CatalogueChecks {

// What a procedure found; the built-in checks turn each failure into a test failure.
struct CheckReport
{
    QStringList failures;
    bool ended = false; // a fatal failure ended the procedure

    void fail(const QString& text) { failures << text; }
    void fatal(const QString& text)
    {
        failures << text;
        ended = true;
    }
};

// --- the data folder ------------------------------------------------------------------
// Points the application-data folder (XDG data home) at a new temporary folder that lives
// as long as the process. False, with why, when it cannot be made.
bool enterTemporaryDataFolder(QString* why = nullptr);
// The application-data folder as the catalogue resolves it now.
QString dataFolder();
// Empty when the diagnostics may run; otherwise why not: the data folder resolves to the
// one the user had when the process started, or to the default one in the home folder.
QString dataFolderRefusal();
// Whether a path lies inside the current data folder (after resolving links).
bool isInsideDataFolder(const QString& path);

// --- options -------------------------------------------------------------------------
// "tests.config" in the data folder.
QString optionsFilePath();
using CheckOptions = QMap<QString, QVariant>;
// The group's keys in lower case; empty without the file.
CheckOptions readCheckOptions(const QString& group);
// The picture folders of the diagnostics: keys "pictureRoot" and "pictureFolder" of the
// options file, outside any group. Empty when absent.
QString pictureRoot();
QString pictureFolder();
// The user's bookmarked root folders ("VolumeManager/RootFolders" of the settings store).
QStringList bookmarkedRootFolders(QSettings& settings);
QStringList bookmarkedRootFolders();

// --- scanning ------------------------------------------------------------------------
struct FolderScanResult
{
    QList<Util::FileEntry> supported;
    QList<Util::FileEntry> unsupported;
};
// Files and subfolders of one folder, each sorted in path order (hidden entries left out).
void listFolderSorted(const QString& folder, const FileExtensionFilter& filter, QList<Util::FileEntry>* files,
                      QList<Util::FileEntry>* folders);
// Every file below root, breadth-first. Sidecars are neither supported nor unsupported:
// they belong to their photos.
FolderScanResult scanFolderTree(const QString& root);
bool isSidecarSuffix(const QString& suffix);
// Reads each entry's metadata into a new item, at most limit of them (-1: all).
void scanMediaFiles(const QList<Util::FileEntry>& files, qint64 limit, const std::function<void(MediaItem)>& onValid,
                    const std::function<void(const FilePathString&)>& onInvalid);

// --- moving ------------------------------------------------------------------------
// The path with root (a prefix ending in '/') replaced once by root + sub; a path outside
// root keeps its text.
QString destinationPath(const QString& path, const QString& root, const QString& sub);
// Moves a file without ever replacing one: refuses an existing destination; across file
// systems it copies, syncs and then removes the source. Creates missing folders.
bool moveFileNoReplace(const QString& from, const QString& to, QString* why = nullptr);
// The existing sidecars of a photo, most preferred first.
QList<FilePathString> existingSidecars(const FilePathString& media);

// --- procedures ----------------------------------------------------------------------
// Each reads the options group named group (the check's full name).
CheckReport checkLoaderAgainstFolder();
// Loads the "dst" tree through a media items pool of its own (on the session's loading
// thread, under a pool binding of its own) and checks that the pool yields its items.
CheckReport checkPoolLoadsFolder();
CheckReport populateCatalogueTimed(const QString& group);
CheckReport searchNewImages(const QString& group);
CheckReport importNewImages(const QString& group);
CheckReport setAsideUnsupportedFiles(const QString& group);

// --- catalogue against folders ---------------------------------------------------------
struct MediaFileWithSidecar
{
    Util::FileEntry file;
    Util::FileEntry sidecar; // empty entry when the photo has none
};
using MediaFiles = QMap<FolderString, QMap<FileNameString, MediaFileWithSidecar>>;
MediaFiles getMediaFiles(const FolderString& root);
// The bookmarked roots whose volume of record, by the name the volume manager keeps for
// it, is one of the mounted volumes' names.
QStringList mountedBookmarks(QSettings& settings, const QStringList& mountedVolumeNames);
// The whole check on the one mounted bookmarked root.
CheckReport checkCatalogueAgainstFolders();
// The check on a given root, with the catalogue files at the given paths (read-only).
CheckReport checkCatalogueAgainstFolder(const QString& mainPath, const QString& extraPath, const FolderString& root);
// Walks pictureFolder and adds its photos to a new catalogue, in batches of 1000.
CheckReport populateFromPictureFolder();

// --- generated picture trees ---------------------------------------------------------
// Small JPEGs img<first>.jpg, img<first+1>.jpg ... in folder (made with its parents), each
// of its own content; with sidecars an "<name>.xmp" beside each, modified at a whole
// second. Their paths.
QStringList writeSampleJpegs(const QString& folder, int first, int count, bool sidecars);
bool writeSampleSidecar(const QString& path);

} // namespace CatalogueChecks
