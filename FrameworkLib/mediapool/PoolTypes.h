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

// What a mutation of the pool did with the change handed to it.
enum class PoolMutation
{
    Refused = 0, // nothing was changed
    Accepted = 1, // the change was taken and will reach the catalogue
};

// The ".xyz" of "abcdef.xyz", dot included; empty when the name holds no dot.
QString extractExt(const QString& fileName);

// Registers every type the pool's queued signals carry ("MediaList", "QList<MediaItemPtr>",
// "MediaFileList", "FolderStringList", "UniPath", "VirtualMediaItem", "QSet<QUuid>", the item
// and path types). Safe to call more than once, from any thread.
void registerPoolMetaTypes();

Q_DECLARE_METATYPE(VirtualMediaItem)
Q_DECLARE_METATYPE(SearchCriteria)
