#pragma once

#include "FrameworkLib/db/DBOperationParams.h"
#include "FrameworkLib/mediaitems/MediaFile.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class DBIdProvider;
class QSqlRecord;

// Stateless helpers the catalogue's operations and loader share: full-text MATCH texts,
// catalogue rows turned into media files, and the virtual-path ids an operation needs
// before it writes. The only shared object they touch is the id provider.
namespace DBUtil {

// Whether a full-text term holds one of the characters that make a bare term fail:
// !@$%^&()-+={}[];:'|\?/`~.,<>
bool requireQuotes(const QString& text);

// The MATCH text of terms, meant to be bound, never spliced into SQL: every term in
// double quotes with its inner double quotes doubled, so FTS5 takes any text as one
// string. Mode 0 searches by prefix ("term"*), mode 1 a whole token of the "synonym"
// tokenizer ("_term_"), any other mode the plain string ("term"). NUL characters and
// empty terms are left out; no term gives an empty text.
QString ftsMatchString(const QStringList& terms, int mode);

// A row of file name, folder, file type, last-modified time, sidecar time and size; an
// empty media file for a row of another width.
MediaFile mediaFileFromRecord(const QSqlRecord& record);

// An image item from the catalogue loader's 27-column item row (after skip leading
// columns) with the given folder; an item the provider already holds comes back unchanged,
// a new one is registered there. An empty handle (null item) for a row of another width or
// without an id.
MediaItem mediaItemFromRecord(DBIdProvider& ids, const QString& folder, const QSqlRecord& record, int skip);

// Sets the item's catalogue attribute properties from a cached list of value ids ("3,5");
// parts that are no number and unknown ids are skipped.
void applyCachedAttributes(const DBIdProvider& ids, const QString& cached, MediaItem& item);

// The item's virtual paths as their ids joined by ","; each id also goes to idsOut.
// Paths without an id are skipped.
QString cachedVirtualPathsString(const MediaItem& item, const DBIdProvider& ids, QVariantList* idsOut);

// The folder form the catalogue stores and looks folders up by: "/" separators and one
// final "/" (an empty text stays empty). Compared exactly: two folders whose paths differ
// only in letter case are two folders.
QString catalogueFolderPath(const QString& folder);

// A date-time as written to the catalogue: in UTC (milliseconds kept); an unset one binds
// as NULL.
QVariant utcValue(const QDateTime& time);

// Gives every virtual path of the items that has no id yet a new one; the new ids and
// their paths are appended to newIds and newPaths. Runs on the id provider's owner thread.
void assignVirtualPathIds(const QList<MediaItem>& items, DBIdProvider& ids, QList<qint64>& newIds,
                          QList<VirtualPath>& newPaths);

// Releases the paths' ids (which stay taken); the ids of the paths that had one.
QList<qint64> releaseVirtualPathIds(DBIdProvider& ids, const QList<VirtualPath>& paths);

} // namespace DBUtil
