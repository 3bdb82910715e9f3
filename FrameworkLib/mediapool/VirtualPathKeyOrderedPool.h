#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

#include "FrameworkLib/mediapool/KeyBoundOrderedPool.h"
#include "FrameworkLib/mediapool/OrderedMediaCollection.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

class QDebug;

// A keyword or collection key. Keywords and collections are names: two spellings that
// differ only in letter case are one key, which keeps the spelling registered first.
struct VirtualPathKey
{
    VirtualPath path;

    bool operator<(const VirtualPathKey& o) const
    {
        return path.toString().compare(o.path.toString(), Qt::CaseInsensitive) < 0;
    }
};

// The items of one key, each once (an item is identified by its shared data).
class ItemSet
{
public:
    bool insert(const MediaItem& item);
    bool remove(const MediaItem& item);
    bool contains(const MediaItem& item) const { return items_.contains(item.data()); }
    bool isEmpty() const { return items_.isEmpty(); }
    int size() const { return items_.size(); }
    MediaList toList() const;

private:
    QHash<const MediaItem::Data*, MediaItem> items_;
};

struct VirtualPathKeyEntry
{
    LoadState state = LoadState::NotLoaded;
    QSet<QString> folders; // of every item a load brought; those folders are loaded too
    ItemSet items;
    ItemSet trash;
};

struct VirtualPathKeyTraits
{
    static constexpr const char* className = "VirtualPathKeyOrderedPool";
    static QString text(const VirtualPathKey& key) { return key.path.toString(); }
    static VirtualPathKey parent(const VirtualPathKey& key) { return VirtualPathKey{key.path.parent()}; }
    static bool isEmptyKey(const VirtualPathKey& key) { return key.path.fragments().isEmpty(); }
    static int depth(const VirtualPathKey& key) { return key.path.fragments().size(); }
    static bool hasPrefix(const QString& text, const QString& prefix)
    {
        return text.startsWith(prefix, Qt::CaseInsensitive);
    }
};

// The pool's keywords and collections with their items, in the shape of the folder pool.
class VirtualPathKeyOrderedPool : public KeyBoundOrderedPool<VirtualPathKey, VirtualPathKeyEntry, VirtualPathKeyTraits>
{
public:
    using PathItems = QVector<QPair<VirtualPath, MediaList>>;

    const VirtualPathKeyEntry* find(const VirtualPath& path) const { return entry(VirtualPathKey{path}); }
    // The spelling under which the path is held; the path itself when it is no key.
    VirtualPath heldPath(const VirtualPath& path) const;
    // The state of the nearest ancestor key; NotLoaded when there is none.
    LoadState ancestorState(const VirtualPath& path) const;
    // The path's entry, made NotLoaded and empty when the path is no key yet.
    VirtualPathKeyEntry& entryFor(const VirtualPath& path);
    bool insertItem(const VirtualPath& path, const MediaItem& item);
    bool removeItem(const VirtualPath& path, const MediaItem& item);

    // A load's items for an unloaded key, which becomes Loaded; items taken off the path
    // since the key was made stay off. Missing ancestors are made NotLoaded.
    bool insert(const VirtualPath& path, const MediaList& items);
    // The key and everything below it DeepLoaded.
    bool markDeepLoaded(const VirtualPath& path);
    void addBranchFor(const VirtualPath& path, bool useRootState)
    {
        KeyBoundOrderedPool::addBranchFor(VirtualPathKey{path}, useRootState);
    }
    // Lookups; needsLoad tells whether the catalogue must still be asked: a key is answered
    // by its own state (DeepLoaded when recursive), a path that is no key by its nearest
    // ancestor being DeepLoaded. Recursive lookups take the keys below the path as well.
    bool itemsOf(MediaList& out, const VirtualPath& path, bool recursive) const;
    // The folders (exact texts ending in "/") that hold the path's items.
    QSet<QString> foldersOf(const VirtualPath& path, bool recursive, bool* needsLoad) const;
    // The path's items for a view that loads what is missing: one group keyed on the item path
    // property with UniPath(path, recursive).
    OrderedMediaCollection pathCollection(const VirtualPath& path, bool recursive, bool* needsLoad) const;

    // The state and folders of the nearest existing proper ancestor; NotLoaded and none.
    QPair<LoadState, QSet<QString>> findRoot(const VirtualPath& path) const;
    // Loaded (deep: DeepLoaded) as a key, or lying below a DeepLoaded key.
    bool isLoaded(const VirtualPath& path, bool deep) const;

    // The groups of a collect: one per key, the items in item order. Each answers whether
    // the path still needs loading. collect takes every key of the subtree; collectLoaded
    // and collectFolders only the keys that were loaded.
    bool collect(PathItems& out, const VirtualPath& path, bool recursive);
    bool collectLoaded(PathItems& out, const VirtualPath& path, bool recursive);
    bool collectFolders(QSet<QString>& out, const VirtualPath& path, bool recursive) const;
    // Appends one group for the key with the items in item order (folder, file name, then
    // an original before its virtual copies); an item met twice is recorded and skipped.
    void insertOrdered(const VirtualPath& path, const ItemSet& items, PathItems& out);

    PathItems takeItems(const VirtualPath& path, bool recursive);
    PathItems copyItems(const VirtualPath& path, bool recursive) const;
    bool set(const VirtualPath& path, const MediaList& items);

private:
    bool collectKeys(PathItems& out, const VirtualPath& path, bool recursive, bool loadedOnly);
};

QDebug operator<<(QDebug debug, const VirtualPathKeyOrderedPool& pool);
