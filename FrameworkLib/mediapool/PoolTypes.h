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
#include "FrameworkLib/util/FolderString.h"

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

// What a search asks for: the parsed free-text terms and the property terms. The search
// values themselves come with the search; the pool only passes them on.
struct SearchCriteria
{
    QStringList terms;
    QHash<quint32, QVariant> propertyTerms;

    bool isEmpty() const { return terms.isEmpty() && propertyTerms.isEmpty(); }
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
