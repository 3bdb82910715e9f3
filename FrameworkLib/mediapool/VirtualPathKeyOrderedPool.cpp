#include "FrameworkLib/mediapool/VirtualPathKeyOrderedPool.h"

#include <algorithm>

#include <QDebug>

#include "FrameworkLib/util/StringUtils.h"
#include "FrameworkLib/virtualpaths/UniPath.h"

namespace {

// Natural order without case, exact text breaking ties: names that differ only in case
// are two files on this platform.
int pathOrder(const QString& a, const QString& b)
{
    const int c = ks_pathicmp(a, b);
    return c != 0 ? c : a.compare(b);
}

QString itemText(const MediaItem& item)
{
    const VirtualFilePath vfp = item.virtualFilePath();
    const QString id = vfp.id.toString();
    return id.isEmpty() ? vfp.filePath.filePath() : vfp.filePath.filePath() + QLatin1Char('/') + id;
}

const char* stateName(LoadState s)
{
    switch (s) {
    case LoadState::Loaded: return "Loaded";
    case LoadState::DeepLoaded: return "DeepLoaded";
    default: return "NotLoaded";
    }
}

} // namespace

bool ItemSet::insert(const MediaItem& item)
{
    if (items_.contains(item.data()))
        return false;
    items_.insert(item.data(), item);
    return true;
}

bool ItemSet::remove(const MediaItem& item)
{
    return items_.remove(item.data()) > 0;
}

MediaList ItemSet::toList() const
{
    return MediaList(items_.cbegin(), items_.cend());
}

VirtualPath VirtualPathKeyOrderedPool::heldPath(const VirtualPath& path) const
{
    const auto it = keys_.constFind(VirtualPathKey{path});
    return it == keys_.constEnd() ? path : it.key().path;
}

LoadState VirtualPathKeyOrderedPool::ancestorState(const VirtualPath& path) const
{
    const VirtualPathKeyEntry* e = rootEntry(VirtualPathKey{path});
    return e ? e->state : LoadState::NotLoaded;
}

VirtualPathKeyEntry& VirtualPathKeyOrderedPool::entryFor(const VirtualPath& path)
{
    const VirtualPathKey key{path};
    auto it = keys_.find(key);
    if (it == keys_.end())
        it = keys_.insert(key, VirtualPathKeyEntry());
    return it.value();
}

bool VirtualPathKeyOrderedPool::insertItem(const VirtualPath& path, const MediaItem& item)
{
    return entryFor(path).items.insert(item);
}

bool VirtualPathKeyOrderedPool::removeItem(const VirtualPath& path, const MediaItem& item)
{
    const auto it = keys_.find(VirtualPathKey{path});
    return it != keys_.end() && it->items.remove(item);
}

bool VirtualPathKeyOrderedPool::insert(const VirtualPath& path, const MediaList& items)
{
    VirtualPathKeyEntry& e = entryFor(path);
    if (e.state != LoadState::NotLoaded) {
        fail(QStringLiteral("VirtualPathKeyOrderedPool::insert: Key %1 already loaded.").arg(path.toString()));
        return false;
    }
    // An item taken off the path by an edit since the key was made is not brought back by
    // a load that read the catalogue before the edit reached it.
    for (const MediaItem& item : items) {
        if (!e.trash.contains(item))
            e.items.insert(item);
    }
    for (const MediaItem& item : e.items.toList())
        e.folders.insert(item.filePath().folder);
    e.state = LoadState::Loaded;
    addBranchFor(path, false);
    return true;
}

QPair<LoadState, QSet<QString>> VirtualPathKeyOrderedPool::findRoot(const VirtualPath& path) const
{
    const VirtualPathKeyEntry* e = rootEntry(VirtualPathKey{path});
    return e ? qMakePair(e->state, e->folders) : qMakePair(LoadState::NotLoaded, QSet<QString>());
}

bool VirtualPathKeyOrderedPool::isLoaded(const VirtualPath& path, bool deep) const
{
    if (keys_.isEmpty())
        return false;
    if (const VirtualPathKeyEntry* e = find(path))
        return deep ? e->state == LoadState::DeepLoaded : e->state != LoadState::NotLoaded;
    return findRoot(path).first == LoadState::DeepLoaded;
}

bool VirtualPathKeyOrderedPool::collect(PathItems& out, const VirtualPath& path, bool recursive)
{
    return collectKeys(out, path, recursive, false);
}

bool VirtualPathKeyOrderedPool::collectLoaded(PathItems& out, const VirtualPath& path, bool recursive)
{
    return collectKeys(out, path, recursive, true);
}

bool VirtualPathKeyOrderedPool::collectKeys(PathItems& out, const VirtualPath& path, bool recursive, bool loadedOnly)
{
    out.clear();
    if (keys_.isEmpty())
        return true;
    const VirtualPathKeyEntry* e = find(path);
    if (!e)
        return findRoot(path).first != LoadState::DeepLoaded;
    if (!recursive) {
        if (loadedOnly && e->state == LoadState::NotLoaded)
            return true;
        insertOrdered(heldPath(path), e->items, out);
        return !loadedOnly && e->state == LoadState::NotLoaded;
    }
    const bool needsLoad = e->state != LoadState::DeepLoaded;
    forSubtree(VirtualPathKey{path}, false, [&](Iterator it) {
        if (!loadedOnly || it->state != LoadState::NotLoaded)
            insertOrdered(it.key().path, it->items, out);
    });
    return needsLoad;
}

bool VirtualPathKeyOrderedPool::collectFolders(QSet<QString>& out, const VirtualPath& path, bool recursive) const
{
    out.clear();
    if (keys_.isEmpty())
        return true;
    const VirtualPathKeyEntry* e = find(path);
    if (!e)
        return findRoot(path).first != LoadState::DeepLoaded;
    if (!recursive) {
        if (e->state == LoadState::NotLoaded)
            return true;
        out = e->folders;
        return false;
    }
    forSubtree(VirtualPathKey{path}, false, [&out](ConstIterator it) {
        if (it->state != LoadState::NotLoaded)
            out.unite(it->folders);
    });
    return e->state != LoadState::DeepLoaded;
}

void VirtualPathKeyOrderedPool::insertOrdered(const VirtualPath& path, const ItemSet& items, PathItems& out)
{
    struct Keyed
    {
        int folderRank;
        MediaItem item;
        QString name;
        VirtualFileId id;
    };
    const MediaList list = items.toList();

    // Folders are few beside items: rank them once so that the sort compares integers.
    QStringList folders;
    for (const MediaItem& item : list)
        folders << item.filePath().folder;
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return pathOrder(a, b) < 0; });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    QHash<QString, int> rank;
    for (int i = 0; i < folders.size(); ++i)
        rank.insert(folders[i], i);

    std::vector<Keyed> keyed;
    keyed.reserve(size_t(list.size()));
    for (const MediaItem& item : list) {
        const FilePathString fp = item.filePath();
        keyed.push_back({rank.value(fp.folder), item, fp.fileName, item.virtualFileId()});
    }
    const auto order = [](const Keyed& a, const Keyed& b) {
        if (a.folderRank != b.folderRank)
            return a.folderRank < b.folderRank ? -1 : 1;
        if (const int c = pathOrder(a.name, b.name))
            return c;
        const int na = a.id.components().size();
        const int nb = b.id.components().size();
        // An original (one component) before its virtual copies.
        if (na == 1 || nb == 1)
            return na == nb ? 0 : (na < nb ? -1 : 1);
        return VirtualFileId::compare(a.id, b.id);
    };
    std::stable_sort(keyed.begin(), keyed.end(), [&order](const Keyed& a, const Keyed& b) { return order(a, b) < 0; });

    MediaList sorted;
    sorted.reserve(list.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && order(keyed[i - 1], keyed[i]) == 0) {
            fail(QStringLiteral("FolderKeyOrderedPool::__insert: Error - item already exists: %1.")
                     .arg(itemText(keyed[i].item)));
            continue;
        }
        sorted.append(keyed[i].item);
    }
    out.append(qMakePair(path, sorted));
}

bool VirtualPathKeyOrderedPool::markDeepLoaded(const VirtualPath& path)
{
    if (!find(path)) {
        fail(QStringLiteral("VirtualPathKeyOrderedPool::markDeepLoaded: Failed to find root key %1.")
                 .arg(path.toString()));
        return false;
    }
    setSubtreeState(VirtualPathKey{path}, LoadState::DeepLoaded);
    return true;
}

bool VirtualPathKeyOrderedPool::itemsOf(MediaList& out, const VirtualPath& path, bool recursive) const
{
    out.clear();
    const VirtualPathKeyEntry* e = find(path);
    if (!e)
        return ancestorState(path) != LoadState::DeepLoaded;
    if (!recursive) {
        out = e->items.toList();
        return e->state == LoadState::NotLoaded;
    }
    // An item tagged at two levels of the branch is one item of it.
    ItemSet all;
    forSubtree(VirtualPathKey{path}, false, [&all](ConstIterator it) {
        for (const MediaItem& item : it->items.toList())
            all.insert(item);
    });
    out = all.toList();
    return e->state != LoadState::DeepLoaded;
}

QSet<QString> VirtualPathKeyOrderedPool::foldersOf(const VirtualPath& path, bool recursive, bool* needsLoad) const
{
    MediaList items;
    const bool more = itemsOf(items, path, recursive);
    if (needsLoad)
        *needsLoad = more;
    QSet<QString> folders;
    for (const MediaItem& item : qAsConst(items))
        folders.insert(item.filePath().folder);
    return folders;
}

OrderedMediaCollection VirtualPathKeyOrderedPool::pathCollection(const VirtualPath& path, bool recursive,
                                                                 bool* needsLoad) const
{
    CollectionKeySetup setup;
    setup.keyProperty = MediaItemPropertyID::MPR_Path;
    setup.keyValue = QVariant::fromValue(UniPath(path, recursive));
    OrderedMediaCollection collection(setup);
    MediaList items;
    const bool more = itemsOf(items, path, recursive);
    if (needsLoad)
        *needsLoad = more;
    collection.addGroup(setup.keyValue, items);
    return collection;
}

VirtualPathKeyOrderedPool::PathItems VirtualPathKeyOrderedPool::takeItems(const VirtualPath& path, bool recursive)
{
    PathItems result;
    if (!find(path))
        return result;
    forSubtree(VirtualPathKey{path}, false, [&](Iterator it) {
        if (!recursive && !result.isEmpty())
            return;
        result.append(qMakePair(it.key().path, it->items.toList()));
        it->items = ItemSet();
    });
    return result;
}

VirtualPathKeyOrderedPool::PathItems VirtualPathKeyOrderedPool::copyItems(const VirtualPath& path, bool recursive) const
{
    PathItems result;
    if (!find(path))
        return result;
    forSubtree(VirtualPathKey{path}, false, [&](ConstIterator it) {
        if (recursive || result.isEmpty())
            result.append(qMakePair(it.key().path, it->items.toList()));
    });
    return result;
}

bool VirtualPathKeyOrderedPool::set(const VirtualPath& path, const MediaList& items)
{
    const auto it = keys_.find(VirtualPathKey{path});
    if (it == keys_.end())
        return false;
    if (!it->items.isEmpty()) {
        fail(QStringLiteral("VirtualPath %1 is not empty and cannot be set.").arg(path.toString()));
        return false;
    }
    for (const MediaItem& item : items)
        it->items.insert(item);
    return true;
}

QDebug operator<<(QDebug debug, const VirtualPathKeyOrderedPool& pool)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "VirtualPathKeyOrderedPool:\n"
                              << "Keys size = " << pool.keyMap().size() << "\n";
    for (auto it = pool.keyMap().cbegin(); it != pool.keyMap().cend(); ++it) {
        debug << "Key:" << it.key().path.toString() << "State:<" << stateName(it->state) << ">\n";
        debug << "]\n\tMIS: Size = " << it->items.size() << " [";
        for (const MediaItem& item : it->items.toList())
            debug << itemText(item);
        debug << "]\n\tMIS Trash: Size = " << it->trash.size() << " [";
        for (const MediaItem& item : it->trash.toList())
            debug << "VirtualFilePath: " << itemText(item) << " ";
        debug << "] \n";
    }
    return debug;
}
