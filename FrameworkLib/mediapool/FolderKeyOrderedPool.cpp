#include "FrameworkLib/mediapool/FolderKeyOrderedPool.h"

#include <algorithm>

#include <QDebug>
#include <QSet>

#include "FrameworkLib/mediapool/PropertyFilters.h"
#include "FrameworkLib/util/StringUtils.h"

QString parentFolder(const QString& folder)
{
    QString t = folder;
    while (t.endsWith(QLatin1Char('/')))
        t.chop(1);
    const int slash = t.lastIndexOf(QLatin1Char('/'));
    // "/" and a name without a level above it have no parent: the walk up ends there.
    return slash < 0 ? QString() : t.left(slash + 1);
}

namespace {

QString nameOf(const MediaItem& item)
{
    return item.mediaFile().fileName().toString();
}

// The adjacent run of the items of one file name in a list in item order.
std::pair<MediaList::const_iterator, MediaList::const_iterator> runOf(const MediaList& items, const QString& name)
{
    const auto first = std::lower_bound(items.cbegin(), items.cend(), name, [](const MediaItem& it, const QString& n) {
        return ks_pathcmp(nameOf(it), n) < 0;
    });
    auto last = first;
    while (last != items.cend() && ks_pathcmp(nameOf(*last), name) == 0)
        ++last;
    return {first, last};
}

MediaFileList::const_iterator fileNamed(const MediaFileList& files, const QString& name)
{
    const auto it = std::lower_bound(files.cbegin(), files.cend(), name, [](const MediaFile& f, const QString& n) {
        return ks_pathcmp(f.fileName().toString(), n) < 0;
    });
    return it != files.cend() && ks_pathcmp(it->fileName().toString(), name) == 0 ? it : files.cend();
}

} // namespace

bool FolderKeyOrderedPool::itemLess(const MediaItem& a, const MediaItem& b)
{
    return VirtualFileName::compare(a.virtualFileName(), b.virtualFileName()) < 0;
}

bool FolderKeyOrderedPool::load(const FolderString& key, const MediaList& items, MediaList& loaded)
{
    loaded.clear();
    FolderKeyEntry& e = keys_[key];
    if (e.state != LoadState::NotLoaded || !e.isEmpty()) {
        fail(QStringLiteral("FolderKeyOrderedPool::load: Key %1 already loaded.").arg(key.toString()));
        return false;
    }
    // The loader gives its items in item order; the searches rely on it.
    Q_ASSERT(std::is_sorted(items.cbegin(), items.cend(), &FolderKeyOrderedPool::itemLess));
    QSet<QString> listed;
    for (const MediaItem& item : items) {
        const MediaFile& file = item.mediaFile();
        const QString name = file.fileName().toString();
        if (item.isDeleted()) {
            e.fileTrash[name][file.hash()] = file;
            e.itemTrash[name][file.hash()].append(item);
            continue;
        }
        if (!listed.contains(name)) {
            listed.insert(name);
            e.files.append(file);
        }
        e.items.append(item);
    }
    e.state = LoadState::Loaded;
    loaded = e.items;
    addBranchFor(key, false);
    return true;
}

void FolderKeyOrderedPool::addKey(const FolderString& key, LoadState state)
{
    FolderKeyEntry fresh;
    fresh.state = state;
    keys_.insert(key, fresh);
    addBranchFor(key, true);
}

KeyState FolderKeyOrderedPool::rootState(const FolderString& key) const
{
    KeyState s;
    if (const FolderKeyEntry* e = rootEntry(key)) {
        s.state = e->state;
        s.pendingChanged = e->pendingChanged;
        s.deleted = e->deleted;
    }
    return s;
}

bool FolderKeyOrderedPool::absentNeedsLoad(const FolderString& key) const
{
    return rootState(key).state != LoadState::DeepLoaded;
}

bool FolderKeyOrderedPool::itemsOf(MediaList& out, const FolderString& key, bool recursive) const
{
    out.clear();
    if (keys_.isEmpty())
        return true;
    const FolderKeyEntry* e = entry(key);
    if (!e)
        return absentNeedsLoad(key);
    if (!recursive) {
        out = e->items;
        return e->state == LoadState::NotLoaded;
    }
    forSubtree(key, false, [&out](ConstIterator it) { out += it->items; });
    return e->state != LoadState::DeepLoaded;
}

bool FolderKeyOrderedPool::filesOf(MediaFileList& out, const FolderString& key, bool recursive) const
{
    out.clear();
    if (keys_.isEmpty())
        return true;
    const FolderKeyEntry* e = entry(key);
    if (!e)
        return absentNeedsLoad(key);
    if (!recursive) {
        out = e->files;
        return e->state == LoadState::NotLoaded;
    }
    forSubtree(key, false, [&out](ConstIterator it) { out += it->files; });
    return e->state != LoadState::DeepLoaded;
}

bool FolderKeyOrderedPool::folderKeysWithFiles(FolderStringList& out, const FolderString& key) const
{
    out.clear();
    if (keys_.isEmpty())
        return true;
    if (!entry(key))
        return absentNeedsLoad(key);
    forSubtree(key, false, [&out](ConstIterator it) {
        if (!it->files.isEmpty())
            out.append(it.key());
    });
    return false;
}

bool FolderKeyOrderedPool::itemsOfFile(MediaList& out, const FilePathString& path) const
{
    if (keys_.isEmpty())
        return true;
    const FolderString key(path.folder);
    const FolderKeyEntry* e = entry(key);
    if (!e)
        return absentNeedsLoad(key);
    if (e->state == LoadState::NotLoaded)
        return true;
    const auto run = runOf(e->items, path.fileName);
    out = MediaList(run.first, run.second);
    return false;
}

bool FolderKeyOrderedPool::findFile(MediaFile& out, const FilePathString& path) const
{
    if (keys_.isEmpty())
        return true;
    const FolderString key(path.folder);
    const FolderKeyEntry* e = entry(key);
    if (!e)
        return absentNeedsLoad(key);
    if (e->state == LoadState::NotLoaded)
        return true;
    const auto it = fileNamed(e->files, path.fileName);
    out = it == e->files.cend() ? MediaFile() : *it;
    return false;
}

bool FolderKeyOrderedPool::findItem(MediaItem& out, const VirtualFilePath& vfp) const
{
    if (keys_.isEmpty())
        return true;
    const FolderString key(vfp.filePath.folder);
    const FolderKeyEntry* e = entry(key);
    if (!e)
        return absentNeedsLoad(key);
    if (e->state == LoadState::NotLoaded)
        return true;
    const VirtualFileName probe = vfp;
    const auto it = std::lower_bound(e->items.cbegin(), e->items.cend(), probe,
                                     [](const MediaItem& item, const VirtualFileName& p) {
                                         return VirtualFileName::compare(item.virtualFileName(), p) < 0;
                                     });
    if (it != e->items.cend() && VirtualFileName::compare(it->virtualFileName(), probe) == 0)
        out = *it;
    else
        out = MediaItem(std::make_shared<MediaItem::Data>(MediaItem::NullItemType));
    return false;
}

bool FolderKeyOrderedPool::hasNoItems(const FolderString& key, const FolderStringList& excluded, bool recursive,
                                      bool* needsLoad) const
{
    if (keys_.isEmpty())
        return true;
    bool dummy = false;
    bool& nl = needsLoad ? *needsLoad : dummy;
    nl = true;
    const FolderKeyEntry* e = entry(key);
    if (!e) {
        nl = absentNeedsLoad(key);
        return true;
    }
    if (!recursive) {
        nl = e->state == LoadState::NotLoaded;
        return e->items.isEmpty();
    }
    nl = e->state != LoadState::DeepLoaded;
    bool empty = true;
    forSubtree(key, false, [&](ConstIterator it) {
        if (!empty || it->items.isEmpty())
            return;
        const QString text = it.key().toString();
        for (const FolderString& x : excluded) {
            const bool skip = x.isEmpty() ? text.isEmpty() : text.startsWith(x.toString(), Qt::CaseSensitive);
            if (skip)
                return;
        }
        empty = false;
    });
    return empty;
}

bool FolderKeyOrderedPool::hasNoFiles(const FolderString& key, bool recursive, bool* needsLoad) const
{
    if (keys_.isEmpty())
        return true;
    bool dummy = false;
    bool& nl = needsLoad ? *needsLoad : dummy;
    nl = true;
    const FolderKeyEntry* e = entry(key);
    if (!e) {
        nl = absentNeedsLoad(key);
        return true;
    }
    if (!recursive) {
        nl = e->state == LoadState::NotLoaded;
        return e->files.isEmpty();
    }
    nl = e->state != LoadState::DeepLoaded;
    bool empty = true;
    forSubtree(key, false, [&empty](ConstIterator it) { empty = empty && it->files.isEmpty(); });
    return empty;
}

bool FolderKeyOrderedPool::isLoaded(const MediaItem& item, bool deepOnly) const
{
    const FolderKeyEntry* e = entry(item.mediaFile().folder());
    return e && (e->state == LoadState::DeepLoaded || (!deepOnly && e->state == LoadState::Loaded));
}

bool FolderKeyOrderedPool::isTrashed(const FilePathString& path, const QUuid& hash) const
{
    const FolderKeyEntry* e = entry(FolderString(path.folder));
    return e && e->itemTrash.value(path.fileName).contains(hash);
}

bool FolderKeyOrderedPool::isFileTrashed(const FilePathString& path, const QUuid& hash) const
{
    const FolderKeyEntry* e = entry(FolderString(path.folder));
    return e && e->fileTrash.value(path.fileName).contains(hash);
}

QList<FolderString> FolderKeyOrderedPool::subtreeKeys(const FolderString& key, bool recursive) const
{
    QList<FolderString> result;
    if (!entry(key))
        return result;
    result.append(key);
    if (recursive)
        forSubtree(key, true, [&result](ConstIterator it) { result.append(it.key()); });
    return result;
}

OrderedMediaCollection FolderKeyOrderedPool::collect(CollectionKeySetup setup, const FolderString& key, bool recursive,
                                                     bool* needsLoad) const
{
    setup.keyProperty = MediaItemPropertyID::MPR_Path;
    setup.keyValue = QVariant();
    setup.order = 0;
    OrderedMediaCollection collection(setup);
    bool dummy = false;
    bool& nl = needsLoad ? *needsLoad : dummy;
    nl = true;
    if (keys_.isEmpty())
        return collection;
    const FolderKeyEntry* e = entry(key);
    if (!e) {
        nl = absentNeedsLoad(key);
        return collection;
    }
    if (!recursive) {
        collection.addGroup(QVariant::fromValue(key), e->items);
        nl = e->state == LoadState::NotLoaded;
        return collection;
    }
    forSubtree(key, false,
               [&collection](ConstIterator it) { collection.addGroup(QVariant::fromValue(it.key()), it->items); });
    nl = e->state != LoadState::DeepLoaded;
    return collection;
}

OrderedMediaCollection FolderKeyOrderedPool::pathCollection(const FolderString& key, bool recursive,
                                                            bool* needsLoad) const
{
    return collect(CollectionKeySetup(), key, recursive, needsLoad);
}

FolderKeyOrderedPool::FilteredCollection FolderKeyOrderedPool::filteredPathCollection(const FolderString& key,
                                                                                      bool recursive) const
{
    CollectionKeySetup setup;
    setup.filters.insert(MediaItemPropertyID::MPR_Path, std::make_shared<PathPropertyFilter>(key, recursive));
    setup.filtersChanged = true;
    FilteredCollection result;
    result.collection = collect(setup, key, recursive, &result.needsLoad);
    return result;
}

namespace {

const char* stateName(LoadState s)
{
    switch (s) {
    case LoadState::NotLoaded: return "Not Loaded";
    case LoadState::Loaded: return "Loaded";
    default: return "Deep loaded";
    }
}

} // namespace

QDebug operator<<(QDebug d, const FolderKeyOrderedPool& pool)
{
    d << "FolderKeyOrderedPool:\n";
    d << "Keys size = " << pool.keyMap().size() << "\n";
    for (auto it = pool.keyMap().cbegin(); it != pool.keyMap().cend(); ++it) {
        const FolderKeyEntry& e = it.value();
        d << "Key:" << it.key().toString() << "State:"
          << " State: " << QString::fromLatin1(stateName(e.state)) << " Pending Changed: " << e.pendingChanged
          << " Deleted: " << QString::fromLatin1(e.deleted ? "Yes" : "No") << "\n";
        d << "\n\tMFS: Size = " << e.files.size() << " [";
        for (const MediaFile& f : e.files)
            d << f.filePath().filePath();
        d << "]\n\tMIS: Size = " << e.items.size() << " [";
        for (const MediaItem& item : e.items)
            d << "(" << item.filePath().filePath() << "vfn:"
              << "(" << item.virtualFileName().fileName.toString() << "id:" << item.virtualFileId() << ")"
              << ")";
        d << "]"
          << "\n\tMFS Trash: Size = " << e.fileTrash.size() << " [";
        for (auto n = e.fileTrash.cbegin(); n != e.fileTrash.cend(); ++n) {
            d << "Filename: " << n.key() << " ";
            for (auto h = n->cbegin(); h != n->cend(); ++h)
                d << "( " << h.key() << " , " << h->fileName().toString() << " )";
        }
        d << "]\n\tMIS Trash: Size = " << e.itemTrash.size() << " [";
        for (auto n = e.itemTrash.cbegin(); n != e.itemTrash.cend(); ++n) {
            d << "Filename: " << n.key() << " ";
            for (auto h = n->cbegin(); h != n->cend(); ++h) {
                QStringList names;
                for (const MediaItem& item : *h)
                    names << nameOf(item);
                d << "( " << h.key() << " , " << names.join(QLatin1Char(',')) << " )";
            }
        }
        d << "] \n";
    }
    return d;
}
