#pragma once

#include <QList>
#include <QObject>
#include <QPair>

#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediapool/PoolRequest.h"
#include "FrameworkLib/mediapool/PoolTypes.h"

using MediaItemChangeList = QList<QPair<MediaItem, MediaItem>>; // (item, clone of its identity before)

// The media items pool's listener for everything that changes which keywords and
// collections items belong to: items entering or leaving the catalogue are passed on at
// once; items whose virtual paths change are collected (with a clone made before the new
// paths are stored, so it still holds the old ones) and passed on together when the change
// is complete. Also the handler (id 6) through which the pool rewrites items' paths when a
// keyword or collection is deleted, moved or copied; it ignores what it announced itself.
//
// Notifications run in the notifying thread under the send lock, which serialises them, so
// the pending list needs no lock of its own.
class VirtualPathsUpdaterPrivate : public QObject, public MediaItemHandler<MediaItemHandlerMode::All>
{
    Q_OBJECT
public:
    static constexpr int kHandlerId = 6;

    explicit VirtualPathsUpdaterPrivate(QObject* parent = nullptr);
    ~VirtualPathsUpdaterPrivate() override;

    // Whether a property id is one of the three views of an item's virtual paths.
    static bool isVirtualPathProperty(MediaItemPropertyID id);

    void poolItemsEvent(int sender, const QList<MediaItem>& items, int kind) override;
    void itemContentAboutToBeReplaced(int sender, const MediaItem& item, const MediaItem& newItem) override;
    void itemPropertyAboutToChange(int sender, const MediaItem& item, MediaItemPropertyID id,
                                   const QVariant& newValue) override;
    void itemPropertiesAboutToChange(int sender, const MediaItem& item, const QVector<MediaItemPropertyID>& ids,
                                     const QVector<QVariant>& values) override;
    void itemsPropertyAboutToChange(int sender, const QList<MediaItem>& items, MediaItemPropertyID id,
                                    const QVariant& value) override;
    void itemsPropertyValuesAboutToChange(int sender, const QList<MediaItem>& items, MediaItemPropertyID id,
                                          const QVector<QVariant>& values) override;
    void itemChanged(int sender, const MediaItem& item) override;
    void itemsChanged(int sender, const QList<MediaItem>& items) override;

    // Item rewrites for the pool's delete, move and copy of a path. A path is matched by its
    // levels without regard to letter case, as the registry keeps it.
    // Takes the path off the items that hold it, in one announcement; returns those items.
    MediaList removeVirtualPathFromItems(const VirtualPath& path, const MediaList& items);
    // Every item gets the new path in place of the old one; returns the items.
    MediaList moveVirtualPathOnItems(const VirtualPath& oldPath, const VirtualPath& newPath, const MediaList& items);
    // Adds the path to the items that lack it; returns those items.
    MediaList copyVirtualPathToItems(const VirtualPath& path, const MediaList& items);

    int pendingChangeCount() const { return pendingChanges_.size(); }

signals:
    void doProcessRequest(PoolRequestPrivate& request);
    void doUpdateVPSForAdded(MediaList mis);
    void doUpdateVPSForDeleted(MediaList mis);
    void doUpdateVPSForChanged(MediaItemChangeList mis);

public slots:
    // Runs in the updater's thread: re-emits the request there.
    void prepareProcessRequest(PoolRequestPrivate request);

private:
    void note(const MediaItem& item);
    void flush();

    MediaItemChangeList pendingChanges_;
};
