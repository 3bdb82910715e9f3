#pragma once

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/util/FileNameString.h"
#include "FrameworkLib/util/FolderString.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class DBIdProvider;
class QSqlDatabase;
class QSqlQuery;

// Direct reads of a catalogue file for the diagnostics, past the database threads: on the
// caller's thread, with the caller's connections, never writing.
namespace DBCommon {

// Folder path (ending in '/') to (live items, deleted items).
using FolderCounts = QMap<FolderString, QPair<int, int>>;
// One folder's items by exact file name: Linux names that differ only in letter case are
// two files.
using FolderItems = QHash<QString, MediaItem>;
// Folder to file name to that name's items: the live one first, then the deleted one.
using AllItems = QMap<FolderString, QMap<FileNameString, QList<MediaItem>>>;

bool loadFolders(QSqlDatabase& database, FolderCounts& folders);
// Runs only the count statement of one kind (live or deleted) into counts.
bool loadFolderCounts(QSqlDatabase& database, bool deleted, QMap<FolderString, int>& counts);
bool loadFolderMediaItems(QSqlDatabase& database, DBIdProvider& ids, const FolderString& folderPath, qint64 folderId,
                          FolderItems& live, FolderItems& deleted);
// The items of every folder whose path starts with root, taken literally and with its
// letter case ("/photos/a/" covers neither "/photos/A/" nor "/photos/ab/").
bool loadAllMediaItems(QSqlDatabase& main, QSqlDatabase& extra, const FolderString& root, AllItems& items);
// (path, id) of the folders at and below root, in that same exact prefix sense.
bool loadFolderIds(QSqlDatabase& main, const FolderString& root, QList<QPair<FolderString, qint64>>& folders);

// "[Error] - [DB] - Driver text: %1 Database text: %2 Query: %3" to the application log.
void logQueryError(const QSqlQuery& query);

} // namespace DBCommon
