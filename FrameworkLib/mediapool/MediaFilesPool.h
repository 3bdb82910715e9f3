#pragma once

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QUuid>
#include <QVector>

#include "FrameworkLib/mediaitems/MediaFile.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediapool/PoolTypes.h"

// One catalogued file in the media files table: its content hash and its path. Paths are
// those of a case-sensitive file system: /A/b.jpg and /a/B.JPG are two keys.
struct MediaFileKey
{
    QUuid hash;
    FilePathString filePath;

    bool operator==(const MediaFileKey& o) const { return hash == o.hash && filePath == o.filePath; }
    bool operator!=(const MediaFileKey& o) const { return !(*this == o); }
};

uint qHash(const MediaFileKey& key, uint seed = 0);

// The pool's table of catalogued master files by content hash, beside the catalogue's
// count of files per mini hash: whether a file with a hash may exist, which files in
// memory carry it, and whether those are all of them. Until the counts are installed every
// change is ignored and every lookup finds nothing. Any thread; one non-recursive lock.
class MediaFilesPoolPrivate : public QObject
{
public:
    using HashCounts = QHash<uint, int>;

    MediaFilesPoolPrivate() = default;
    ~MediaFilesPoolPrivate() override = default;

    // Swaps the given counts in (the caller gets the previous table) and starts the table.
    void setHashCounts(HashCounts& counts);
    // The master files of loaded items; counts are not changed. A second file under one
    // key is logged and kept.
    void load(const MediaList& items);
    void add(const MediaFile& file);
    void remove(const MediaFile& file);
    void removeOne(const MediaFile& file);
    void updatePath(const FilePathString& oldPath, const MediaFile& file);
    void replace(const MediaFile& oldFile, const MediaFile& newFile);
    void updateFolder(const FolderString& oldFolder, const MediaFileList& files);

    // One file per path with exactly that hash; incomplete is set when the catalogue holds
    // files of that mini hash that memory does not.
    MediaFileList mediaFilesByHash(const QUuid& hash, bool* incomplete) const;
    // Whether the catalogue may hold a file with that hash (a count of 0 included).
    bool containsHash(const QUuid& hash) const;
    // Logs every mini hash whose count differs from the files held (debug aid).
    void checkHashCounts() const;

    // For tests and diagnostics.
    bool hashCountsLoaded() const;
    int hashCount(uint mini) const;

private:
    using Inner = QHash<MediaFileKey, QVector<MediaFile>>;

    MediaFile take(uint mini, const MediaFileKey& key);
    void put(uint mini, const MediaFileKey& key, const MediaFile& file);
    void decrease(uint mini, int by);

    bool hashCountsLoaded_ = false;
    QHash<uint, Inner> files_;
    HashCounts hashCounts_;
    mutable QReadWriteLock lock_;
};
