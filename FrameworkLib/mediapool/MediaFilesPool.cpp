#include "FrameworkLib/mediapool/MediaFilesPool.h"

#include <QPair>
#include <QtDebug>

#include "FrameworkLib/core/ApplicationLog.h"

namespace {

MediaFileKey keyOf(const MediaFile& file)
{
    return MediaFileKey{file.hash(), file.filePath()};
}

} // namespace

uint qHash(const MediaFileKey& key, uint seed)
{
    return qHash(qMakePair(key.hash, key.filePath), seed);
}

void MediaFilesPoolPrivate::decrease(uint mini, int by)
{
    // Counts are the catalogue's and never go below zero, whatever the callers report.
    int& count = hashCounts_[mini];
    count = qMax(0, count - by);
}

MediaFile MediaFilesPoolPrivate::take(uint mini, const MediaFileKey& key)
{
    Inner& inner = files_[mini];
    const auto it = inner.find(key);
    if (it == inner.end())
        return MediaFile();
    QVector<MediaFile> list = it.value();
    inner.erase(it);
    if (list.isEmpty())
        return MediaFile();
    const MediaFile first = list.takeFirst();
    if (!list.isEmpty())
        inner.insert(key, list);
    decrease(mini, 1);
    return first;
}

void MediaFilesPoolPrivate::put(uint mini, const MediaFileKey& key, const MediaFile& file)
{
    files_[mini][key].append(file);
    ++hashCounts_[mini];
}

void MediaFilesPoolPrivate::setHashCounts(HashCounts& counts)
{
    QWriteLocker locker(&lock_);
    hashCounts_.swap(counts);
    hashCountsLoaded_ = true;
}

void MediaFilesPoolPrivate::load(const MediaList& items)
{
    QStringList duplicates;
    {
        QWriteLocker locker(&lock_);
        if (!hashCountsLoaded_)
            return;
        for (const MediaItem& item : items) {
            if (!item.isMaster())
                continue;
            const MediaFile& file = item.mediaFile();
            const MediaFileKey key = keyOf(file);
            QVector<MediaFile>& list = files_[mediaFileMiniHash(key.hash)][key];
            if (!list.isEmpty())
                duplicates << key.filePath.filePath();
            list.append(file);
        }
    }
    // Logged after the lock is released: the log takes locks of its own.
    for (const QString& path : duplicates)
        logMessage(
            QStringLiteral(
                "[Warning] MediaFilesPoolPrivate::load: multiple media files with the same hash and filepath: %1")
                .arg(path));
}

void MediaFilesPoolPrivate::add(const MediaFile& file)
{
    if (file.hash().isNull())
        return;
    QWriteLocker locker(&lock_);
    if (!hashCountsLoaded_)
        return;
    put(mediaFileMiniHash(file.hash()), keyOf(file), file);
}

void MediaFilesPoolPrivate::remove(const MediaFile& file)
{
    QWriteLocker locker(&lock_);
    if (!hashCountsLoaded_)
        return;
    const uint mini = mediaFileMiniHash(file.hash());
    const auto inner = files_.find(mini);
    if (inner == files_.end() || !hashCounts_.contains(mini))
        return;
    const auto it = inner->find(keyOf(file));
    if (it == inner->end())
        return;
    decrease(mini, it->size());
    inner->erase(it);
}

void MediaFilesPoolPrivate::removeOne(const MediaFile& file)
{
    QWriteLocker locker(&lock_);
    if (!hashCountsLoaded_)
        return;
    const uint mini = mediaFileMiniHash(file.hash());
    const auto inner = files_.find(mini);
    if (inner == files_.end() || !hashCounts_.contains(mini))
        return;
    const auto it = inner->find(keyOf(file));
    if (it == inner->end() || it->isEmpty())
        return;
    decrease(mini, 1);
    it->removeLast();
}

void MediaFilesPoolPrivate::updatePath(const FilePathString& oldPath, const MediaFile& file)
{
    if (file.hash().isNull())
        return;
    QWriteLocker locker(&lock_);
    if (!hashCountsLoaded_)
        return;
    const uint mini = mediaFileMiniHash(file.hash());
    if (!files_.contains(mini) || !hashCounts_.contains(mini))
        return;
    take(mini, MediaFileKey{file.hash(), oldPath});
    put(mini, keyOf(file), file);
}

void MediaFilesPoolPrivate::replace(const MediaFile& oldFile, const MediaFile& newFile)
{
    QWriteLocker locker(&lock_);
    if (!hashCountsLoaded_)
        return;
    const uint oldMini = mediaFileMiniHash(oldFile.hash());
    if (!files_.contains(oldMini) || !hashCounts_.contains(oldMini))
        return;
    take(oldMini, keyOf(oldFile));
    put(mediaFileMiniHash(newFile.hash()), keyOf(newFile), newFile);
}

void MediaFilesPoolPrivate::updateFolder(const FolderString& oldFolder, const MediaFileList& files)
{
    for (const MediaFile& file : files) {
        FilePathString oldPath = file.filePath();
        oldPath.folder = oldFolder.toString();
        updatePath(oldPath, file);
    }
}

MediaFileList MediaFilesPoolPrivate::mediaFilesByHash(const QUuid& hash, bool* incomplete) const
{
    MediaFileList result;
    const uint mini = mediaFileMiniHash(hash);
    if (incomplete)
        *incomplete = false;
    Inner copy;
    {
        QReadLocker locker(&lock_);
        if (!hashCountsLoaded_)
            return result;
        const int count = hashCounts_.value(mini, 0);
        if (count == 0)
            return result;
        if (incomplete)
            *incomplete = true;
        const auto inner = files_.constFind(mini);
        if (inner == files_.constEnd())
            return result;
        copy = inner.value();
        if (incomplete) {
            int held = 0;
            for (const QVector<MediaFile>& list : copy)
                held += list.size();
            *incomplete = count != held;
        }
    }
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        if (!it->isEmpty() && it->first().hash() == hash)
            result.append(it->first());
    return result;
}

bool MediaFilesPoolPrivate::containsHash(const QUuid& hash) const
{
    QReadLocker locker(&lock_);
    return hashCountsLoaded_ && hashCounts_.contains(mediaFileMiniHash(hash));
}

void MediaFilesPoolPrivate::checkHashCounts() const
{
    QStringList lines;
    {
        QReadLocker locker(&lock_);
        for (auto it = hashCounts_.cbegin(); it != hashCounts_.cend(); ++it) {
            int held = 0;
            for (const QVector<MediaFile>& list : files_.value(it.key()))
                held += list.size();
            if (held != it.value())
                lines << QStringLiteral(">>>>>>>>>>>>>>>>> %1 %2").arg(it.value()).arg(held);
        }
    }
    for (const QString& line : lines)
        qDebug().noquote() << line;
}

bool MediaFilesPoolPrivate::hashCountsLoaded() const
{
    QReadLocker locker(&lock_);
    return hashCountsLoaded_;
}

int MediaFilesPoolPrivate::hashCount(uint mini) const
{
    QReadLocker locker(&lock_);
    return hashCounts_.value(mini, 0);
}
