#pragma once

#include <memory>

#include "FrameworkLib/db/CataloguePool.h"

class DBThread;
class MediaItemsPoolPrivate;

// Makes the catalogue-backed pool for the database manager: on the manager's loading
// thread, the catalogue loader, the write buffer and the uncommitted-changes cache (memory
// store) with a fresh id provider owned by that thread, joined to the pool through its
// bridges. The pool becomes the process's pool through the binding in force; when a front
// end bound the run to the lightweight pool first, or no loading thread is given, the
// answer keeps no edits and the manager says so.
class MediaItemsPoolFactory : public CataloguePoolFactory
{
public:
    std::shared_ptr<CataloguePool> makePool(const std::shared_ptr<DBThread>& loaderThread) override;

    // The catalogue-backed pool and its neighbours on thread (not started yet); the
    // neighbours are released after the pool.
    static std::shared_ptr<MediaItemsPoolPrivate> makeDatabasePool(const std::shared_ptr<DBThread>& thread);
};
