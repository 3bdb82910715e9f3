#include "FrameworkLib/mediapool/VirtualPathKeyOrderedPool.h"

#include "FrameworkLib/virtualpaths/UniPath.h"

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
    for (const MediaItem& item : items)
        e.items.insert(item);
    e.state = LoadState::Loaded;
    return true;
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
