// The changes the file reconciler and the item models hand to the catalogue-backed pool.
// The reconciler's reports change the file side of the folder pool and the media files
// table under the items lock and pass the rest to the updater through queued prepare
// signals; the virtual-copy operations change the item side themselves. Every refusal
// leaves the pool as it was and says why, so that the caller can load and try again, or
// rescan.

#include <QSet>
#include <QtDebug>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "FrameworkLib/mediapool/PoolLockHold.h"

using namespace PoolLocks;

namespace {

// Kinds of the handler announcements of virtual copies.
constexpr int kCopyAdded = 2;
constexpr int kCopyRemoved = 3;
// Kinds of the write buffer's change sets.
constexpr int kWriteAdd = 0;
constexpr int kWriteDelete = 2;

QString pathText(const MediaFile& file)
{
    return file.filePath().filePath();
}

MediaFileList one(const MediaFile& file)
{
    return MediaFileList{file};
}

} // namespace

void MediaItemsPoolPrivate::connectUpdater()
{
    using U = MediaItemsUpdaterPrivate;
    using P = MediaItemsPoolPrivate;
    const Qt::ConnectionType queued = Qt::QueuedConnection;
    connect(this, &P::prepareAddMediaItems, updater_, &U::prepareAddMediaItems, queued);
    connect(this, &P::prepareDelMediaItems, updater_, &U::prepareDelMediaItems, queued);
    connect(this, &P::preparePurgeMediaItems, updater_, &U::preparePurgeMediaItems, queued);
    connect(this, &P::prepareMoveMediaItems, updater_, &U::prepareMoveMediaItems, queued);
    connect(this, &P::prepareUpdateMediaItem, updater_, &U::prepareUpdateMediaItem, queued);
    connect(this, &P::prepareUpdateSidecarFile, updater_, &U::prepareUpdateSidecarFile, queued);
    connect(this, &P::prepareDelFolder, updater_, &U::prepareDelFolder, queued);
    connect(this, &P::prepareMoveFolder, updater_, &U::prepareMoveFolder, queued);
    connect(this, &P::prepareUpdateMediaItemProperty, updater_, &U::prepareUpdateMediaItemProperty, queued);
    connect(this, &P::prepareFillMediaItem, updater_, &U::prepareFillMediaItem, queued);
    connect(this, &P::prepareCopyMediaItem, updater_, &U::prepareCopyMediaItem, queued);
    connect(this, &P::prepareRestoreMediaItem, updater_, &U::prepareRestoreMediaItem, queued);
    // The do signal has run the callbacks: the change is applied (or dropped) by then.
    connect(
        updater_, &U::changeApplied, this, [this] { noteChangeApplied(); }, Qt::DirectConnection);
}

bool MediaItemsPoolPrivate::isQuitting() const
{
    if (quitDeadlinePassed_)
        return true;
    const std::shared_ptr<QThread> t = dbThread_.lock();
    const auto* db = qobject_cast<const DBThread*>(t.get());
    return db && db->isQuitting();
}

bool MediaItemsPoolPrivate::folderReady(const FolderString& folder) const
{
    const FolderKeyEntry* e = folderPool_.entry(folder);
    return e && e->state != LoadState::NotLoaded;
}

PoolMutation MediaItemsPoolPrivate::refuse(PoolMutation reason, const QString& what, bool dump) const
{
    const QString line = QStringLiteral("Media items pool: %1 refused (%2).").arg(what, poolMutationText(reason));
    // Loads and retries are the normal road; a conflict or a change lost to quitting is not.
    if (reason == PoolMutation::Conflict || reason == PoolMutation::Quitting)
        logMessage(line);
    dumpNote(line, dump);
    return reason;
}

void MediaItemsPoolPrivate::dumpNote(const QString& line, bool dump) const
{
    // Built only when someone reads it: a dump of a large pool runs to megabytes.
    if (!lcPoolDump().isDebugEnabled())
        return;
    if (dump)
        qCDebug(lcPoolDump).noquote() << line << "\n" << folderPool_;
    else
        qCDebug(lcPoolDump).noquote() << line;
}

void MediaItemsPoolPrivate::takeErrorAndDump()
{
    folderPool_.takeErrorAndDump();
}

void MediaItemsPoolPrivate::ensureFolderKey(const FolderString& folder)
{
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (folderPool_.isEmpty() || folderPool_.entry(folder))
        return;
    if (folderPool_.rootState(folder).state == LoadState::DeepLoaded) {
        folderPool_.addKey(folder, LoadState::DeepLoaded);
        takeErrorAndDump();
    }
}

// ---------------------------------------------------------------------------------------
// Files

PoolMutation MediaItemsPoolPrivate::addMediaItems(const FolderString& folder, const MediaFileList& files)
{
    const QString what = QStringLiteral("adding %1 files to %2").arg(files.size()).arg(folder.toString());
    if (folder.isEmpty() || files.isEmpty())
        return refuse(PoolMutation::Refused, what, false);
    for (const MediaFile& f : files) {
        if (f.fileName().isEmpty() || f.folder().toString() != folder.toString())
            return refuse(PoolMutation::Refused,
                          what + QStringLiteral(": %1 is not a file of the folder").arg(pathText(f)), false);
    }
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    ensureFolderKey(folder);
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(folder))
        return refuse(PoolMutation::NotLoaded, what, true);
    // Checked before anything changes: the folder pool keeps the files ahead of a clash,
    // which would leave files without items.
    QSet<QString> names;
    for (const MediaFile& f : files) {
        const QString name = f.fileName().toString();
        MediaFile held;
        folderPool_.findFile(held, f.filePath());
        if (names.contains(name) || !held.fileName().isEmpty())
            return refuse(PoolMutation::Conflict, what + QStringLiteral(": %1 is there already").arg(pathText(f)),
                          true);
        names.insert(name);
    }
    if (!folderPool_.add(folder, files)) {
        takeErrorAndDump();
        return refuse(PoolMutation::Conflict, what, true);
    }
    emit prepareAddMediaItems(files);
    accept();
    return PoolMutation::Accepted;
}

PoolMutation MediaItemsPoolPrivate::delMediaItems(const MediaFile& file)
{
    const QString what = QStringLiteral("deleting %1").arg(pathText(file));
    if (file.fileName().isEmpty())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(file.folder()))
        return refuse(PoolMutation::NotLoaded, what, true);
    MediaFile removed;
    const MediaFile displaced = folderPool_.trash(file.filePath(), removed);
    if (removed.fileName().isEmpty()) {
        takeErrorAndDump();
        return refuse(PoolMutation::NotFound, what, false);
    }
    if (!displaced.fileName().isEmpty())
        dumpNote(what + QStringLiteral(": an older trashed file of that name and hash is lost"), true);
    // The pool's instance, with the hash and times it knows, not the caller's copy.
    emit prepareDelMediaItems(one(removed));
    accept();
    return PoolMutation::Accepted;
}

PoolMutation MediaItemsPoolPrivate::moveMediaItems(const MediaFile& from, const MediaFile& to)
{
    const QString what = QStringLiteral("moving %1 to %2").arg(pathText(from), pathText(to));
    if (from.fileName().isEmpty() || to.fileName().isEmpty() || from.filePath() == to.filePath())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    ensureFolderKey(to.folder());
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(from.folder()) || !folderReady(to.folder()))
        return refuse(PoolMutation::NotLoaded, what, true);
    // Both ends are checked before the destination's trash is purged: a refused move
    // changes nothing.
    MediaFile source;
    folderPool_.findFile(source, from.filePath());
    if (source.fileName().isEmpty())
        return refuse(PoolMutation::NotFound, what, true);
    MediaFile occupant;
    folderPool_.findFile(occupant, to.filePath());
    if (!occupant.fileName().isEmpty())
        return refuse(PoolMutation::Conflict, what + QStringLiteral(": the destination holds a file of that name"),
                      true);
    if (folderPool_.isFileTrashed(to.filePath(), to.hash())) {
        // The earlier file of that name and content gives way; its items go first.
        folderPool_.takeTrashedFile(to.filePath(), to.hash());
        takeErrorAndDump();
        {
            MediaFilesScope files;
            mediaFilesPool_.remove(to);
        }
        emit preparePurgeMediaItems(one(to));
        accept();
    }
    const MediaFile moved = folderPool_.takeFile(from.filePath());
    takeErrorAndDump();
    if (!folderPool_.insert(to)) {
        takeErrorAndDump();
        folderPool_.insert(moved);
        takeErrorAndDump();
        return refuse(PoolMutation::Conflict, what, true);
    }
    if (!moved.hash().isNull()) {
        MediaFilesScope files;
        mediaFilesPool_.updatePath(moved.filePath(), to);
    }
    emit prepareMoveMediaItems(one(from), one(to));
    accept();
    return PoolMutation::Accepted;
}

PoolMutation MediaItemsPoolPrivate::updateMediaItem(const MediaFile& dst, const VirtualMediaItem& src,
                                                    bool mediaFileChanged)
{
    const MediaFile& srcFile = src.master.mediaFile();
    const QString what = QStringLiteral("updating %1 from %2").arg(pathText(dst), pathText(srcFile));
    if (dst.fileName().isEmpty() || src.master.id().isNull())
        return refuse(PoolMutation::Refused, what, false);
    // Exact paths: a name that differs only in letter case is another file.
    if (srcFile.filePath() != dst.filePath())
        return refuse(PoolMutation::Conflict, what + QStringLiteral(": the paths differ"), false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(dst.folder()))
        return refuse(PoolMutation::NotLoaded, what, true);
    MediaFile old;
    if (!folderPool_.replace(srcFile, old)) {
        takeErrorAndDump();
        return refuse(PoolMutation::NotFound, what, false);
    }
    if (!dst.hash().isNull()) {
        MediaFilesScope files;
        mediaFilesPool_.replace(dst, srcFile);
    }
    emit prepareUpdateMediaItem(dst, src, mediaFileChanged);
    accept();
    return PoolMutation::Accepted;
}

PoolMutation MediaItemsPoolPrivate::updateSidecarFile(const MediaFile& file, const QDateTime& timestamp)
{
    const QString what = QStringLiteral("updating the sidecar time of %1").arg(pathText(file));
    if (file.fileName().isEmpty())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(file.folder()))
        return refuse(PoolMutation::NotLoaded, what, true);
    MediaFile current;
    if (folderPool_.findFile(current, file.filePath()))
        return refuse(PoolMutation::NotLoaded, what, true);
    if (current.fileName().isEmpty())
        return refuse(PoolMutation::NotFound, what, true);
    // Written into a copy: the items still share the pool's record until the updater runs.
    current.sidecarForWrite().sidecarLastModified = timestamp;
    MediaFile old;
    if (!folderPool_.replace(current, old)) {
        takeErrorAndDump();
        return refuse(PoolMutation::NotFound, what, false);
    }
    if (!old.hash().isNull()) {
        MediaFilesScope files;
        mediaFilesPool_.replace(old, current);
    }
    emit prepareUpdateSidecarFile(current, timestamp);
    accept();
    return PoolMutation::Accepted;
}

// ---------------------------------------------------------------------------------------
// Folders

PoolMutation MediaItemsPoolPrivate::delFolder(const FolderString& folder, const FolderStringList& excluded, bool purge)
{
    // The reconciler's word is taken as it is: it never reports a folder it could not list.
    const QString what = QStringLiteral("deleting folder %1").arg(folder.toString());
    if (folder.isEmpty())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    // The whole subtree must be in memory.
    if (!folderLoaded(folder, true))
        return refuse(PoolMutation::NotLoaded, what, true);
    FolderKeyOrderedPool::FolderFiles trashed;
    const FolderKeyOrderedPool::FolderFiles displaced = folderPool_.trashSubtree(folder, true, excluded, trashed);
    takeErrorAndDump();
    if (!displaced.isEmpty())
        dumpNote(what + QStringLiteral(": older trashed files of the same names and hashes are lost"), true);
    int deletedCount = 0;
    for (const auto& pair : qAsConst(trashed))
        deletedCount += pair.second.size();
    if (deletedCount > 0 || purge) {
        emit prepareDelFolder(folder, excluded, deletedCount, purge);
        accept();
    }
    return PoolMutation::Accepted;
}

PoolMutation MediaItemsPoolPrivate::moveFolder(const FolderString& from, const FolderString& to)
{
    const QString what = QStringLiteral("moving folder %1 to %2").arg(from.toString(), to.toString());
    if (from.isEmpty() || to.isEmpty())
        return refuse(PoolMutation::Refused, what, false);
    // The file system refuses these (EINVAL below itself, ENOTEMPTY onto an ancestor, which
    // holds the source): such a report is a misread event, and acting on it would purge
    // the source's own files.
    const QString f = from.toString();
    const QString t = to.toString();
    if (t.startsWith(f, Qt::CaseSensitive))
        return refuse(PoolMutation::Conflict, what + QStringLiteral(": onto or below itself"), false);
    if (f.startsWith(t, Qt::CaseSensitive))
        return refuse(PoolMutation::Conflict, what + QStringLiteral(": onto a folder that holds it"), false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);

    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderLoaded(from, true))
        return refuse(PoolMutation::NotLoaded, what, true);
    if (!folderPool_.entry(to)) {
        folderPool_.addKey(to, LoadState::DeepLoaded);
        takeErrorAndDump();
    }
    const FolderKeyEntry* destination = folderPool_.entry(to);
    if (!destination || destination->state != LoadState::DeepLoaded)
        return refuse(PoolMutation::NotLoaded, what, true);
    bool needsLoad = false;
    folderPool_.hasNoFiles(from, true, &needsLoad);
    if (needsLoad)
        return refuse(PoolMutation::NotLoaded, what, true);
    const bool targetEmpty = folderPool_.hasNoFiles(to, true, &needsLoad);
    if (needsLoad)
        return refuse(PoolMutation::NotLoaded, what, true);
    // A rename onto a folder that holds files fails on disk (ENOTEMPTY): the report is
    // wrong, and following it would purge the edits of files that exist. The reconciler
    // falls back to file moves.
    if (!targetEmpty)
        return refuse(PoolMutation::Conflict, what + QStringLiteral(": the destination holds files"), true);

    // What the destination's trash still holds gives way to the source's content.
    MediaFileList purged;
    for (const FolderKeyOrderedPool::TakenFiles& entry : folderPool_.takeSubtreeFiles(to, true)) {
        MediaFileList files = entry.files;
        for (const auto& byHash : entry.trash)
            for (const MediaFile& file : byHash)
                files.append(file);
        for (const MediaFile& file : qAsConst(files)) {
            if (!file.hash().isNull()) {
                MediaFilesScope scope;
                mediaFilesPool_.remove(file);
            }
            purged.append(file);
        }
    }
    if (!purged.isEmpty()) {
        emit preparePurgeMediaItems(purged);
        accept();
    }

    int movedCount = 0;
    for (FolderKeyOrderedPool::TakenFiles& entry : folderPool_.takeSubtreeFiles(from, true)) {
        const FolderString newKey = FolderString::reparented(entry.key, from, to);
        if (newKey.isEmpty()) {
            folderPool_.set(entry.key, entry.files, entry.trash);
            takeErrorAndDump();
            refuse(PoolMutation::Conflict, what + QStringLiteral(": %1 left in place").arg(entry.key.toString()), true);
            continue;
        }
        if (!folderPool_.entry(newKey)) {
            folderPool_.addKey(newKey, LoadState::DeepLoaded);
            takeErrorAndDump();
        }
        // Re-filed copies: the taken entry stays as it was, to be put back if set fails.
        MediaFileList files = entry.files;
        FileTrash trash = entry.trash;
        MediaFileList moved;
        for (MediaFile& file : files) {
            file.setFolder(newKey);
            moved.append(file);
        }
        for (auto& byHash : trash) {
            for (MediaFile& file : byHash) {
                file.setFolder(newKey);
                moved.append(file);
            }
        }
        if (folderPool_.set(newKey, files, trash)) {
            MediaFilesScope scope;
            mediaFilesPool_.updateFolder(entry.key, moved);
            movedCount += moved.size();
        } else {
            takeErrorAndDump();
            folderPool_.set(entry.key, entry.files, entry.trash);
            takeErrorAndDump();
            refuse(PoolMutation::Conflict, what + QStringLiteral(": %1 left in place").arg(entry.key.toString()), true);
        }
    }
    if (movedCount != 0) {
        emit prepareMoveFolder(from, to, movedCount);
        accept();
    }
    return PoolMutation::Accepted;
}

// ---------------------------------------------------------------------------------------
// Virtual copies and reconciler updates

PoolMutation MediaItemsPoolPrivate::addMediaItem(const MediaItem& item)
{
    const QString what
        = QStringLiteral("adding the virtual copy %1 of %2").arg(item.id().toString(), pathText(item.mediaFile()));
    if (item.isNull() || !item.isVirtualCopy())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderReady(item.mediaFile().folder()))
            return refuse(PoolMutation::NotLoaded, what, true);
        if (!folderPool_.add(item)) {
            takeErrorAndDump();
            return refuse(PoolMutation::Conflict, what + QStringLiteral(": the folder holds it already"), false);
        }
    }
    // No pool lock from here on: handlers may call back into the pool.
    updater_->notifyPoolItemsEvent(MediaList{item}, kCopyAdded);
    if (n_.idProvider)
        n_.idProvider->registerItem(item);
    queueChanges(kWriteAdd, MediaList{item});
    return PoolMutation::Accepted;
}

MediaList MediaItemsPoolPrivate::delVirtualCopies(const MediaList& items)
{
    MediaList copies;
    for (const MediaItem& item : items) {
        if (!item.isNull() && item.isVirtualCopy())
            copies.append(item);
    }
    if (copies.isEmpty())
        return {};
    if (isQuitting()) {
        refuse(PoolMutation::Quitting, QStringLiteral("deleting %1 virtual copies").arg(copies.size()), false);
        return {};
    }
    MediaList removed;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        for (const MediaItem& copy : qAsConst(copies)) {
            const MediaItem taken = folderPool_.takeItem(copy);
            if (taken.isNull())
                refuse(PoolMutation::NotFound,
                       QStringLiteral("deleting the virtual copy %1 of %2")
                           .arg(copy.id().toString(), pathText(copy.mediaFile())),
                       true);
            else
                removed.append(taken);
        }
    }
    for (const MediaItem& item : qAsConst(removed)) {
        updater_->notifyPoolItemsEvent(MediaList{item}, kCopyRemoved);
        MediaItemSendLock lock;
        item.data()->edit.deleted = true;
    }
    if (!removed.isEmpty())
        queueChanges(kWriteDelete, removed);
    return removed;
}

PoolMutation MediaItemsPoolPrivate::updateMediaItemProperty(const MediaItem& item, MediaItemPropertyID property)
{
    const QString what
        = QStringLiteral("updating %1 of %2").arg(MediaItemProperties::idText(property), pathText(item.mediaFile()));
    // Only the validity and the white point come from the reconciler this way.
    if (item.isNull()
        || (property != MediaItemPropertyID::MPR_Validity && property != MediaItemPropertyID::MPR_WhitePoint))
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    emit prepareUpdateMediaItemProperty(item, int(quint32(property)));
    accept();
    return PoolMutation::Accepted;
}

bool MediaItemsPoolPrivate::fillMediaItem(const VirtualMediaItem& vmi)
{
    const MediaItem& item = vmi.master;
    const QString what = QStringLiteral("filling %1").arg(pathText(item.mediaFile()));
    if (item.isNull() || !item.isLoaded()) {
        refuse(PoolMutation::Refused, what, false);
        return false;
    }
    if (isQuitting()) {
        refuse(PoolMutation::Quitting, what, false);
        return false;
    }
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(item.mediaFile().folder())) {
        refuse(PoolMutation::NotLoaded, what, true);
        return false;
    }
    // A file whose one item is filled already, or that has copies, keeps what it has.
    MediaList current;
    folderPool_.itemsOfFile(current, item.filePath());
    if (current.size() > 1 || (current.size() == 1 && current.first().isLoaded())) {
        refuse(PoolMutation::Conflict, what + QStringLiteral(": filled already"), true);
        return false;
    }
    MediaFile old;
    if (!folderPool_.replace(item.mediaFile(), old)) {
        takeErrorAndDump();
        refuse(PoolMutation::NotFound, what, false);
        return false;
    }
    {
        MediaFilesScope files;
        mediaFilesPool_.add(item.mediaFile());
    }
    emit prepareFillMediaItem(vmi);
    accept();
    return true;
}

PoolMutation MediaItemsPoolPrivate::copyMediaItem(const MediaFile& from, const MediaItem& to, bool copyEdits)
{
    const MediaFile& toFile = to.mediaFile();
    const QString what = QStringLiteral("retiring %1 for %2").arg(pathText(from), pathText(toFile));
    if (from.fileName().isEmpty() || from.hash().isNull() || to.isNull())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    ensureFolderKey(toFile.folder());
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(from.folder()) || !folderReady(toFile.folder()))
        return refuse(PoolMutation::NotLoaded, what, true);
    MediaFile current;
    const bool needsLoad = folderPool_.findFile(current, toFile.filePath());
    takeErrorAndDump();
    if (needsLoad)
        return refuse(PoolMutation::NotLoaded, what, true);
    if (current.fileName().isEmpty())
        return refuse(PoolMutation::NotFound, what, true);
    const bool trashed = folderPool_.isFileTrashed(from.filePath(), from.hash());
    // Retiring the live file that to stands on would purge to's own items.
    if (!trashed && from.filePath() == toFile.filePath())
        return refuse(PoolMutation::Conflict, what + QStringLiteral(": the same live file"), false);
    const MediaFile retired
        = trashed ? folderPool_.takeTrashedFile(from.filePath(), from.hash()) : folderPool_.takeFile(from.filePath());
    takeErrorAndDump();
    if (retired.fileName().isEmpty())
        return refuse(PoolMutation::NotFound, what, true);
    {
        MediaFilesScope files;
        mediaFilesPool_.remove(from);
    }
    if (copyEdits) {
        emit prepareCopyMediaItem(toFile, from);
        accept();
    }
    emit preparePurgeMediaItems(one(from));
    accept();
    return PoolMutation::Accepted;
}

PoolMutation MediaItemsPoolPrivate::restoreMediaItem(const VirtualMediaItem& vmi, bool update)
{
    const MediaItem& item = vmi.master;
    const QString what = QStringLiteral("restoring %1").arg(pathText(item.mediaFile()));
    if (item.isNull())
        return refuse(PoolMutation::Refused, what, false);
    if (isQuitting())
        return refuse(PoolMutation::Quitting, what, false);
    WriteHold hold(itemsLock_, PoolLockOrder::Items);
    if (!folderReady(item.mediaFile().folder()))
        return refuse(PoolMutation::NotLoaded, what, true);
    const MediaFile restored = folderPool_.takeTrashedFile(item.filePath(), item.hash());
    takeErrorAndDump();
    if (restored.fileName().isEmpty())
        return refuse(PoolMutation::NotFound, what, true);
    {
        MediaFilesScope files;
        mediaFilesPool_.removeOne(item.mediaFile());
    }
    emit prepareRestoreMediaItem(vmi, update);
    accept();
    return PoolMutation::Accepted;
}
