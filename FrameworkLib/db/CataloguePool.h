#pragma once

#include <memory>

class DBThread;

// The media items pool as the catalogue manager sees it. The pool library implements it
// and installs a CataloguePoolFactory through Service<CataloguePoolFactory>; the manager
// owns the pool it makes and lets go of it at shutdown, so a later manager never inherits
// a pool bound to a loading thread that has ended.
class CataloguePool
{
public:
    virtual ~CataloguePool() = default;
    // False for the lightweight pool, which keeps changes in memory only.
    virtual bool keepsEdits() const = 0;
    // Changes wait in the pool to be written.
    virtual bool hasPendingChanges() = 0;
    // Writes the pending changes on the loading thread and returns once that is done;
    // returns at once when the loading thread does not run or is quitting.
    virtual void flushChangesAndWait() = 0;
};

class CataloguePoolFactory
{
public:
    virtual ~CataloguePoolFactory() = default;
    // A new pool working on loaderThread (not started yet; the manager starts it after
    // this returns), or the lightweight pool when loaderThread is null. Null when no pool
    // can be made.
    virtual std::shared_ptr<CataloguePool> makePool(const std::shared_ptr<DBThread>& loaderThread) = 0;
};
