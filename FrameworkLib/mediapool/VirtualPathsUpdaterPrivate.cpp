#include "FrameworkLib/mediapool/VirtualPathsUpdaterPrivate.h"

#include "FrameworkLib/virtualpaths/VirtualPaths.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPreset.h"

namespace {

using P = MediaItemPropertyID;

// The item's paths without those that name the same levels as path (any letter case).
VirtualPathSet without(const VirtualPaths& vps, const VirtualPath& path, bool* found)
{
    const QString key = VirtualPathsPreset::identity(path);
    VirtualPathSet all = vps.toSet();
    bool hit = false;
    for (auto it = all.begin(); it != all.end();) {
        if (it->schemeType() == path.schemeType() && VirtualPathsPreset::identity(*it) == key) {
            it = all.erase(it);
            hit = true;
        } else {
            ++it;
        }
    }
    if (found)
        *found = hit;
    return all;
}

} // namespace

VirtualPathsUpdaterPrivate::VirtualPathsUpdaterPrivate(QObject* parent)
    : QObject(parent), MediaItemHandler<MediaItemHandlerMode::All>(kHandlerId)
{
    qRegisterMetaType<MediaItemChangeList>("MediaItemChangeList");
}

VirtualPathsUpdaterPrivate::~VirtualPathsUpdaterPrivate()
{
    // Notifications read pendingChanges_: leave the list before it goes. What is still
    // pending is dropped unannounced.
    stopListening();
}

bool VirtualPathsUpdaterPrivate::isVirtualPathProperty(MediaItemPropertyID id)
{
    return quint32(id) >= quint32(P::MPR_VirtualPaths) && quint32(id) <= quint32(P::MPR_CollectionPaths);
}

void VirtualPathsUpdaterPrivate::note(const MediaItem& item)
{
    // Before-notifications come ahead of the store, so the clone still holds the old paths.
    pendingChanges_.append(qMakePair(item, item.cloneIdentity()));
}

void VirtualPathsUpdaterPrivate::flush()
{
    if (pendingChanges_.isEmpty())
        return;
    const MediaItemChangeList changes = pendingChanges_;
    pendingChanges_.clear();
    emit doUpdateVPSForChanged(changes);
}

void VirtualPathsUpdaterPrivate::poolItemsEvent(int, const QList<MediaItem>& items, int kind)
{
    // Never sent back to its own sender, so no sender test. 0 and 2 add, 1 and 3 remove.
    if (kind == 0 || kind == 2)
        emit doUpdateVPSForAdded(items);
    else if (kind == 1 || kind == 3)
        emit doUpdateVPSForDeleted(items);
}

void VirtualPathsUpdaterPrivate::itemContentAboutToBeReplaced(int sender, const MediaItem& item,
                                                              const MediaItem& newItem)
{
    if (sender == kHandlerId || item.virtualPaths() == newItem.virtualPaths())
        return;
    note(item);
}

void VirtualPathsUpdaterPrivate::itemPropertyAboutToChange(int sender, const MediaItem& item, MediaItemPropertyID id,
                                                           const QVariant&)
{
    if (sender != kHandlerId && isVirtualPathProperty(id))
        note(item);
}

void VirtualPathsUpdaterPrivate::itemPropertiesAboutToChange(int sender, const MediaItem& item,
                                                             const QVector<MediaItemPropertyID>& ids,
                                                             const QVector<QVariant>&)
{
    if (sender == kHandlerId)
        return;
    for (MediaItemPropertyID id : ids) {
        if (isVirtualPathProperty(id)) {
            note(item);
            return;
        }
    }
}

void VirtualPathsUpdaterPrivate::itemsPropertyAboutToChange(int sender, const QList<MediaItem>& items,
                                                            MediaItemPropertyID id, const QVariant&)
{
    if (sender == kHandlerId || !isVirtualPathProperty(id))
        return;
    for (const MediaItem& item : items)
        note(item);
}

void VirtualPathsUpdaterPrivate::itemsPropertyValuesAboutToChange(int sender, const QList<MediaItem>& items,
                                                                  MediaItemPropertyID id, const QVector<QVariant>&)
{
    if (sender == kHandlerId || !isVirtualPathProperty(id))
        return;
    for (const MediaItem& item : items)
        note(item);
}

void VirtualPathsUpdaterPrivate::itemChanged(int sender, const MediaItem&)
{
    if (sender != kHandlerId)
        flush();
}

void VirtualPathsUpdaterPrivate::itemsChanged(int sender, const QList<MediaItem>&)
{
    if (sender != kHandlerId)
        flush();
}

MediaList VirtualPathsUpdaterPrivate::removeVirtualPathFromItems(const VirtualPath& path, const MediaList& items)
{
    MediaList changed;
    QVector<QVariant> values;
    for (const MediaItem& item : items) {
        bool found = false;
        const VirtualPathSet rest = without(item.virtualPaths(), path, &found);
        if (!found)
            continue;
        changed << item;
        values << QVariant::fromValue(VirtualPaths(rest));
    }
    if (changed.isEmpty())
        return changed;
    MediaItemSendLock lock;
    notifyItemsPropertyValuesAboutToChange(changed, P::MPR_VirtualPaths, values);
    for (int i = 0; i < changed.size(); ++i) {
        MediaItem target = changed[i];
        target.setProperty(P::MPR_VirtualPaths, values[i]);
    }
    notifyItemsChanged(changed);
    return changed;
}

MediaList VirtualPathsUpdaterPrivate::moveVirtualPathOnItems(const VirtualPath& oldPath, const VirtualPath& newPath,
                                                             const MediaList& items)
{
    for (const MediaItem& item : items) {
        VirtualPaths moved(without(item.virtualPaths(), oldPath, nullptr));
        moved.insert(newPath);
        setItemProperty(item, P::MPR_VirtualPaths, QVariant::fromValue(moved));
    }
    return items;
}

MediaList VirtualPathsUpdaterPrivate::copyVirtualPathToItems(const VirtualPath& path, const MediaList& items)
{
    MediaList changed;
    for (const MediaItem& item : items) {
        VirtualPaths vps = item.virtualPaths();
        if (vps.contains(path, VirtualPaths::ContainsExact))
            continue;
        vps.insert(path);
        setItemProperty(item, P::MPR_VirtualPaths, QVariant::fromValue(vps));
        changed << item;
    }
    return changed;
}

void VirtualPathsUpdaterPrivate::prepareProcessRequest(PoolRequestPrivate request)
{
    emit doProcessRequest(request);
}
