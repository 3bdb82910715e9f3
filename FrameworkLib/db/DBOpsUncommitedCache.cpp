#include "FrameworkLib/db/DBOpsUncommitedCache.h"

#include <QThread>

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBOpsUncommitedCachePrivate.h"

namespace {

enum class Handling
{
    Cache,
    Withdraw,
    Ignore,
    Invalid,
};

Handling handlingOf(int type)
{
    switch (type) {
    case DBOpAdd:
    case DBOpMediaUpdate:
    case DBOpEditUpdate:
    case DBOpEditFieldsUpdate:
    case DBOpMove:
    case DBOpMoveAll: return Handling::Cache;
    case DBOpMarkDeleted:
    case DBOpRemove:
    case DBOpPurge: return Handling::Withdraw;
    case DBOpSidecarUpdate:
    case DBOpMediaFileUpdate:
    case DBOpVirtualPathsDelete: return Handling::Ignore;
    default: return Handling::Invalid;
    }
}

} // namespace

DBOpsUncommitedCache::DBOpsUncommitedCache(int storeKind, QObject* parent) : QObject(parent)
{
    switch (storeKind) {
    case DatabaseStore: store_ = std::make_unique<DatabasePrivate>(); break;
    case MemoryStore: store_ = std::make_unique<MemoryPrivate>(); break;
    case FullTextStore: store_ = std::make_unique<FTSDatabasePrivate>(); break;
    default: break;
    }
}

DBOpsUncommitedCache::~DBOpsUncommitedCache() = default;

bool DBOpsUncommitedCache::storeOpen() const
{
    return store_ && store_->isOpen();
}

bool DBOpsUncommitedCache::setEnabled(bool enabled)
{
    if (!store_)
        return !enabled;
    if (store_->isOpen() == enabled)
        return true;
    return enabled ? store_->open() : store_->close();
}

bool DBOpsUncommitedCache::isEnabled() const
{
    return storeOpen();
}

bool DBOpsUncommitedCache::filterMediaItemsChange(int type, const MediaList& items)
{
    if (!storeOpen() || type != DBOpEditUpdate || !store_->runsFilters())
        return false;
    store_->runFilters(items);
    return true;
}

bool DBOpsUncommitedCache::cacheMediaItemsChange(int type, const MediaList& items)
{
    if (!storeOpen())
        return false;
    switch (handlingOf(type)) {
    case Handling::Cache: store_->cacheMediaItems(items); break;
    case Handling::Withdraw: store_->withdrawMediaItems(items); break;
    case Handling::Ignore: return true;
    case Handling::Invalid: return false;
    }
    for (const MediaItem& item : items)
        ++counts_[item.id()];
    return true;
}

bool DBOpsUncommitedCache::discardMediaItemsChange(int type, const MediaList& items, int outcome)
{
    if (!storeOpen())
        return false;
    const Handling handling = handlingOf(type);
    if (handling == Handling::Ignore)
        return true;
    if (handling == Handling::Invalid)
        return false;
    QList<QUuid> released;
    for (const MediaItem& item : items) {
        const auto it = counts_.find(item.id());
        if (it == counts_.end())
            continue;
        if (--it.value() == 0) {
            counts_.erase(it);
            released.append(item.id());
        }
    }
    if (outcome == DBOp::Done)
        store_->discardEdits(released);
    else
        store_->abandonEdits(released);
    return true;
}

void DBOpsUncommitedCache::attachFilter(DBOpsUncommitedCacheFilter* filter, bool replace, MediaList* ins,
                                        MediaList* outs)
{
    filter->moveToThread(thread());
    connect(filter, &DBOpsUncommitedCacheFilter::filteredIns, this, &DBOpsUncommitedCache::filteredIns);
    connect(filter, &DBOpsUncommitedCacheFilter::filteredOuts, this, &DBOpsUncommitedCache::filteredOuts);
    filter->collecting = true;
    DBOpsUncommitedCacheFilter* displaced = store_->registerFilter(filter, replace);
    if (displaced == filter) {
        // Not entered: nothing was seeded and nobody owns it.
        delete filter;
        if (ins)
            ins->clear();
        if (outs)
            outs->clear();
        return;
    }
    if (displaced)
        displaced->deleteLater();
    if (ins)
        *ins = filter->pendingIns;
    if (outs)
        *outs = filter->pendingOuts;
    filter->collecting = false;
    filter->pendingIns.clear();
    filter->pendingOuts.clear();
}

void DBOpsUncommitedCache::addSearchFilter(const UniPath& path, const ParsedSearch& search, MediaList* ins,
                                           MediaList* outs, const QUuid& id)
{
    if (!storeOpen())
        return;
    attachFilter(new DBOpsUncommitedCacheSearchFilter(path, search, id), true, ins, outs);
}

void DBOpsUncommitedCache::removeSearchFilter()
{
    if (!storeOpen())
        return;
    const UniPath path = store_->searchFilterPath();
    if (path.kind() == UniPath::NoPath)
        return;
    if (DBOpsUncommitedCacheFilter* filter = store_->takeFilter(DBOpsUncommitedCacheFilter::SearchKind, path))
        filter->deleteLater();
}

void DBOpsUncommitedCache::unwatchDynamicVirtualPaths()
{
    if (!storeOpen())
        return;
    const QList<DBOpsUncommitedCacheFilter*> taken
        = store_->takeFilters(DBOpsUncommitedCacheFilter::DynamicPathKind, store_->dynamicPathFilterPaths());
    for (DBOpsUncommitedCacheFilter* filter : taken)
        filter->deleteLater();
}

void DBOpsUncommitedCache::watchDynamicVirtualPath(const VirtualPath& path)
{
    if (!storeOpen())
        return;
    const UniPath scope(path, false);
    if (store_->hasFilter(DBOpsUncommitedCacheFilter::DynamicPathKind, scope))
        return;
    attachFilter(new DBOpsUncommitedCacheDynamicPathFilter(scope), false, nullptr, nullptr);
}

bool DBOpsUncommitedCache::hasFilter(int kind, const UniPath& path) const
{
    return store_ && store_->hasFilter(kind, path);
}

int DBOpsUncommitedCache::filterCount(int kind) const
{
    return store_ ? store_->filterCount(kind) : 0;
}

QDebug operator<<(QDebug debug, const DBOpsUncommitedCache& cache)
{
    QDebugStateSaver saver(debug);
    QStringList parts;
    for (auto it = cache.counts_.constBegin(); it != cache.counts_.constEnd(); ++it)
        parts.append(QStringLiteral("(%1,%2)").arg(it.key().toString()).arg(it.value()));
    debug.noquote().nospace() << '[' << parts.join(QLatin1Char(',')) << ']';
    return debug;
}
