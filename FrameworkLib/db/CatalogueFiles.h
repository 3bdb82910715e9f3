#pragma once

#include <QString>

class QSqlDatabase;

// The file work of the catalogue manager around its two SQLite files: their folder, the
// clone made for diagnostics, the crash sentinel with its check, and the repairs that
// keep the main catalogue's links to virtual paths in step with the second file. Nothing
// here deletes a catalogue file: what is replaced is moved aside or copied first.
namespace CatalogueFiles {

// The "db" folder inside base: base is created with its parents, "db" with mode 0700 (an
// existing one is narrowed to it). Empty, logged, when either cannot be made.
QString prepareFolder(const QString& base);

// A name that is not taken: base, else base-2, base-3... (the write-ahead log counts).
QString freeName(const QString& base);
// "<file>.<tag>-<UTC time>", free.
QString stampedName(const QString& path, const QString& tag);

// The clone's path: the name without its last extension, " clone." and that extension.
QString clonePath(const QString& path);
// Copies path, write-ahead log included, to its clone with VACUUM INTO (an earlier clone
// is moved aside first). The clone's path, or path itself when no copy could be made
// (also when path does not exist). No connection to path may be open.
QString makeClone(const QString& path);
// Moves the file with its -wal and -shm; false when the file itself could not be moved.
bool moveWithCompanions(const QString& from, const QString& to);
// Byte copies of the file and its -wal and -shm under stampedName(path, tag), for a file
// SQLite cannot be trusted to copy. The copy's path, or empty when the file could not be
// copied.
QString copyWithCompanions(const QString& path, const QString& tag);

// The sentinel lies in the folder while a manager has the catalogue open; one found at
// start means the last session did not close it.
QString sentinelPath(const QString& folder);
bool writeSentinel(const QString& folder);
bool removeSentinel(const QString& folder);

// PRAGMA quick_check on the file through a connection of its own; true when it answers
// "ok". detail gets the first lines of any other answer or the error.
bool quickCheck(const QString& path, QString& detail);

// In one transaction on the main catalogue: removes every link to a virtual path, empties
// the items' cached lists of virtual paths and the virtual-path words of the search
// table. For a main catalogue whose second file was made anew, whose path numbers its
// links no longer name. False, rolled back, with error set, on failure.
bool clearVirtualPathLinks(const QSqlDatabase& main, QString& error);

// Removes the links that name a virtual path the second file does not hold (a crash
// between the two files' commits) and rewrites the cached lists of their items, in one
// transaction on the main catalogue; the second file is only read. The number of links
// removed, or -1 with error set.
int sweepDanglingLinks(const QSqlDatabase& main, const QSqlDatabase& extra, QString& error);

// Deletes the full-text rows whose rowid no edit's SearchId names, in one transaction on the
// main catalogue. The number of rows removed, or -1 with error set.
int sweepUnnamedSearchRows(const QSqlDatabase& main, QString& error);

} // namespace CatalogueFiles
