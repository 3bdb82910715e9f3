// The second half of every change: the callbacks that the two updaters' do signals reach
// directly, in the updater's thread. They file the items of a change in the folder pool,
// announce them to the other handlers and hand typed change sets to the write buffer.
//
// Each callback checks before it takes anything out of the folder pool, and puts back what
// it took when a later step fails: a refused change leaves memory and the catalogue as they
// were. The items lock is never held while the updater runs, items are announced or change
// sets are handed over: those calls re-enter the pool.

#include <QMetaObject>
#include <QtDebug>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOpParams.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "FrameworkLib/mediapool/PoolLockHold.h"
#include "FrameworkLib/mediapool/VirtualPathsUpdaterPrivate.h"

using namespace PoolLocks;

namespace {

// Kinds of the added-or-removed announcements.
constexpr int kAnnounceAdded = 0;
constexpr int kAnnounceRemoved = 1;

// Kinds of the write buffer's change sets.
constexpr int kWriteAdd = 0;
constexpr int kWriteTrash = 1; // marked deleted, edits kept
constexpr int kWriteDeleteEdits = 2;
constexpr int kWritePurge = 3;
constexpr int kWriteMedias = 4;
constexpr int kWriteEdits = 5;
constexpr int kWriteMove = 7;
constexpr int kWriteMoveAll = 8;
constexpr int kWriteSidecars = 9;
constexpr int kWriteMediaFiles = 10;
constexpr int kWriteDeletePaths = 11;

bool hasNoName(const MediaFile& file)
{
    return file.fileName().toString().isEmpty();
}

bool isEmptyFile(const MediaFile& file)
{
    return file.folder().isEmpty() && hasNoName(file);
}

QString pathText(const FilePathString& path)
{
    return path.filePath();
}

bool usable(const VirtualPath& path)
{
    return path.isValid() && !path.fragments().isEmpty() && !path.toString().isEmpty();
}

// A path an item can hold by itself: a keyword or a plain collection.
bool fileable(const VirtualPath& path)
{
    return usable(path) && !path.isQuery()
        && (path.schemeType() == VirtualPath::KeywordScheme || path.schemeType() == VirtualPath::CollectionScheme);
}

// Whether b is a or lies below it, level by level, without regard to letter case: keyword
// and collection names are one name in any case.
bool isSameOrBelow(const VirtualPath& b, const VirtualPath& a)
{
    if (a.schemeType() != b.schemeType() || b.fragments().size() < a.fragments().size())
        return false;
    for (int i = 0; i < a.fragments().size(); ++i) {
        if (a.fragments().at(i).compare(b.fragments().at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

VirtualPath reparentedPath(const VirtualPath& path, const VirtualPath& from, const VirtualPath& to)
{
    if (!isSameOrBelow(path, from))
        return path;
    return VirtualPath(to.schemeType(), to.fragments() + path.fragments().mid(from.fragments().size()));
}

void markDeleted(const MediaList& items)
{
    MediaItemSendLock lock;
    for (const MediaItem& item : items)
        item.data()->edit.deleted = true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Wiring

void MediaItemsPoolPrivate::connectUpdaterSignals()
{
    using U = MediaItemsUpdaterPrivate;
    using V = VirtualPathsUpdaterPrivate;
    using P = MediaItemsPoolPrivate;
    const Qt::ConnectionType direct = Qt::DirectConnection;
    connect(updater_, &U::doAddMediaItems, this, &P::addMediaItemsCallback, direct);
    connect(updater_, &U::doDelMediaItems, this, &P::delMediaItemsCallback, direct);
    connect(updater_, &U::doPurgeMediaItems, this, &P::purgeMediaItemsCallback, direct);
    connect(updater_, &U::doMoveMediaItems, this, &P::moveMediaItemsCallback, direct);
    connect(updater_, &U::doRestoreMediaItem, this, &P::restoreMediaItemCallback, direct);
    connect(updater_, &U::doUpdateMediaItem, this, &P::updateMediaItemCallback, direct);
    connect(updater_, &U::doCopyMediaItem, this, &P::copyMediaItemCallback, direct);
    connect(updater_, &U::doUpdateSidecarFile, this, &P::updateSidecarFileCallback, direct);
    connect(updater_, &U::doDelFolder, this, &P::delFolderCallback, direct);
    connect(updater_, &U::doMoveFolder, this, &P::moveFolderCallback, direct);
    connect(updater_, &U::doUpdateMediaItemProperty, this, &P::updateMediaItemPropertyCallback, direct);
    // Edits by other handlers run the callback in the notifying thread.
    connect(updater_, &U::doUpdateChangedMediaItems, this, &P::updateChangedMediaItemsCallback, direct);
    connect(updater_, &U::doFillMediaItem, this, &P::fillMediaItemCallback, direct);
    connect(updater_, &U::doProcessRequest, this, &P::processRequestCallback, direct);
    connect(updater_, &U::doPrepareDeleteFolder, this, &P::prepareFolderDeleteCallback, direct);
    connect(updater_, &U::doPrepareDeleteFile, this, &P::prepareFileDeleteCallback, direct);
    connect(updater_, &U::doPrepareMediaItemsFilePath, this, &P::prepareMediaItemsFilePathCallback, direct);
    connect(updater_, &U::doPrepareMediaItemsPath, this, &P::prepareMediaItemsPathCallback, direct);
    connect(updater_, &U::doFileAboutToBeDeleted, this, &P::fileAboutToBeDeletedCallback, direct);
    connect(updater_, &U::doFolderAboutToBeDeleted, this, &P::folderAboutToBeDeletedCallback, direct);
    connect(updater_, &U::doMediaItemsFilePathAboutToChange, this, &P::mediaItemsFilePathAboutToChangeCallback, direct);
    connect(updater_, &U::doMediaItemsPathAboutToChange, this, &P::mediaItemsPathAboutToChangeCallback, direct);
    connect(updater_, &U::doFileDeleted, this, &P::fileDeletedCallback, direct);
    connect(updater_, &U::doFolderDeleted, this, &P::folderDeletedCallback, direct);
    connect(updater_, &U::doMediaItemsFilePathChanged, this, &P::mediaItemsFilePathChangedCallback, direct);
    connect(updater_, &U::doMediaItemsPathChanged, this, &P::mediaItemsPathChangedCallback, direct);
    connect(vpUpdater_, &V::doProcessRequest, this, &P::processRequestCallback, direct);
    connect(vpUpdater_, &V::doUpdateVPSForAdded, this, &P::updateVPSForAddedCallback, direct);
    connect(vpUpdater_, &V::doUpdateVPSForDeleted, this, &P::updateVPSForDeletedCallback, direct);
    connect(vpUpdater_, &V::doUpdateVPSForChanged, this, &P::updateVPSForChangedCallback, direct);
}

// ---------------------------------------------------------------------------------------
// Helpers

void MediaItemsPoolPrivate::callbackDump(const QString& what) const
{
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    dumpNote(QStringLiteral("Media items pool: %1").arg(what), true);
}

void MediaItemsPoolPrivate::announce(const MediaList& items, int kind)
{
    if (items.isEmpty())
        return;
    // Handler 6 takes the virtual-paths lock inside the notification: no pool lock may be
    // held here.
    if (PoolLockOrder::holdsAny())
        logMessage(QStringLiteral("[Warning] - Media items pool: items announced with a pool lock held."));
    updater_->notifyPoolItemsEvent(items, kind);
}

void MediaItemsPoolPrivate::writeChanges(int type, const MediaList& items)
{
    if (items.isEmpty())
        return;
    if (PoolLockOrder::holdsAny())
        logMessage(QStringLiteral("[Warning] - Media items pool: changes handed over with a pool lock held."));
    queueChanges(type, items);
}

// ---------------------------------------------------------------------------------------
// Item changes

void MediaItemsPoolPrivate::addMediaItemsCallback(const MediaList& mis)
{
    if (mis.isEmpty()) {
        callbackDump(QStringLiteral("no items to add"));
        return;
    }
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        const FolderString folder = mis.first().mediaFile().folder();
        if (!folderReady(folder)) {
            dumpNote(QStringLiteral("adding items: %1 is not loaded").arg(folder.toString()), true);
            return;
        }
        if (!folderPool_.add(folder, mis)) {
            takeErrorAndDump();
            return;
        }
    }
    announce(mis, kAnnounceAdded);
}

void MediaItemsPoolPrivate::delMediaItemsCallback(const MediaFileList& mfs)
{
    if (mfs.isEmpty()) {
        callbackDump(QStringLiteral("no files to delete"));
        return;
    }
    MediaList trashed;
    MediaList displaced;
    for (const MediaFile& file : mfs) {
        if (hasNoName(file)) {
            callbackDump(QStringLiteral("deleting a file without a name"));
            continue;
        }
        {
            ReadHold hold(itemsLock_, PoolLockOrder::Items);
            if (!folderReady(file.folder())) {
                dumpNote(QStringLiteral("deleting %1: not loaded").arg(pathText(file.filePath())), true);
                continue;
            }
        }
        pushRecord(3);
        updater_->deleteFile(file.filePath());
        const FileChangeRecord r = popRecord();
        trashed += r.items;
        displaced += r.displaced;
    }
    writeChanges(kWriteDeleteEdits, displaced);
    writeChanges(kWriteTrash, trashed);
}

void MediaItemsPoolPrivate::purgeMediaItemsCallback(const MediaFileList& mfs)
{
    if (mfs.isEmpty()) {
        callbackDump(QStringLiteral("no files to purge"));
        return;
    }
    MediaList written;
    MediaList announced;
    for (const MediaFile& file : mfs) {
        if (hasNoName(file)) {
            callbackDump(QStringLiteral("purging a file without a name"));
            continue;
        }
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderReady(file.folder())) {
            dumpNote(QStringLiteral("purging %1: not loaded").arg(pathText(file.filePath())), true);
            continue;
        }
        const MediaList purged = folderPool_.isTrashed(file.filePath(), file.hash())
            ? folderPool_.takeTrashedItems(file.filePath(), file.hash())
            : folderPool_.takeItemsOfFile(file.filePath());
        takeErrorAndDump();
        if (purged.isEmpty()) {
            dumpNote(QStringLiteral("purging %1: no items").arg(pathText(file.filePath())), true);
            continue;
        }
        written += purged;
        // Items a file delete marked have been announced already.
        for (const MediaItem& item : purged) {
            if (!item.isDeleted())
                announced.append(item);
        }
    }
    announce(announced, kAnnounceRemoved);
    writeChanges(kWritePurge, written);
}

void MediaItemsPoolPrivate::moveMediaItemsCallback(const MediaFileList& fromMfs, const MediaFileList& toMfs)
{
    if (fromMfs.isEmpty() || toMfs.isEmpty() || fromMfs.size() != toMfs.size()) {
        callbackDump(QStringLiteral("moving %1 files to %2").arg(fromMfs.size()).arg(toMfs.size()));
        return;
    }
    MediaList moved;
    for (int i = 0; i < fromMfs.size(); ++i) {
        const MediaFile& from = fromMfs.at(i);
        const MediaFile& to = toMfs.at(i);
        if (hasNoName(from) || hasNoName(to)) {
            callbackDump(QStringLiteral("moving a file without a name"));
            continue;
        }
        const QString what = QStringLiteral("moving %1 to %2").arg(pathText(from.filePath()), pathText(to.filePath()));
        {
            ReadHold hold(itemsLock_, PoolLockOrder::Items);
            if (!folderReady(from.folder()) || !folderReady(to.folder())) {
                dumpNote(what + QStringLiteral(": not loaded"), true);
                continue;
            }
            // Checked before the items leave their key: items already filed under the new
            // name would refuse the moved ones, which would then belong nowhere.
            MediaList occupants;
            folderPool_.itemsOfFile(occupants, to.filePath());
            if (!occupants.isEmpty()) {
                logMessage(QStringLiteral("Media items pool: %1 refused: the destination holds items.").arg(what));
                dumpNote(what + QStringLiteral(": the destination holds items"), true);
                continue;
            }
        }
        pushRecord(1);
        updater_->changeMediaItemsFilePath(from.filePath(), to.filePath());
        const FileChangeRecord r = popRecord();
        if (r.failed) {
            logMessage(
                QStringLiteral("Media items pool: %1 could not be filed; the catalogue is left as it was.").arg(what));
            continue;
        }
        updater_->replaceItemsMediaFile(r.items, to);
        moved += r.items;
    }
    writeChanges(kWriteMove, moved);
}

void MediaItemsPoolPrivate::restoreMediaItemCallback(const VirtualMediaItem& vmi, bool update)
{
    const MediaItem& master = vmi.master;
    if (master.id().isNull()) {
        callbackDump(QStringLiteral("restoring an item without an id"));
        return;
    }
    const FilePathString path = master.filePath();
    const QString what = QStringLiteral("restoring %1").arg(pathText(path));
    VirtualMediaItem old;
    VirtualMediaItem current;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderPool_.isLoaded(master, false)) {
            dumpNote(what + QStringLiteral(": not loaded"), true);
            return;
        }
        // Both halves are looked at before the trash slot is taken: a restore that cannot
        // finish leaves the trashed items where they wait.
        MediaList items;
        folderPool_.itemsOfFile(items, path);
        current = VirtualMediaItem(items);
        if (current.master.id().isNull()) {
            dumpNote(what + QStringLiteral(": the file has no item"), true);
            return;
        }
        const MediaList trashed = folderPool_.trashedItems(path, master.hash());
        if (trashed.isEmpty()) {
            dumpNote(what + QStringLiteral(": nothing in the trash"), true);
            return;
        }
        old = VirtualMediaItem(folderPool_.takeTrashedItems(path, master.hash()));
        takeErrorAndDump();
    }
    writeChanges(kWritePurge, MediaList{old.master} + old.copies);
    if (update) {
        updater_->updateItemsFromItems({current.master}, {old.master}, false);
        writeChanges(kWriteMedias, {current.master});
        writeChanges(kWriteEdits, {current.master});
    }
}

void MediaItemsPoolPrivate::copyMediaItemCallback(MediaFile& dst, const MediaFile& src)
{
    if (hasNoName(dst) || isEmptyFile(dst) || hasNoName(src) || isEmptyFile(src)) {
        callbackDump(QStringLiteral("copying between files without names"));
        return;
    }
    const QString what = QStringLiteral("copying %1 to %2").arg(pathText(src.filePath()), pathText(dst.filePath()));
    VirtualMediaItem to;
    VirtualMediaItem from;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderReady(dst.folder()) || !folderReady(src.folder())) {
            dumpNote(what + QStringLiteral(": not loaded"), true);
            return;
        }
        MediaList items;
        folderPool_.itemsOfFile(items, dst.filePath());
        to = VirtualMediaItem(items);
        if (to.master.id().isNull()) {
            dumpNote(what + QStringLiteral(": the destination has no item"), true);
            return;
        }
        items.clear();
        folderPool_.itemsOfFile(items, src.filePath());
        if (items.isEmpty())
            items = folderPool_.trashedItems(src.filePath(), src.hash());
        from = VirtualMediaItem(items);
        if (from.master.id().isNull()) {
            dumpNote(what + QStringLiteral(": the source has no item"), true);
            return;
        }
    }
    const bool sameSidecar
        = to.master.mediaFile().sidecarLastModified() == from.master.mediaFile().sidecarLastModified();
    updater_->updateItemFromItem(to.master, from.master, false);
    writeChanges(kWriteMedias, {to.master});
    writeChanges(kWriteEdits, {to.master});
    if (!sameSidecar)
        writeChanges(kWriteSidecars, {to.master});
}

// ---------------------------------------------------------------------------------------
// Item updates

void MediaItemsPoolPrivate::updateMediaItemCallback(MediaFile& dst, const VirtualMediaItem& src, bool updateMediaFile)
{
    if (hasNoName(dst) || isEmptyFile(dst) || src.master.id().isNull()) {
        callbackDump(QStringLiteral("updating a file without a name or an item without an id"));
        return;
    }
    const QString what = QStringLiteral("updating %1").arg(pathText(dst.filePath()));
    VirtualMediaItem cur;
    MediaList matched; // the pool's items, master first
    MediaList partners; // their partners in src
    MediaList surplus;
    MediaList added;
    MediaList addedFrom;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderReady(dst.folder())) {
            dumpNote(what + QStringLiteral(": not loaded"), true);
            return;
        }
        MediaList items;
        if (folderPool_.itemsOfFile(items, dst.filePath()) || items.isEmpty()) {
            dumpNote(what + QStringLiteral(": no items"), true);
            return;
        }
        if (updateMediaFile && items.first().filePath() != src.master.filePath()) {
            dumpNote(what + QStringLiteral(": the paths differ"), true);
            return;
        }
        cur = VirtualMediaItem(items);
        if (cur.master.id().isNull()) {
            dumpNote(what + QStringLiteral(": no master"), true);
            return;
        }
        folderPool_.takeItemsOfFile(dst.filePath());
        const int k = std::min(cur.copies.size(), src.copies.size());
        matched << cur.master << cur.copies.mid(0, k);
        partners << src.master << src.copies.mid(0, k);
        surplus = cur.copies.mid(k);
        for (int j = k; j < src.copies.size(); ++j) {
            added << cur.master.createVirtualCopy();
            addedFrom << src.copies.at(j);
        }
        if (!folderPool_.insert(matched + added)) {
            takeErrorAndDump();
            // Put the file's items back as they were; nothing is written.
            folderPool_.insert(items);
            takeErrorAndDump();
            return;
        }
    }
    const bool sidecarChanged
        = cur.master.mediaFile().sidecarLastModified() != src.master.mediaFile().sidecarLastModified();
    updater_->updateItemsFromItems(matched, partners, updateMediaFile);
    // Every matched item: the copies' new values reach the catalogue too, not only memory.
    writeChanges(kWriteEdits, matched);
    if (updateMediaFile) {
        writeChanges(kWriteMedias, matched);
        writeChanges(kWriteMediaFiles, {cur.master});
    } else if (sidecarChanged) {
        writeChanges(kWriteSidecars, matched);
    }
    if (!surplus.isEmpty()) {
        // A sidecar that lists fewer copies may be cut short or foreign: the extra copies
        // are marked deleted, never purged with their edits.
        for (const MediaItem& copy : qAsConst(surplus))
            logMessage(QStringLiteral("Media items pool: the virtual copy %1 of %2 is not in the file read again; "
                                      "it is marked deleted.")
                           .arg(copy.id().toString(), pathText(dst.filePath())));
        announce(surplus, kAnnounceRemoved);
        markDeleted(surplus);
        writeChanges(kWriteTrash, surplus);
    }
    if (!added.isEmpty()) {
        announce(added, kAnnounceAdded);
        updater_->updateItemsFromItems(added, addedFrom, updateMediaFile);
        if (n_.idProvider) {
            for (const MediaItem& item : qAsConst(added))
                n_.idProvider->registerItem(item);
        }
        writeChanges(kWriteAdd, added);
    }
}

void MediaItemsPoolPrivate::updateSidecarFileCallback(MediaFile& dst, const QDateTime& timestamp)
{
    if (hasNoName(dst) || isEmptyFile(dst)) {
        callbackDump(QStringLiteral("updating the sidecar time of a file without a name"));
        return;
    }
    MediaList items;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderReady(dst.folder()) || folderPool_.itemsOfFile(items, dst.filePath()) || items.isEmpty()) {
            dumpNote(QStringLiteral("updating the sidecar time of %1: no items").arg(pathText(dst.filePath())), true);
            return;
        }
        if (!folderPool_.change(items, 1))
            takeErrorAndDump();
    }
    updater_->setItemsSidecarTime(items, timestamp);
    writeChanges(kWriteSidecars, items);
}

void MediaItemsPoolPrivate::updateMediaItemPropertyCallback(MediaItem& src, MediaItemPropertyID property)
{
    const bool whitePoint = property == MediaItemPropertyID::MPR_WhitePoint;
    if (src.id().isNull() || isEmptyFile(src.mediaFile())
        || (!whitePoint && property != MediaItemPropertyID::MPR_Validity)) {
        callbackDump(QStringLiteral("updating a property the pool does not take"));
        return;
    }
    MediaItem own;
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        if (folderPool_.isLoaded(src, false))
            folderPool_.findItem(own, src.virtualFilePath());
        if (own.isNull()) {
            dumpNote(QStringLiteral("updating %1: no item").arg(pathText(src.filePath())), true);
            return;
        }
    }
    updater_->copyItemProperty(own, src, property);
    writeChanges(whitePoint ? kWriteMedias : kWriteEdits, {own});
}

void MediaItemsPoolPrivate::fillMediaItemCallback(const VirtualMediaItem& src)
{
    if (src.master.id().isNull() || !src.master.isLoaded()) {
        callbackDump(QStringLiteral("filling from an item without an id or data"));
        return;
    }
    const FilePathString path = src.master.filePath();
    const QString what = QStringLiteral("filling %1").arg(pathText(path));
    MediaList cur;
    MediaList added;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderReady(src.master.mediaFile().folder())) {
            dumpNote(what + QStringLiteral(": not loaded"), true);
            return;
        }
        // Looked at before anything is taken: a file with copies, or filled already, keeps
        // its items.
        folderPool_.itemsOfFile(cur, path);
        if (cur.size() != 1 || cur.first().isLoaded()) {
            dumpNote(what + QStringLiteral(": %1 items, or filled already").arg(cur.size()), true);
            return;
        }
        for (const MediaItem& copy : src.copies)
            added << cur.first().makeVirtualCopy(copy.virtualFileId());
        // Without copies the item keeps its place: a refiling costs a pass over the folder.
        if (!added.isEmpty()) {
            folderPool_.takeItemsOfFile(path);
            if (!folderPool_.insert(cur + added)) {
                takeErrorAndDump();
                folderPool_.insert(cur);
                takeErrorAndDump();
                return;
            }
        }
    }
    announce(added, kAnnounceAdded);
    const MediaList pool = cur + added;
    const MediaList from = MediaList{src.master} + src.copies;
    for (int i = 0; i < pool.size() && i < from.size(); ++i) {
        const MediaItem& p = pool.at(i);
        const MediaItem& q = from.at(i);
        updater_->notifyItemContentAboutToBeReplaced(p, q);
        {
            MediaItemSendLock lock;
            if (!p.sameData(q))
                p.data()->assignContent(*q.data());
            p.data()->loaded = 1;
        }
        updater_->notifyItemChanged(p);
        if (n_.idProvider)
            n_.idProvider->registerItem(p);
    }
    writeChanges(kWriteAdd, pool);
}

// ---------------------------------------------------------------------------------------
// Folder changes

void MediaItemsPoolPrivate::delFolderCallback(const FolderString& folder, const FolderStringList& excluded,
                                              int deletedCount, bool hard)
{
    const QString what = QStringLiteral("deleting folder %1").arg(folder.toString());
    if (folder.isEmpty() || (deletedCount == 0 && !hard)) {
        callbackDump(what + QStringLiteral(": nothing to delete"));
        return;
    }
    {
        ReadHold hold(itemsLock_, PoolLockOrder::Items);
        const FolderKeyEntry* e = folderPool_.entry(folder);
        if (!e || e->state != LoadState::DeepLoaded) {
            dumpNote(what + QStringLiteral(": not deep-loaded"), true);
            return;
        }
    }
    pushRecord(4);
    updater_->deleteFolder(folder, excluded, hard);
    const FileChangeRecord r = popRecord();
    if (hard) {
        // Items never filled were never written.
        MediaList filled;
        for (const MediaItem& item : r.items) {
            if (item.isLoaded())
                filled.append(item);
        }
        if (!filled.isEmpty()) {
            if (PoolLockOrder::holdsAny())
                logMessage(QStringLiteral("[Warning] - Media items pool: changes handed over with a pool lock held."));
            MediaList copies;
            for (const MediaItem& item : qAsConst(filled))
                copies.append(item.detachedCopy());
            n_.buffer->add(kWritePurge, copies, QVariant(true));
        }
        return;
    }
    writeChanges(kWriteDeleteEdits, r.displaced);
    writeChanges(kWriteTrash, r.items);
}

void MediaItemsPoolPrivate::moveFolderCallback(const FolderString& from, const FolderString& to, int movedCount)
{
    const QString what = QStringLiteral("moving folder %1 to %2").arg(from.toString(), to.toString());
    if (from.isEmpty() || to.isEmpty() || movedCount == 0) {
        callbackDump(what + QStringLiteral(": nothing to move"));
        return;
    }
    QList<FolderString> keys;
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        const FolderKeyEntry* a = folderPool_.entry(from);
        const FolderKeyEntry* b = folderPool_.entry(to);
        if (!a || !b || a->state != LoadState::DeepLoaded || b->state != LoadState::DeepLoaded) {
            dumpNote(what + QStringLiteral(": not deep-loaded"), true);
            return;
        }
        folderPool_.takeSubtreeItems(to, true);
        keys = folderPool_.subtreeKeys(from, true);
    }
    DBOpMoveAllParamsType move;
    move.flag = true;
    for (int i = keys.size() - 1; i >= 0; --i) {
        const FolderString& key = keys.at(i);
        const FolderString newKey = FolderString::reparented(key, from, to);
        if (newKey.isEmpty()) {
            callbackDump(what + QStringLiteral(": %1 has no place below the destination").arg(key.toString()));
            continue;
        }
        pushRecord(2);
        updater_->changeMediaItemsFolder(key, newKey);
        const FileChangeRecord r = popRecord();
        if (r.failed) {
            logMessage(QStringLiteral("Media items pool: %1: the items of %2 could not be filed under %3.")
                           .arg(what, key.toString(), newKey.toString()));
            continue;
        }
        if (!r.items.isEmpty() || r.trashCount != 0) {
            move.from.append(key);
            move.to.append(newKey);
        }
    }
    if (!move.from.isEmpty())
        n_.buffer->add(kWriteMoveAll, DBOpParams::toVariant(move));
}

// ---------------------------------------------------------------------------------------
// Steps of the updater's routines

void MediaItemsPoolPrivate::prepareFileDeleteCallback(const FilePathString& filePath, MediaList& mis)
{
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    if (folderPool_.itemsOfFile(mis, filePath))
        dumpNote(QStringLiteral("deleting %1: not loaded").arg(pathText(filePath)), true);
}

void MediaItemsPoolPrivate::prepareMediaItemsFilePathCallback(const FilePathString& from, const FilePathString&,
                                                              MediaList& mis)
{
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    if (folderPool_.itemsOfFile(mis, from))
        dumpNote(QStringLiteral("moving %1: not loaded").arg(pathText(from)), true);
}

void MediaItemsPoolPrivate::prepareMediaItemsPathCallback(const FolderString& from, const FolderString&, MediaList& mis)
{
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    if (folderPool_.itemsOf(mis, from, false))
        dumpNote(QStringLiteral("moving folder %1: not loaded").arg(from.toString()), true);
}

void MediaItemsPoolPrivate::prepareFolderDeleteCallback(const FolderString& path, const FolderStringList& excluded,
                                                        bool, bool& empty)
{
    ReadHold hold(itemsLock_, PoolLockOrder::Items);
    bool needsLoad = false;
    empty = folderPool_.hasNoItems(path, excluded, true, &needsLoad);
    if (needsLoad)
        dumpNote(QStringLiteral("deleting folder %1: not loaded").arg(path.toString()), true);
}

void MediaItemsPoolPrivate::fileAboutToBeDeletedCallback(const FilePathString& filePath)
{
    if (fileChangeStack_.isEmpty())
        return;
    FileChangeRecord r = popRecord();
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        r.displaced = folderPool_.trash(filePath, r.items);
        takeErrorAndDump();
        if (r.items.isEmpty() || !r.displaced.isEmpty())
            dumpNote(QStringLiteral("deleting %1: %2 items trashed, %3 displaced")
                         .arg(pathText(filePath))
                         .arg(r.items.size())
                         .arg(r.displaced.size()),
                     true);
    }
    fileChangeStack_.append(r);
}

void MediaItemsPoolPrivate::folderAboutToBeDeletedCallback(const FolderString& path, const FolderStringList& excluded,
                                                           bool, MediaList& mis)
{
    if (fileChangeStack_.isEmpty())
        return;
    FileChangeRecord r = popRecord();
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        FolderKeyOrderedPool::FolderItems trashed;
        const FolderKeyOrderedPool::FolderItems displaced = folderPool_.trashSubtree(path, true, excluded, trashed);
        takeErrorAndDump();
        for (const auto& pair : displaced)
            r.displaced += pair.second;
        for (const auto& pair : qAsConst(trashed))
            r.items += pair.second;
        if (!r.displaced.isEmpty())
            dumpNote(QStringLiteral("deleting folder %1: %2 trashed items displaced")
                         .arg(path.toString())
                         .arg(r.displaced.size()),
                     true);
    }
    mis = r.items;
    fileChangeStack_.append(r);
}

void MediaItemsPoolPrivate::mediaItemsFilePathAboutToChangeCallback(const FilePathString& from, const FilePathString&)
{
    if (fileChangeStack_.isEmpty())
        return;
    FileChangeRecord r = popRecord();
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        r.items = folderPool_.takeItemsOfFile(from);
        takeErrorAndDump();
    }
    fileChangeStack_.append(r);
}

void MediaItemsPoolPrivate::mediaItemsPathAboutToChangeCallback(const FolderString& from, const FolderString& to)
{
    if (fileChangeStack_.isEmpty())
        return;
    FileChangeRecord r = popRecord();
    {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        MediaList stale;
        ItemTrash staleTrash;
        folderPool_.takeContent(to, stale, staleTrash);
        takeErrorAndDump();
        if (!stale.isEmpty() || !staleTrash.isEmpty())
            dumpNote(QStringLiteral("moving folder %1: %2 held items").arg(from.toString(), to.toString()), true);
        if (!folderPool_.takeContent(from, r.items, r.trash))
            dumpNote(QStringLiteral("moving folder %1: no key").arg(from.toString()), true);
        takeErrorAndDump();
    }
    r.trashCount = 0;
    MediaItemSendLock lock;
    for (auto& byName : r.trash) {
        for (MediaList& list : byName) {
            for (const MediaItem& item : list) {
                item.data()->mediaFile.setFolder(to);
                ++r.trashCount;
            }
        }
    }
    fileChangeStack_.append(r);
}

void MediaItemsPoolPrivate::fileDeletedCallback(const FilePathString&)
{
    if (fileChangeStack_.isEmpty())
        return;
    markDeleted(fileChangeStack_.last().items);
}

void MediaItemsPoolPrivate::folderDeletedCallback(const FolderString&, bool)
{
    if (fileChangeStack_.isEmpty())
        return;
    markDeleted(fileChangeStack_.last().items);
}

void MediaItemsPoolPrivate::mediaItemsFilePathChangedCallback(const FilePathString&)
{
    if (fileChangeStack_.isEmpty())
        return;
    FileChangeRecord r = popRecord();
    if (!r.items.isEmpty()) {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        if (!folderPool_.insert(r.items)) {
            takeErrorAndDump();
            r.failed = true;
        }
    }
    fileChangeStack_.append(r);
}

void MediaItemsPoolPrivate::mediaItemsPathChangedCallback(const FolderString& path)
{
    if (fileChangeStack_.isEmpty())
        return;
    FileChangeRecord r = popRecord();
    if (!r.items.isEmpty() || r.trashCount != 0) {
        WriteHold hold(itemsLock_, PoolLockOrder::Items);
        MediaList items = r.items;
        ItemTrash trash = r.trash;
        if (!folderPool_.set(path, items, trash)) {
            takeErrorAndDump();
            r.failed = true;
        }
    }
    fileChangeStack_.append(r);
}

// ---------------------------------------------------------------------------------------
// Keyword and collection requests

void MediaItemsPoolPrivate::processRequestCallback(PoolRequestPrivate& request)
{
    PoolRequestPrivate::Private* d = request.d.get();
    bool ok = true;
    if (d->requestClass == PoolRequestPrivate::VirtualPathClass) {
        switch (d->kind) {
        case PoolRequestPrivate::DeleteVirtualPath: ok = delVirtualPathCallback(request); break;
        case PoolRequestPrivate::MoveVirtualPath: ok = moveVirtualPathCallback(request); break;
        case PoolRequestPrivate::CopyVirtualPath: ok = copyVirtualPathCallback(request); break;
        case PoolRequestPrivate::FileVirtualPaths: ok = fileVirtualPathsCallback(request); break;
        default: break;
        }
    }
    if (!ok)
        logMessage(QStringLiteral("Media items pool: keyword or collection request %1 (kind %2) refused.")
                       .arg(d->id.toString())
                       .arg(d->kind));
    d->setState(ok ? PoolRequestPrivate::Done : PoolRequestPrivate::Failed);
    QMetaObject::invokeMethod(this, "processNextRequest", Qt::QueuedConnection);
}

bool MediaItemsPoolPrivate::delVirtualPathCallback(const PoolRequestPrivate& request)
{
    const auto* d = static_cast<const PRPVirtualPath::Private*>(request.d.get());
    if (d->paths.isEmpty() || !usable(d->paths.first())) {
        callbackDump(QStringLiteral("deleting a keyword or collection: no usable path"));
        return false;
    }
    const VirtualPath& path = d->paths.first();
    VirtualPathKeyOrderedPool::PathItems entries;
    {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        const VirtualPathKeyEntry* e = virtualPathPool_.find(path);
        if (!e || e->state != LoadState::DeepLoaded) {
            hold.unlock();
            callbackDump(QStringLiteral("deleting %1: not loaded").arg(path.toString()));
            return false;
        }
        // The held spellings: "People" and "people" are one keyword.
        entries = virtualPathPool_.takeItems(path, d->recursive);
    }
    DBOpDeleteVirtualPathsParamsType deleted;
    for (const auto& entry : qAsConst(entries)) {
        // The edits that lost the path go back with the request, so that an undo can file them again.
        for (const MediaItem& item : vpUpdater_->removeVirtualPathFromItems(entry.first, entry.second))
            d->editIds[entry.first].insert(item.id());
        deleted.append(entry.first);
    }
    n_.buffer->add(kWriteDeletePaths, DBOpParams::toVariant(deleted));
    return true;
}

bool MediaItemsPoolPrivate::moveVirtualPathCallback(const PoolRequestPrivate& request)
{
    const auto* d = static_cast<const PRPVirtualPath::Private*>(request.d.get());
    if (d->paths.size() != 2 || !usable(d->paths.at(0)) || !usable(d->paths.at(1))) {
        callbackDump(QStringLiteral("moving a keyword or collection: %1 paths").arg(d->paths.size()));
        return false;
    }
    const VirtualPath& from = d->paths.at(0);
    const VirtualPath& to = d->paths.at(1);
    // Refused before anything is taken: the items would have no other place to go.
    if (isSameOrBelow(to, from)) {
        callbackDump(QStringLiteral("moving %1 onto or below itself (%2)").arg(from.toString(), to.toString()));
        return false;
    }
    struct Move
    {
        VirtualPath from;
        VirtualPath to;
        MediaList items;
    };
    QVector<Move> moves;
    bool ok = true;
    {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        const VirtualPathKeyEntry* a = virtualPathPool_.find(from);
        const VirtualPathKeyEntry* b = virtualPathPool_.find(to);
        if (!a || !b || a->state != LoadState::DeepLoaded || b->state != LoadState::DeepLoaded) {
            hold.unlock();
            callbackDump(QStringLiteral("moving %1 to %2: not loaded").arg(from.toString(), to.toString()));
            return false;
        }
        const VirtualPathKeyOrderedPool::PathItems entries = virtualPathPool_.takeItems(from, d->recursive);
        for (const auto& entry : entries) {
            const VirtualPath target = reparentedPath(entry.first, from, to);
            MediaList own;
            if (!virtualPathPool_.find(target)) {
                virtualPathPool_.entryFor(target).state = LoadState::DeepLoaded;
                virtualPathPool_.addBranchFor(target, true);
                virtualPathPool_.takeError(nullptr);
            } else {
                // What the target held stays in it.
                for (const auto& held : virtualPathPool_.takeItems(target, false))
                    own += held.second;
            }
            if (virtualPathPool_.set(target, own + entry.second)) {
                moves.append({entry.first, virtualPathPool_.heldPath(target), entry.second});
            } else {
                virtualPathPool_.takeError(nullptr);
                // Back where they were: both keys stay loaded, so they must keep their items.
                virtualPathPool_.set(target, own);
                virtualPathPool_.set(entry.first, entry.second);
                virtualPathPool_.takeError(nullptr);
                ok = false;
            }
        }
    }
    DBOpDeleteVirtualPathsParamsType deleted;
    for (const Move& m : qAsConst(moves)) {
        vpUpdater_->moveVirtualPathOnItems(m.from, m.to, m.items);
        deleted.append(m.from);
    }
    n_.buffer->add(kWriteDeletePaths, DBOpParams::toVariant(deleted));
    if (!ok)
        callbackDump(QStringLiteral("moving %1 to %2: some paths stayed").arg(from.toString(), to.toString()));
    return ok;
}

bool MediaItemsPoolPrivate::copyVirtualPathCallback(const PoolRequestPrivate& request)
{
    const auto* d = static_cast<const PRPVirtualPath::Private*>(request.d.get());
    if (d->paths.size() != 2 || !usable(d->paths.at(0)) || !usable(d->paths.at(1))) {
        callbackDump(QStringLiteral("copying a keyword or collection: %1 paths").arg(d->paths.size()));
        return false;
    }
    const VirtualPath& from = d->paths.at(0);
    const VirtualPath& to = d->paths.at(1);
    if (d->recursive && isSameOrBelow(to, from)) {
        callbackDump(QStringLiteral("copying %1 into itself (%2)").arg(from.toString(), to.toString()));
        return false;
    }
    auto ready = [&](const VirtualPathKeyEntry* e) {
        return e && (e->state == LoadState::DeepLoaded || (!d->recursive && e->state == LoadState::Loaded));
    };
    QVector<QPair<VirtualPath, MediaList>> copies;
    bool ok = true;
    {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        if (!ready(virtualPathPool_.find(from)) || !ready(virtualPathPool_.find(to))) {
            hold.unlock();
            callbackDump(QStringLiteral("copying %1 to %2: not loaded").arg(from.toString(), to.toString()));
            return false;
        }
        for (const auto& entry : virtualPathPool_.copyItems(from, d->recursive)) {
            const VirtualPath target = reparentedPath(entry.first, from, to);
            MediaList own;
            if (!virtualPathPool_.find(target)) {
                virtualPathPool_.entryFor(target).state = LoadState::DeepLoaded;
                virtualPathPool_.addBranchFor(target, true);
                virtualPathPool_.takeError(nullptr);
            } else {
                for (const auto& held : virtualPathPool_.takeItems(target, false))
                    own += held.second;
            }
            if (virtualPathPool_.set(target, own + entry.second)) {
                copies.append({virtualPathPool_.heldPath(target), entry.second});
            } else {
                virtualPathPool_.takeError(nullptr);
                virtualPathPool_.set(target, own);
                virtualPathPool_.takeError(nullptr);
                ok = false;
            }
        }
    }
    for (const auto& copy : qAsConst(copies))
        vpUpdater_->copyVirtualPathToItems(copy.first, copy.second);
    return ok;
}

bool MediaItemsPoolPrivate::fileVirtualPathsCallback(const PoolRequestPrivate& request)
{
    const auto* d = static_cast<const PRPVirtualPath::Private*>(request.d.get());
    if (d->paths.isEmpty()) {
        callbackDump(QStringLiteral("filing keywords or collections: no paths"));
        return false;
    }
    QSet<QUuid> wanted;
    for (const VirtualPath& path : d->paths) {
        if (!fileable(path)) {
            callbackDump(QStringLiteral("filing %1: not a keyword or plain collection").arg(path.toString()));
            return false;
        }
        wanted += d->editIds.value(path);
    }
    const QHash<QUuid, MediaItem> held = itemsForEditIds(wanted);
    QVector<QPair<VirtualPath, MediaList>> files;
    {
        MutexHold hold(virtualPathsMutex_, PoolLockOrder::VirtualPaths);
        for (const VirtualPath& path : d->paths) {
            // Under the registered spelling, as an edit of the items' paths would file them.
            const VirtualPath registered = registry_->addVirtualPath(path);
            const VirtualPath target = registered.isValid() ? registered : path;
            MediaList items;
            VirtualPathKeyEntry* entry = nullptr; // made only when an item is held
            for (const QUuid& id : d->editIds.value(path)) {
                const auto it = held.constFind(id);
                if (it == held.constEnd())
                    continue;
                items << it.value();
                if (!entry)
                    entry = &virtualPathPool_.entryFor(target);
                // A trashed image keeps the path for its restore, out of sight as a delete left it.
                if (it.value().isDeleted()) {
                    entry->trash.insert(it.value());
                } else {
                    entry->items.insert(it.value());
                    entry->trash.remove(it.value());
                }
            }
            files.append({target, items});
        }
    }
    if (held.size() < wanted.size())
        logMessage(QStringLiteral("Media items pool: %1 of %2 edits to file again are not held any more; they are "
                                  "left out.")
                       .arg(wanted.size() - held.size())
                       .arg(wanted.size()));
    for (const auto& file : qAsConst(files))
        vpUpdater_->copyVirtualPathToItems(file.first, file.second);
    return true;
}
