#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/SearchTextParser.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

// The values the pool's operations and signals carry.
using MediaList = QList<MediaItem>;
using MediaFileList = QVector<MediaFile>;
using FolderStringList = QVector<FolderString>;
using FolderSet = QSet<QString>; // folder texts, as the folder filters read them

// A master item together with its virtual copies.
class VirtualMediaItem
{
public:
    // An empty master (type none, null id) and no copies.
    VirtualMediaItem();
    // The first element is the master, the rest its copies; empty gives the empty master.
    explicit VirtualMediaItem(const MediaList& items);

    MediaItem master;
    MediaList copies;
};

// What a search asks for: the parsed search text (free words, quoted words and the
// property terms found in it; a null text when none was given), the keywords and
// collections every result must be filed under, and texts carried along for the caller.
struct SearchCriteria
{
    SearchTextParser text;
    QSet<VirtualPath> virtualPaths;
    QSet<QString> strings;

    bool isEmpty() const { return text.text().isEmpty() && virtualPaths.isEmpty(); }
};

// What a mutation of the pool did with the change handed to it. Every answer but Accepted
// means nothing was changed, and says what the caller can do about it.
enum class PoolMutation
{
    Refused = 0, // the arguments name no change the pool can make (empty names, null ids)
    Accepted = 1, // the change was taken and will reach the catalogue
    NotLoaded = 2, // the folders concerned are not (deep-)loaded: load them and try again
    NotFound = 3, // the pool holds no such file or item: rescan
    Conflict = 4, // the change contradicts what the pool holds (logged): rescan
    Quitting = 5, // the pool's thread is ending and takes no more changes
};

// "accepted", "refused", "not loaded", "not found", "conflict" or "quitting", for logs.
QString poolMutationText(PoolMutation m);

// The ".xyz" of "abcdef.xyz", dot included; empty when the name holds no dot.
QString extractExt(const QString& fileName);

// Registers every type the pool's queued signals carry ("MediaList", "QList<MediaItemPtr>",
// "MediaFileList", "FolderStringList", "UniPath", "VirtualMediaItem", "QSet<QUuid>", the item
// and path types). Safe to call more than once, from any thread.
void registerPoolMetaTypes();

Q_DECLARE_METATYPE(VirtualMediaItem)
Q_DECLARE_METATYPE(SearchCriteria)
