#pragma once

#include <QObject>
#include <QUuid>

#include "FrameworkLib/mediapool/PoolTypes.h"

// What the file reconciler asks of its own view of the catalogue. Reads answer from memory
// when they can; otherwise they queue a load and report its end later through a signal, which
// the reconciler receives queued in its own thread. The implementation lives in the
// reconciler's thread (it is made there by the factory the reconciler is given).
class ReconcilerPool : public QObject
{
    Q_OBJECT
public:
    // What a folder mutation did: NotLoaded when the pool refused because the folder's
    // items are not in memory.
    enum class Mutation
    {
        Accepted,
        Refused,
        NotLoaded
    };

    // The reconciler's reading of the media items pool's answer: not loaded is loaded and
    // tried again; every other refusal (not found, conflict, quitting, bad arguments) is
    // refused, answered by a rescan.
    static Mutation fromPool(PoolMutation m);

    explicit ReconcilerPool(QObject* parent = nullptr) : QObject(parent) {}
    ~ReconcilerPool() override;

    // True when the folder's items are in memory now; false when a load was queued, whose end
    // comes as moreMediaItems (folder, more false).
    virtual bool loadFolder(const FolderString& folder, bool recursive) = 0;
    // The catalogue subfolders of a folder; pending set when they come later through
    // mediaFoldersRetrieved.
    virtual FolderStringList mediaFolders(const FolderString& folder, bool* pending) = 0;
    // The catalogued files with a content hash; pending set when they come later through
    // mediaFilesLoadFinished.
    virtual MediaFileList sameHashFiles(const QUuid& hash, bool* pending) = 0;
    virtual Mutation moveFolder(const FolderString& from, const FolderString& to) = 0;
    virtual Mutation removeFolder(const FolderString& folder, const FolderStringList& excluded, bool hasExclusions) = 0;

    // The file operations of the reconcile operations. This base holds no catalogue: every
    // folder reads as not loaded and every change is refused.

    // The catalogued file, or an empty one (no file name) when the pool holds none;
    // folderNotLoaded set when the folder's items are not in memory.
    virtual MediaFile mediaFile(const FilePathString& path, bool* folderNotLoaded);
    // The catalogued files directly in a folder; folderNotLoaded as above.
    virtual MediaFileList mediaFilesOfFolder(const FolderString& folder, bool* folderNotLoaded);
    virtual bool containsMediaFile(const MediaFile& file);
    // Writes the loaded folders to the log (after a lookup found a folder not loaded).
    virtual void dumpFolders() {}
    virtual Mutation addMediaItems(const FolderString& folder, const MediaFileList& files);
    virtual Mutation delMediaItems(const MediaFile& file);
    virtual Mutation moveMediaItems(const MediaFile& from, const MediaFile& to);
    virtual Mutation updateSidecarFile(const MediaFile& file, const QDateTime& sidecarTime);
    virtual Mutation updateMediaItem(const MediaFile& file, const MediaItem& item, bool fileChanged);
    virtual Mutation updateMediaItemProperty(const MediaItem& item, quint32 property);
    virtual Mutation fillMediaItem(const MediaItem& item);
    // The item takes over the catalogue entry (edits) of from, which is purged.
    virtual Mutation copyMediaItem(const MediaFile& from, const MediaItem& to, bool noSidecar);
    virtual Mutation restoreMediaItem(const MediaItem& item, bool noSidecar);

signals:
    void moreMediaItems(FolderString folder, bool more);
    void mediaFoldersRetrieved(FolderString folder, FolderStringList folders);
    void mediaFilesLoadFinished(QUuid hash, MediaFileList files);
};
