#pragma once

#include <QHash>
#include <QUuid>

#include "FrameworkLib/mediapool/KeyBoundOrderedPool.h"
#include "FrameworkLib/mediapool/OrderedMediaCollection.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/util/FolderString.h"

// The folder one level up, with its trailing "/": /a/ for /a/b/, "/" for /a/, and the empty
// text for "/" and for a text with no level above it, which ends every upward walk.
QString parentFolder(const QString& folder);

// A file's trash slot: by exact file name, then content hash.
using FileTrash = QHash<QString, QHash<QUuid, MediaFile>>;
using ItemTrash = QHash<QString, QHash<QUuid, MediaList>>;

struct KeyState
{
    LoadState state = LoadState::NotLoaded;
    qint32 pendingChanged = 0;
    bool deleted = false;
};

// One folder key: its files and items (sorted by name, items by the loader's item order),
// and what was trashed from it.
struct FolderKeyEntry
{
    LoadState state = LoadState::NotLoaded;
    qint32 pendingChanged = 0;
    bool deleted = false;
    MediaFileList files;
    FileTrash fileTrash;
    MediaList items;
    ItemTrash itemTrash;

    bool isEmpty() const { return files.isEmpty() && items.isEmpty() && fileTrash.isEmpty() && itemTrash.isEmpty(); }
};

struct FolderKeyTraits
{
    static constexpr const char* className = "FolderKeyOrderedPool";
    static QString text(const FolderString& key) { return key.toString(); }
    static FolderString parent(const FolderString& key) { return FolderString(parentFolder(key.toString())); }
    static bool isEmptyKey(const FolderString& key) { return key.isEmpty(); }
    static int depth(const FolderString& key) { return key.toString().count(QLatin1Char('/')); }
    // Folders are paths of a case-sensitive file system.
    static bool hasPrefix(const QString& text, const QString& prefix)
    {
        return text.startsWith(prefix, Qt::CaseSensitive);
    }
};

// The in-memory catalogue by folder. Keys are ordered naturally with exact ties
// (ks_pathcmp): /Photos/ and /photos/ are two folders. No lock of its own: the pool's
// items lock guards every call.
class FolderKeyOrderedPool : public KeyBoundOrderedPool<FolderString, FolderKeyEntry, FolderKeyTraits>
{
public:
    // The loader's item order: by name, a master before its virtual copies.
    static bool itemLess(const MediaItem& a, const MediaItem& b);

    // Fills an empty NotLoaded key from a catalogue load (items in item order) and marks it
    // Loaded; loaded receives the key's live items.
    bool load(const FolderString& key, const MediaList& items, MediaList& loaded);
    // A new empty entry with that state (replacing any), then its missing ancestors.
    void addKey(const FolderString& key, LoadState state);
    KeyState rootState(const FolderString& key) const;

    // Lookups: the result is needsLoad, true when the catalogue must be asked.
    bool itemsOf(MediaList& out, const FolderString& key, bool recursive) const;
    bool filesOf(MediaFileList& out, const FolderString& key, bool recursive) const;
    bool folderKeysWithFiles(FolderStringList& out, const FolderString& key) const;
    bool itemsOfFile(MediaList& out, const FilePathString& path) const;
    bool findFile(MediaFile& out, const FilePathString& path) const;
    bool findItem(MediaItem& out, const VirtualFilePath& vfp) const;
    bool hasNoItems(const FolderString& key, const FolderStringList& excluded, bool recursive, bool* needsLoad) const;
    bool hasNoFiles(const FolderString& key, bool recursive, bool* needsLoad) const;
    bool isLoaded(const MediaItem& item, bool deepOnly) const;
    bool isTrashed(const FilePathString& path, const QUuid& hash) const;
    bool isFileTrashed(const FilePathString& path, const QUuid& hash) const;
    QList<FolderString> subtreeKeys(const FolderString& key, bool recursive) const;
    OrderedMediaCollection pathCollection(const FolderString& key, bool recursive, bool* needsLoad = nullptr) const;
    struct FilteredCollection
    {
        OrderedMediaCollection collection;
        bool needsLoad = true;
    };
    FilteredCollection filteredPathCollection(const FolderString& key, bool recursive) const;

private:
    // The needs-load answer for an absent key.
    bool absentNeedsLoad(const FolderString& key) const;
    OrderedMediaCollection collect(CollectionKeySetup setup, const FolderString& key, bool recursive,
                                   bool* needsLoad) const;
};

QDebug operator<<(QDebug d, const FolderKeyOrderedPool& pool);
