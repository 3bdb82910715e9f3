#include "FrameworkLib/mediapool/FolderKeyOrderedPool.h"

#include <algorithm>
#include <iterator>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QSet>

#include "FrameworkLib/mediapool/PropertyFilters.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "FrameworkLib/util/StringUtils.h"

Q_LOGGING_CATEGORY(lcPoolDump, "strovan.pool.dump", QtInfoMsg)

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

// ---- changes --------------------------------------------------------------------------------

namespace {

QString itemPathText(const MediaItem& item)
{
    QString text = item.filePath().filePath();
    if (item.virtualFileId().components().size() > 1)
        text += item.virtualFileId().toString();
    return text;
}

// An exact-prefix test of a key against the excluded folders; an empty one excludes only an
// empty key.
bool underAny(const QString& text, const FolderStringList& excluded)
{
    for (const FolderString& x : excluded) {
        if (x.isEmpty() ? text.isEmpty() : text.startsWith(x.toString(), Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace

void FolderKeyOrderedPool::promote(FolderKeyEntry& e)
{
    if (e.state == LoadState::NotLoaded)
        e.state = LoadState::DeepLoaded;
}

bool FolderKeyOrderedPool::isExcluded(const FolderString& key, const FolderStringList& excluded)
{
    return underAny(key.toString(), excluded);
}

bool FolderKeyOrderedPool::__add(MediaList& items, const MediaItem& item)
{
    const auto p = std::lower_bound(items.begin(), items.end(), item, &FolderKeyOrderedPool::itemLess);
    if (p != items.end() && !itemLess(item, *p)) {
        fail(QStringLiteral("FolderKeyOrderedPool::__add: Error - item already exists: %1 id: %2.")
                 .arg(item.filePath().filePath(), itemPathText(item)));
        return false;
    }
    items.insert(p, item);
    return true;
}

bool FolderKeyOrderedPool::add(const FolderString& key, const MediaList& list)
{
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::add: Key %1 was not loaded.").arg(key.toString()));
        return false;
    }
    if (it->items.isEmpty()) {
        // Lookups search the items by name: they are kept in item order whatever order the
        // files were reported in.
        it->items = list;
        std::stable_sort(it->items.begin(), it->items.end(), &FolderKeyOrderedPool::itemLess);
    } else {
        if (list.isEmpty())
            return false;
        for (const MediaItem& item : list)
            if (!__add(it->items, item))
                return false;
    }
    it->pendingChanged -= list.size();
    return true;
}

bool FolderKeyOrderedPool::add(const MediaItem& item)
{
    const FolderString key = item.mediaFile().folder();
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::add: Key %1 was not loaded.").arg(key.toString()));
        return false;
    }
    return __add(it->items, item);
}

bool FolderKeyOrderedPool::__insert(MediaList& items, const MediaList& group)
{
    if (group.isEmpty())
        return false;
    const QString name = nameOf(group.first());
    const auto p = std::lower_bound(items.begin(), items.end(), name, [](const MediaItem& it, const QString& n) {
        return ks_pathcmp(nameOf(it), n) < 0;
    });
    if (p != items.end() && ks_pathcmp(nameOf(*p), name) == 0) {
        fail(QStringLiteral("FolderKeyOrderedPool::__insert: Error - item already exists: %1.")
                 .arg(group.first().filePath().filePath()));
        return false;
    }
    const int at = int(p - items.begin());
    MediaList merged;
    merged.reserve(items.size() + group.size());
    merged << items.mid(0, at) << group << items.mid(at);
    items.swap(merged);
    return true;
}

bool FolderKeyOrderedPool::insert(const MediaList& group)
{
    if (group.isEmpty())
        return false;
    const FolderString key = group.first().mediaFile().folder();
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::insert: Key %1 was not loaded.").arg(key.toString()));
        return false;
    }
    if (!__insert(it->items, group))
        return false;
    it->pendingChanged -= 1;
    return true;
}

bool FolderKeyOrderedPool::change(const MediaList& list, int count)
{
    if (list.isEmpty())
        return false;
    const FolderString key = list.first().mediaFile().folder();
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::change: Key %1 was not loaded.").arg(key.toString()));
        return false;
    }
    it->pendingChanged -= count;
    return true;
}

MediaList FolderKeyOrderedPool::trashItems(FolderKeyEntry& e, const MediaList& group)
{
    const MediaFile& file = group.first().mediaFile();
    if (file.hash().isNull())
        return MediaList();
    MediaList& slot = e.itemTrash[file.fileName().toString()][file.hash()];
    MediaList displaced = slot;
    slot = group;
    return displaced;
}

MediaList FolderKeyOrderedPool::trash(const FilePathString& path, MediaList& removed)
{
    removed.clear();
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::trash: Key %1 not found.").arg(path.filePath()));
        return MediaList();
    }
    const auto run = runOf(it->items, path.fileName);
    const int first = int(run.first - it->items.cbegin());
    const int count = int(run.second - run.first);
    if (count == 0) {
        fail(QStringLiteral("FolderKeyOrderedPool::trash: Failed to remove %1.").arg(path.filePath()));
        return MediaList();
    }
    removed = it->items.mid(first, count);
    it->items.erase(it->items.begin() + first, it->items.begin() + first + count);
    it->pendingChanged -= 2;
    return trashItems(*it, removed);
}

FolderKeyOrderedPool::FolderItems FolderKeyOrderedPool::trashSubtree(const FolderString& key, bool recursive,
                                                                     const FolderStringList& excluded,
                                                                     FolderItems& removed)
{
    FolderItems displacedAll;
    if (!entry(key))
        return displacedAll;
    auto visit = [&](Iterator it) {
        if (isExcluded(it.key(), excluded))
            return;
        MediaList taken;
        taken.swap(it->items);
        removed.append(qMakePair(it.key(), taken));
        it->pendingChanged -= taken.size();
        MediaList displaced;
        for (int i = 0; i < taken.size();) {
            int j = i + 1;
            while (j < taken.size() && ks_pathcmp(nameOf(taken.at(j)), nameOf(taken.at(i))) == 0)
                ++j;
            displaced += trashItems(*it, taken.mid(i, j - i));
            i = j;
        }
        if (!displaced.isEmpty())
            displacedAll.append(qMakePair(it.key(), displaced));
    };
    visit(keys_.find(key));
    if (recursive)
        forSubtree(key, true, visit);
    return displacedAll;
}

bool FolderKeyOrderedPool::set(const FolderString& key, MediaList& items, ItemTrash& trash)
{
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::set:Folder %1 not found.").arg(key.toString()));
        return false;
    }
    if (items.isEmpty() && trash.isEmpty())
        return true;
    if (!it->items.isEmpty() || !it->itemTrash.isEmpty()) {
        fail(QStringLiteral("FolderKeyOrderedPool::set:Folder %1 is not empty and cannot be set.").arg(key.toString()));
        return false;
    }
    it->items.swap(items);
    it->itemTrash.swap(trash);
    return true;
}

bool FolderKeyOrderedPool::takeContent(const FolderString& key, MediaList& items, ItemTrash& trash)
{
    items.clear();
    trash.clear();
    const auto it = keys_.find(key);
    if (it == keys_.end())
        return false;
    items.swap(it->items);
    trash.swap(it->itemTrash);
    return true;
}

QVector<FolderKeyOrderedPool::TakenItems> FolderKeyOrderedPool::takeSubtreeItems(const FolderString& key,
                                                                                 bool recursive)
{
    QVector<TakenItems> taken;
    if (!entry(key))
        return taken;
    auto visit = [&taken](Iterator it) {
        TakenItems t{it.key(), {}, {}};
        t.items.swap(it->items);
        t.trash.swap(it->itemTrash);
        if (!t.items.isEmpty() || !t.trash.isEmpty())
            taken.append(t);
    };
    visit(keys_.find(key));
    if (recursive)
        forSubtree(key, true, visit);
    return taken;
}

MediaItem FolderKeyOrderedPool::takeItem(const MediaItem& item)
{
    const MediaItem none(std::make_shared<MediaItem::Data>(MediaItem::NullItemType));
    const auto it = keys_.find(item.mediaFile().folder());
    if (it == keys_.end())
        return none;
    const auto p = std::lower_bound(it->items.begin(), it->items.end(), item, &FolderKeyOrderedPool::itemLess);
    if (p == it->items.end() || itemLess(item, *p))
        return none;
    const MediaItem found = *p;
    it->items.erase(p);
    return found;
}

MediaList FolderKeyOrderedPool::takeFromItemTrash(ItemTrash& trash, const QString& name, const QUuid& hash)
{
    const auto n = trash.find(name);
    if (n == trash.end() || !n->contains(hash))
        return MediaList();
    const MediaList list = n->take(hash);
    if (n->isEmpty())
        trash.erase(n);
    return list;
}

MediaList FolderKeyOrderedPool::takeItemsOfFile(const FilePathString& path)
{
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end())
        return MediaList();
    const auto run = runOf(it->items, path.fileName);
    const int first = int(run.first - it->items.cbegin());
    const int count = int(run.second - run.first);
    const MediaList taken = it->items.mid(first, count);
    it->items.erase(it->items.begin() + first, it->items.begin() + first + count);
    return taken;
}

MediaList FolderKeyOrderedPool::trashedItems(const FilePathString& path, const QUuid& hash) const
{
    const FolderKeyEntry* e = entry(FolderString(path.folder));
    if (!e)
        return MediaList();
    const auto n = e->itemTrash.constFind(path.fileName);
    return n == e->itemTrash.constEnd() ? MediaList() : n->value(hash);
}

MediaList FolderKeyOrderedPool::takeTrashedItems(const FilePathString& path, const QUuid& hash)
{
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end())
        return MediaList();
    return takeFromItemTrash(it->itemTrash, path.fileName, hash);
}

bool FolderKeyOrderedPool::putTrashedItems(const FilePathString& path, const QUuid& hash, const MediaList& items)
{
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end() || items.isEmpty()) {
        fail(QStringLiteral("FolderKeyOrderedPool::putTrashedItems: Key %1 not found.").arg(path.filePath()));
        return false;
    }
    MediaList& slot = it->itemTrash[path.fileName][hash];
    if (!slot.isEmpty()) {
        fail(QStringLiteral("FolderKeyOrderedPool::putTrashedItems: %1 is trashed already.").arg(path.filePath()));
        return false;
    }
    slot = items;
    return true;
}

bool FolderKeyOrderedPool::__insert(MediaFileList& files, const MediaFile& file)
{
    const QString name = file.fileName().toString();
    const auto p = std::lower_bound(files.begin(), files.end(), name, [](const MediaFile& f, const QString& n) {
        return ks_pathcmp(f.fileName().toString(), n) < 0;
    });
    if (p != files.end() && ks_pathcmp(p->fileName().toString(), name) == 0) {
        fail(QStringLiteral("FolderKeyOrderedPool::__insert: Error - item already exists: %1.")
                 .arg(file.filePath().filePath()));
        return false;
    }
    files.insert(p, file);
    return true;
}

bool FolderKeyOrderedPool::add(const FolderString& key, const MediaFileList& list)
{
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::add: Key %1 was not loaded.").arg(key.toString()));
        return false;
    }
    auto byName = [](const MediaFile& a, const MediaFile& b) {
        return ks_pathcmp(a.fileName().toString(), b.fileName().toString()) < 0;
    };
    if (it->files.isEmpty()) {
        // Lookups search the files by name: they are kept sorted whatever order they came in.
        it->files = list;
        std::stable_sort(it->files.begin(), it->files.end(), byName);
    } else {
        if (list.isEmpty())
            return false;
        // The files before the first name already present (in the folder or earlier in the
        // list) go in, sorted and merged in one pass: one sorted insert per file would be
        // quadratic in a large folder.
        QSet<QString> seen;
        int good = 0;
        for (; good < list.size(); ++good) {
            const QString name = list.at(good).fileName().toString();
            if (seen.contains(name) || fileNamed(it->files, name) != it->files.cend())
                break;
            seen.insert(name);
        }
        MediaFileList batch = list.mid(0, good);
        std::sort(batch.begin(), batch.end(), byName);
        MediaFileList merged;
        merged.reserve(it->files.size() + batch.size());
        std::merge(it->files.cbegin(), it->files.cend(), batch.cbegin(), batch.cend(), std::back_inserter(merged),
                   byName);
        it->files.swap(merged);
        if (good < list.size()) {
            fail(QStringLiteral("FolderKeyOrderedPool::__insert: Error - item already exists: %1.")
                     .arg(list.at(good).filePath().filePath()));
            return false;
        }
    }
    it->pendingChanged += list.size();
    promote(*it);
    return true;
}

bool FolderKeyOrderedPool::insert(const MediaFile& file)
{
    if (file.fileName().isEmpty())
        return false;
    const FolderString key = file.folder();
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::insert: Key %1 was not loaded.").arg(key.toString()));
        return false;
    }
    if (!__insert(it->files, file))
        return false;
    it->pendingChanged += 1;
    promote(*it);
    return true;
}

bool FolderKeyOrderedPool::replace(const MediaFile& file, MediaFile& old)
{
    old = MediaFile();
    if (file.fileName().isEmpty())
        return false;
    const auto it = keys_.find(file.folder());
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::replace: Key %1 was not loaded.").arg(file.folder().toString()));
        return false;
    }
    // Found first and exchanged in place, so a failure never loses the folder's file.
    const auto p = fileNamed(it->files, file.fileName().toString());
    if (p == it->files.cend()) {
        fail(QStringLiteral("FolderKeyOrderedPool::replace: Failed to find %1.").arg(file.filePath().filePath()));
        return false;
    }
    const int at = int(p - it->files.cbegin());
    old = it->files.at(at);
    it->files[at] = file;
    it->pendingChanged += 1;
    promote(*it);
    return true;
}

MediaFile FolderKeyOrderedPool::trashFile(FolderKeyEntry& e, const MediaFile& file)
{
    if (file.fileName().isEmpty() || file.hash().isNull())
        return MediaFile();
    auto& names = e.fileTrash[file.fileName().toString()];
    const MediaFile displaced = names.value(file.hash(), MediaFile());
    names.insert(file.hash(), file);
    return displaced;
}

MediaFile FolderKeyOrderedPool::trash(const FilePathString& path, MediaFile& removed)
{
    removed = MediaFile();
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::trash: Key %1 not found.").arg(path.filePath()));
        return MediaFile();
    }
    const auto p = fileNamed(it->files, path.fileName);
    if (p == it->files.cend()) {
        fail(QStringLiteral("FolderKeyOrderedPool::trash: Failed to remove %1.").arg(path.filePath()));
        return MediaFile();
    }
    removed = *p;
    it->files.removeAt(int(p - it->files.cbegin()));
    it->pendingChanged += 2;
    promote(*it);
    return trashFile(*it, removed);
}

FolderKeyOrderedPool::FolderFiles FolderKeyOrderedPool::trashSubtree(const FolderString& key, bool recursive,
                                                                     const FolderStringList& excluded,
                                                                     FolderFiles& removed)
{
    FolderFiles displacedAll;
    if (!entry(key))
        return displacedAll;
    auto visit = [&](Iterator it) {
        if (isExcluded(it.key(), excluded))
            return;
        MediaFileList taken;
        taken.swap(it->files);
        removed.append(qMakePair(it.key(), taken));
        it->pendingChanged += taken.size();
        promote(*it);
        MediaFileList displaced;
        for (const MediaFile& f : taken) {
            const MediaFile d = trashFile(*it, f);
            if (!d.fileName().isEmpty())
                displaced.append(d);
        }
        if (!displaced.isEmpty())
            displacedAll.append(qMakePair(it.key(), displaced));
    };
    visit(keys_.find(key));
    if (recursive)
        forSubtree(key, true, visit);
    return displacedAll;
}

bool FolderKeyOrderedPool::set(const FolderString& key, MediaFileList& files, FileTrash& trash)
{
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        fail(QStringLiteral("FolderKeyOrderedPool::set:Folder %1 not found.").arg(key.toString()));
        return false;
    }
    if (!files.isEmpty() || !trash.isEmpty()) {
        if (!it->files.isEmpty() || !it->fileTrash.isEmpty()) {
            fail(QStringLiteral("FolderKeyOrderedPool::set:Folder %1 is not empty and cannot be set.")
                     .arg(key.toString()));
            return false;
        }
        it->files.swap(files);
        it->fileTrash.swap(trash);
    }
    promote(*it);
    return true;
}

MediaFile FolderKeyOrderedPool::takeFile(const FilePathString& path)
{
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end())
        return MediaFile();
    const auto p = fileNamed(it->files, path.fileName);
    if (p == it->files.cend())
        return MediaFile();
    const MediaFile file = *p;
    it->files.removeAt(int(p - it->files.cbegin()));
    return file;
}

MediaFile FolderKeyOrderedPool::takeTrashedFile(const FilePathString& path, const QUuid& hash)
{
    const auto it = keys_.find(FolderString(path.folder));
    if (it == keys_.end())
        return MediaFile();
    const auto n = it->fileTrash.find(path.fileName);
    if (n == it->fileTrash.end() || !n->contains(hash))
        return MediaFile();
    const MediaFile file = n->take(hash);
    if (n->isEmpty())
        it->fileTrash.erase(n);
    return file;
}

QVector<FolderKeyOrderedPool::TakenFiles> FolderKeyOrderedPool::takeSubtreeFiles(const FolderString& key,
                                                                                 bool recursive)
{
    QVector<TakenFiles> taken;
    if (!entry(key))
        return taken;
    auto visit = [&taken](Iterator it) {
        TakenFiles t{it.key(), {}, {}};
        t.files.swap(it->files);
        t.trash.swap(it->fileTrash);
        if (!t.files.isEmpty() || !t.trash.isEmpty())
            taken.append(t);
    };
    visit(keys_.find(key));
    if (recursive)
        forSubtree(key, true, visit);
    return taken;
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

bool FolderKeyOrderedPool::takeErrorAndDump()
{
    QString text;
    if (!takeError(&text))
        return false;
    // Built only when someone will read it: a dump of a large pool is megabytes.
    if (lcPoolDump().isDebugEnabled())
        qCDebug(lcPoolDump).noquote() << text << "\n" << *this;
    return true;
}

FolderKeyOrderedPool::DiskCheckInput FolderKeyOrderedPool::diskCheckInput(const FolderString& key) const
{
    DiskCheckInput input;
    input.key = key;
    input.filesNeedLoad = filesOf(input.files, key, true);
    MediaList items;
    input.itemsNeedLoad = itemsOf(items, key, true);
    for (const MediaItem& item : items)
        input.itemPaths << item.filePath().filePath();
    return input;
}

QStringList FolderKeyOrderedPool::checkVsFS(const DiskCheckInput& input)
{
    QStringList lines;
    if (input.filesNeedLoad || input.itemsNeedLoad) {
        lines << QStringLiteral("needs load: files %1, items %2")
                     .arg(input.filesNeedLoad ? QLatin1String("true") : QLatin1String("false"),
                          input.itemsNeedLoad ? QLatin1String("true") : QLatin1String("false"));
    } else if (input.files.size() != input.itemPaths.size()) {
        lines << QStringLiteral("%1 files, %2 items").arg(input.files.size()).arg(input.itemPaths.size());
    } else {
        static const QSet<QString> extensions = supportedExtensionSet();
        QMap<QString, bool> onDisk; // full paths, sorted
        QDirIterator it(input.key.toString(), QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories); // links are neither listed nor followed
        while (it.hasNext()) {
            const QString path = it.next();
            if (extensions.contains(it.fileInfo().suffix().toLower()))
                onDisk.insert(path, true);
        }
        if (onDisk.size() != input.files.size())
            lines << QStringLiteral("%1 files, %2 on disk").arg(input.files.size()).arg(onDisk.size());
        QStringList missing;
        for (int i = 0; i < input.files.size(); ++i) {
            const QString path = input.files.at(i).filePath().filePath();
            if (path != input.itemPaths.at(i))
                lines << path + QLatin1Char(' ') + input.itemPaths.at(i);
            if (!onDisk.remove(path))
                missing << path;
        }
        lines += missing;
        lines += onDisk.keys();
    }
    for (const QString& line : lines)
        qCDebug(lcPoolDump).noquote() << line;
    return lines;
}
