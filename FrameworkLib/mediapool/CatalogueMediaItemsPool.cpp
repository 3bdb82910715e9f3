#include "FrameworkLib/mediapool/CatalogueMediaItemsPool.h"

#include <mutex>
#include <vector>

#include <QCoreApplication>

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOpsBuffer.h"
#include "FrameworkLib/db/DBOpsUncommitedCache.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/mediapool/PoolBridges.h"

namespace {

// What the pool reaches through its neighbours; all of it lives in the loading thread.
struct PoolParts
{
    DBIdProvider ids;
    std::unique_ptr<MediaItemsPoolLoader> loader;
    std::unique_ptr<DBOpsBuffer> buffer;
    std::unique_ptr<DBOpsUncommitedCache> cache;
    std::unique_ptr<PoolLoaderBridge> loaderBridge;
    std::unique_ptr<PoolWriteBufferBridge> bufferBridge;
    std::unique_ptr<PoolUncommittedCacheBridge> cacheBridge;
};

class BoundCataloguePool : public CataloguePool
{
public:
    explicit BoundCataloguePool(std::shared_ptr<MediaItemsPoolPrivate> pool) : pool_(std::move(pool)) {}

    bool keepsEdits() const override { return pool_ != nullptr; }
    bool hasPendingChanges() override { return pool_ && pool_->hasPendingChanges(); }
    void flushChangesAndWait() override
    {
        if (pool_)
            pool_->flushAndWait();
    }

private:
    std::shared_ptr<MediaItemsPoolPrivate> pool_;
};

// Holds what is left to the process's end. The holder is never destroyed and stays reachable
// from here, so the kept objects are held, not lost, until the process ends.
void keepUntilProcessEnd(MediaItemsPoolPrivate* pool, std::shared_ptr<PoolParts> parts)
{
    struct Kept
    {
        std::mutex mutex;
        std::vector<MediaItemsPoolPrivate*> pools;
        std::vector<std::shared_ptr<PoolParts>> parts;
    };
    static Kept* const kept = new Kept;
    std::lock_guard<std::mutex> lock(kept->mutex);
    kept->pools.push_back(pool);
    kept->parts.push_back(std::move(parts));
}

} // namespace

std::shared_ptr<MediaItemsPoolPrivate> MediaItemsPoolFactory::makeDatabasePool(const std::shared_ptr<DBThread>& thread)
{
    if (!thread)
        return nullptr;
    registerPoolMetaTypes();
    auto parts = std::make_shared<PoolParts>();
    QThread* target = thread.get();
    parts->ids.setOwnerThread(target);
    parts->loader = std::make_unique<MediaItemsPoolLoader>(thread, parts->ids);
    parts->buffer = std::make_unique<DBOpsBuffer>(parts->ids);
    parts->cache = std::make_unique<DBOpsUncommitedCache>(DBOpsUncommitedCache::MemoryStore);
    parts->loaderBridge = std::make_unique<PoolLoaderBridge>(parts->loader.get());
    parts->bufferBridge = std::make_unique<PoolWriteBufferBridge>(parts->buffer.get());
    parts->cacheBridge = std::make_unique<PoolUncommittedCacheBridge>(parts->cache.get());
    const QList<QObject*> movers = {parts->loader.get(),       parts->buffer.get(),       parts->cache.get(),
                                    parts->loaderBridge.get(), parts->bufferBridge.get(), parts->cacheBridge.get()};
    for (QObject* o : movers)
        o->moveToThread(target);

    MediaItemsPoolPrivate::Neighbours n;
    n.loader = parts->loaderBridge.get();
    n.buffer = parts->bufferBridge.get();
    n.cache = parts->cacheBridge.get();
    n.idProvider = &parts->ids;
    // The pool becomes the thread's quit gate and starts it; nothing is written or searched
    // before the pool is handed out, so the notices can be joined after that.
    auto* pool = new MediaItemsPoolPrivate(thread, n);
    parts->bufferBridge->attach(pool);
    parts->cacheBridge->attach(pool);
    // The deleter keeps the parts until the pool is gone. The process's binding lets go of
    // the pool only when static objects are destroyed, after the application object and
    // perhaps the item handlers' registry: then pool and parts are left to the process's end.
    return std::shared_ptr<MediaItemsPoolPrivate>(pool, [parts](MediaItemsPoolPrivate* p) {
        if (!QCoreApplication::instance()) {
            keepUntilProcessEnd(p, parts);
            return;
        }
        delete p;
    });
}

std::shared_ptr<CataloguePool> MediaItemsPoolFactory::makePool(const std::shared_ptr<DBThread>& loaderThread)
{
    const std::shared_ptr<PoolBinding> binding = PoolBinding::current();
    binding->setDatabasePoolFactory(
        [](const std::shared_ptr<DBThread>& thread) -> std::shared_ptr<AbstractMediaItemsPoolPrivate> {
            return makeDatabasePool(thread);
        });
    std::shared_ptr<AbstractMediaItemsPoolPrivate> kept;
    if (!binding->initializeForCatalogue(loaderThread, &kept))
        return std::make_shared<BoundCataloguePool>(nullptr);
    return std::make_shared<BoundCataloguePool>(std::dynamic_pointer_cast<MediaItemsPoolPrivate>(kept));
}
