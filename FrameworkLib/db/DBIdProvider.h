#pragma once

#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

#include <QPair>
#include <QUuid>
#include <QVariant>

#include <memory>

class MasterMediaItemData;
class QObject;
class QSqlDatabase;
class QThread;

// The catalogue's own numbering of attribute values (AttributeValues of the main file)
// and virtual paths (VirtualPaths of the second file), kept in memory so that an
// operation turns a value or a path into its row id, or gets a new one, without a query;
// with the registry of loaded items and their master records. A handle: copies share one
// record and see each other's changes at once.
//
// The id tables and counters take no lock: they are changed on the owner thread only
// (asserted once an owner is set). The item registry has its own read-write lock. Ids
// are never handed out twice: both counters only grow, loading raises them past every
// stored id and the files' counter rows, and a released path keeps its id taken.
class DBIdProvider
{
public:
    // Attribute ids run from 1 to this.
    static constexpr qint64 kAttributeCount = 22;

    DBIdProvider();
    // Owner thread = the calling thread; with load, the attribute values from main, then
    // the virtual paths from extra (with main's links).
    DBIdProvider(const QSqlDatabase& main, const QSqlDatabase& extra, bool load);

    void setOwnerThread(QThread* thread);
    QThread* ownerThread() const;

    // Loading adds to what is there; a failing statement changes nothing (logged).
    bool loadAttributeValues(const QSqlDatabase& main);
    // links (the main file, optional) raises the next path id past every linked id.
    bool loadVirtualPaths(const QSqlDatabase& extra, const QSqlDatabase* links = nullptr);

    // The value in the type of its attribute (float, integer or text); invalid for an
    // attribute outside 1..22 or a number that is not finite. -0 becomes 0.
    static QVariant normalizedValue(qint64 attributeId, const QVariant& value);

    // -1 when the attribute or value is unknown.
    qint64 attributeValueId(qint64 attributeId, const QVariant& value) const;
    // The new id; -1 (logged) for a value that cannot be stored or when the ids ran out.
    qint64 addAttributeValue(qint64 attributeId, const QVariant& value);
    // A value id is pending from addAttributeValue until a query that writes its row has
    // committed; loaded ids are never pending. Whoever links a pending id writes its row too.
    bool isAttributeValuePending(qint64 valueId) const;
    void settleAttributeValues(const QList<qint64>& valueIds);
    // (-1, empty text) for an unknown id.
    QPair<qint64, QVariant> attributeValue(qint64 valueId) const;
    qint64 nextValueId() const;

    qint64 virtualPathId(const VirtualPath& path) const;
    qint64 addVirtualPath(const VirtualPath& path);
    // The path's id (which stays taken), or -1 when it had none.
    qint64 releaseVirtualPath(const VirtualPath& path);
    // Withdraws the id: its path no longer finds it (the id stays taken). Nothing when the
    // id is unknown or already withdrawn.
    void withdrawVirtualPathId(qint64 id);
    // Ids whose VirtualPaths rows owner is writing: until settled, an operation that links
    // one waits for owner (an owner gone unsettled counts as failed).
    void setVirtualPathsPending(const QList<qint64>& pathIds, QObject* owner);
    void settleVirtualPaths(const QList<qint64>& pathIds);
    bool isVirtualPathPending(qint64 id) const;
    // The owner writing the id's row; nullptr when none is, or the owner is gone.
    QObject* pendingVirtualPathOwner(qint64 id) const;
    bool containsVirtualPathId(qint64 id) const;
    VirtualPath virtualPath(qint64 id) const;
    qint64 nextPathId() const;
    // Every path that has an id, in no particular order.
    QList<VirtualPath> virtualPaths() const;

    // The registered item, or a new empty item (null id, not registered).
    MediaItem findItem(const QUuid& id) const;
    // Replaces an item registered under the same id.
    void registerItem(const MediaItem& item);
    // Runs f with the registry locked for reading, for looking up many ids at once.
    template <class F> void withItemsLocked(F f) const;
    MediaItem registeredItemLocked(const QUuid& id) const;

    // One shared record per master id, made on first use.
    std::shared_ptr<MasterMediaItemData> masterRecord(const QUuid& masterId);

    bool sharesWith(const DBIdProvider& other) const { return d_ == other.d_; }

private:
    struct Private;
    void lockItemsForRead() const;
    void unlockItems() const;
    void checkOwner(const char* what) const;
    std::shared_ptr<Private> d_;
};

template <class F> void DBIdProvider::withItemsLocked(F f) const
{
    lockItemsForRead();
    struct Unlock
    {
        const DBIdProvider* p;
        ~Unlock() { p->unlockItems(); }
    } unlock{this};
    f();
}
