#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QMutex>
#include <QString>

class AbstractMediaItemsPoolPrivate;
class DBThread;

// Chooses, once, the pool implementation that every front end of the process shares: the
// catalogue-backed pool when the database manager's initialisation binds first with the
// pool's database thread, the lightweight pool otherwise.
//
// Front ends and the virtual-paths pool bind at their first operation, not when they are
// made, so that a client made early in start-up does not fix the run on the pool that
// saves nothing. Binding is thread-safe: one body runs, concurrent binders wait for it.
class PoolBinding
{
public:
    using DatabasePoolFactory
        = std::function<std::shared_ptr<AbstractMediaItemsPoolPrivate>(const std::shared_ptr<DBThread>& thread)>;

    PoolBinding();
    ~PoolBinding();
    PoolBinding(const PoolBinding&) = delete;
    PoolBinding& operator=(const PoolBinding&) = delete;

    // The binding in force: one installed through Service<PoolBinding> (tests), else the
    // process's own.
    static std::shared_ptr<PoolBinding> current();

    // Makes the catalogue-backed pool from its database thread; set once at start-up.
    void setDatabasePoolFactory(DatabasePoolFactory factory);

    // The pool factory: the first call chooses the implementation (the catalogue-backed
    // pool for a non-empty thread, the lightweight one otherwise) and records binder as
    // the one that chose; every call returns the implementation.
    std::shared_ptr<AbstractMediaItemsPoolPrivate> bind(const std::shared_ptr<DBThread>& thread, const QString& binder);

    // The database manager's pool initialisation: binds with the thread (empty unless both
    // catalogue databases are open) and hands out the implementation in keep. False, with
    // a logged error, when the run is on the lightweight pool: start-up must report it
    // rather than run without keeping edits.
    bool initializeForCatalogue(const std::shared_ptr<DBThread>& thread,
                                std::shared_ptr<AbstractMediaItemsPoolPrivate>* keep);

    // Null until the first bind.
    std::shared_ptr<AbstractMediaItemsPoolPrivate> implementation() const;
    bool litePoolInUse() const;
    // Who made the first bind; empty before it.
    QString boundBy() const;

private:
    std::once_flag once_;
    mutable QMutex mutex_; // guards the members below
    DatabasePoolFactory databasePoolFactory_;
    std::shared_ptr<AbstractMediaItemsPoolPrivate> implementation_;
    bool litePoolInUse_ = false;
    QString boundBy_;
};
