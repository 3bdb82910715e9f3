#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QUuid>

#include "FrameworkLib/mediapool/KeyBoundOrderedPool.h"
#include "FrameworkLib/mediapool/OrderedMediaCollection.h"
#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/util/FolderString.h"

// The pool dumps, off by default (QT_LOGGING_RULES="strovan.pool.dump.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPoolDump)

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

    // Item level: the catalogue callbacks and the virtual-copy operations.
    bool add(const FolderString& key, const MediaList& list);
    bool add(const MediaItem& item);
    bool __add(MediaList& items, const MediaItem& item);
    bool insert(const MediaList& group);
    bool __insert(MediaList& items, const MediaList& group);
    bool change(const MediaList& list, int count);
    // Moves the file's items into the trash; returns the items the trash slot held before.
    MediaList trash(const FilePathString& path, MediaList& removed);
    using FolderItems = QVector<QPair<FolderString, MediaList>>;
    FolderItems trashSubtree(const FolderString& key, bool recursive, const FolderStringList& excluded,
                             FolderItems& removed);
    bool set(const FolderString& key, MediaList& items, ItemTrash& trash);
    bool takeContent(const FolderString& key, MediaList& items, ItemTrash& trash);
    struct TakenItems
    {
        FolderString key;
        MediaList items;
        ItemTrash trash;
    };
    QVector<TakenItems> takeSubtreeItems(const FolderString& key, bool recursive);
    MediaItem takeItem(const MediaItem& item);
    static MediaList takeFromItemTrash(ItemTrash& trash, const QString& name, const QUuid& hash);
    // The items of a file name (a master and its copies), taken out of their key's items;
    // none when the key or the name is absent.
    MediaList takeItemsOfFile(const FilePathString& path);
    // A key's item trash slot for a file name and content hash: read, taken out, or filled
    // again (an occupied slot is left as it is and fails).
    MediaList trashedItems(const FilePathString& path, const QUuid& hash) const;
    MediaList takeTrashedItems(const FilePathString& path, const QUuid& hash);
    bool putTrashedItems(const FilePathString& path, const QUuid& hash, const MediaList& items);

    // File level: the pool's mutation operations.
    bool add(const FolderString& key, const MediaFileList& list);
    bool insert(const MediaFile& file);
    bool __insert(MediaFileList& files, const MediaFile& file);
    bool replace(const MediaFile& file, MediaFile& old);
    MediaFile trash(const FilePathString& path, MediaFile& removed);
    using FolderFiles = QVector<QPair<FolderString, MediaFileList>>;
    FolderFiles trashSubtree(const FolderString& key, bool recursive, const FolderStringList& excluded,
                             FolderFiles& removed);
    bool set(const FolderString& key, MediaFileList& files, FileTrash& trash);
    MediaFile takeFile(const FilePathString& path);
    MediaFile takeTrashedFile(const FilePathString& path, const QUuid& hash);
    struct TakenFiles
    {
        FolderString key;
        MediaFileList files;
        FileTrash trash;
    };
    QVector<TakenFiles> takeSubtreeFiles(const FolderString& key, bool recursive);

    // Takes and clears the error record; when something failed and the dump category is on,
    // writes one dump of the pool to it. The caller holds the items lock.
    bool takeErrorAndDump();

    // The disk check of a key's subtree in two steps: what it needs of the pool, copied with
    // the items lock held, then the walk of the disk without it. Symbolic links are not
    // followed. Returns the lines it wrote to the dump category.
    struct DiskCheckInput
    {
        FolderString key;
        bool filesNeedLoad = true;
        bool itemsNeedLoad = true;
        MediaFileList files;
        QStringList itemPaths;
    };
    DiskCheckInput diskCheckInput(const FolderString& key) const;
    static QStringList checkVsFS(const DiskCheckInput& input);

private:
    static void promote(FolderKeyEntry& e);
    // Rule T and rule F: store a group (a file) in its trash slot, return what it displaced.
    static MediaList trashItems(FolderKeyEntry& e, const MediaList& group);
    static MediaFile trashFile(FolderKeyEntry& e, const MediaFile& file);
    static bool isExcluded(const FolderString& key, const FolderStringList& excluded);
    // The needs-load answer for an absent key.
    bool absentNeedsLoad(const FolderString& key) const;
    OrderedMediaCollection collect(CollectionKeySetup setup, const FolderString& key, bool recursive,
                                   bool* needsLoad) const;
};

QDebug operator<<(QDebug d, const FolderKeyOrderedPool& pool);
