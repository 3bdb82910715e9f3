#pragma once

#include <QReadWriteLock>

#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"

// The pool of a run without a catalogue: keeps, in order, every item handed to it and
// answers every folder with all of them. Nothing is saved.
class LiteMediaItemsPoolPrivate : public AbstractMediaItemsPoolPrivate
{
    Q_OBJECT
public:
    LiteMediaItemsPoolPrivate() = default;

    void dumpFolderPool() override {}
    MediaList folderMediaItems(const FolderString& folder, bool recursive, bool urgent, MediaItemsWatcher* watcher,
                               bool* more) override;
    QSet<QUuid> searchMediaItems(const SearchCriteria& criteria, const VirtualPath& path, bool recursive, bool urgent,
                                 MediaItemsWatcher* watcher, bool* searching) override;
    bool loadFolder(const FolderString&, bool, bool, MediaItemsWatcher*) override { return true; }
    PoolMutation delFolder(const FolderString&, const FolderStringList&, bool) override
    {
        return PoolMutation::Refused;
    }
    PoolMutation moveFolder(const FolderString&, const FolderString&) override { return PoolMutation::Refused; }
    PoolMutation addMediaItem(const MediaItem& item) override;
    PoolMutation updateMediaItemProperty(const MediaItem&, MediaItemPropertyID) override
    {
        return PoolMutation::Refused;
    }
    PoolMutation copyMediaItem(const MediaFile&, const MediaItem&, bool) override { return PoolMutation::Refused; }
    MediaFileList mediaFilesByHash(const QUuid&, bool* more) override;
    bool containsHash(const QUuid&) override { return false; }
    bool containsMediaFile(const MediaFile&) override { return false; }
    void checkPoolConsistency(const FolderString&) override {}
    void checkPoolVsFS(const FolderString&) override {}
    void checkPoolVsFSVsDB(const FolderString&) override {}
    bool isRunning() override { return false; }

private:
    QReadWriteLock itemsLock_; // guards items_
    MediaList items_; // in the order added; an item added twice is listed twice
};
