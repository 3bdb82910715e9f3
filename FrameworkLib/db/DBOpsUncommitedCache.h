#pragma once

#include <QDebug>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <memory>

#include "FrameworkLib/db/DBOpsUncommitedCacheFilter.h"

class DBOpsUncommitedCachePrivate;

// Holds the items of catalogue operations that have started and are not yet committed,
// and runs the open searches and watched smart collections over them, so that a view sees
// a change before the catalogue does. Lives in the media items pool's loading thread.
// Receivers of filteredIns and filteredOuts must be connected queued: the views emit while
// the store's mutex is held.
class DBOpsUncommitedCache : public QObject
{
    Q_OBJECT
public:
    enum StoreKind
    {
        DatabaseStore = 0,
        MemoryStore = 1,
        FullTextStore = 2,
    };

    // Another kind number gives no store: the cache can never be enabled.
    explicit DBOpsUncommitedCache(int storeKind, QObject* parent = nullptr);
    ~DBOpsUncommitedCache() override;

    bool setEnabled(bool enabled);
    bool isEnabled() const;

    // Creates the search's view; the cached items it takes land in *ins, the others in
    // *outs. A view already open on the same scope is replaced (deleted later).
    void addSearchFilter(const UniPath& path, const ParsedSearch& search, MediaList* ins, MediaList* outs,
                         const QUuid& id);
    // Safe from any thread.
    void removeSearchFilter();
    void unwatchDynamicVirtualPaths();

    bool hasFilter(int kind, const UniPath& path) const;
    int filterCount(int kind) const;
    // Pending changes per item id.
    QHash<QUuid, int> pendingCounts() const { return counts_; }
    // The store itself, for inspection.
    DBOpsUncommitedCachePrivate* store() const { return store_.get(); }

public slots:
    bool filterMediaItemsChange(int type, const MediaList& items);
    bool cacheMediaItemsChange(int type, const MediaList& items);
    // outcome is the operation's ending (DBOp::Outcome); a write that failed or was canceled
    // never reaches the catalogue, so the views that took its items in drop them.
    bool discardMediaItemsChange(int type, const MediaList& items, int outcome = 0);
    void watchDynamicVirtualPath(const VirtualPath& path);

signals:
    void filteredOuts(const UniPath& path, const MediaList& mis, const QVariant& data);
    void filteredIns(const UniPath& path, const MediaList& mis, const QVariant& data);

private:
    bool storeOpen() const;
    void attachFilter(DBOpsUncommitedCacheFilter* filter, bool replace, MediaList* ins, MediaList* outs);

    QHash<QUuid, int> counts_;
    std::unique_ptr<DBOpsUncommitedCachePrivate> store_;

    friend QDebug operator<<(QDebug debug, const DBOpsUncommitedCache& cache);
};

QDebug operator<<(QDebug debug, const DBOpsUncommitedCache& cache);
