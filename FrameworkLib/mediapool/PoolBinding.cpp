#include "FrameworkLib/mediapool/PoolBinding.h"

#include <QMutexLocker>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediapool/LiteMediaItemsPoolPrivate.h"

PoolBinding::PoolBinding() = default;
PoolBinding::~PoolBinding() = default;

std::shared_ptr<PoolBinding> PoolBinding::current()
{
    if (std::shared_ptr<PoolBinding> installed = Service<PoolBinding>::get())
        return installed;
    // Released at exit, after every front end that holds a copy of the implementation.
    static const std::shared_ptr<PoolBinding> process = std::make_shared<PoolBinding>();
    return process;
}

void PoolBinding::setDatabasePoolFactory(DatabasePoolFactory factory)
{
    QMutexLocker lock(&mutex_);
    databasePoolFactory_ = std::move(factory);
}

std::shared_ptr<AbstractMediaItemsPoolPrivate> PoolBinding::bind(const std::shared_ptr<DBThread>& thread,
                                                                 const QString& binder)
{
    std::call_once(once_, [&] {
        DatabasePoolFactory factory;
        {
            QMutexLocker lock(&mutex_);
            factory = databasePoolFactory_;
        }
        std::shared_ptr<AbstractMediaItemsPoolPrivate> made;
        if (thread && factory)
            made = factory(thread);
        else if (thread)
            logMessage(QStringLiteral("[Error] - MediaItemsPool: no catalogue-backed pool is available; "
                                      "the run keeps items in memory only."));
        const bool lite = !made;
        if (lite)
            made = std::make_shared<LiteMediaItemsPoolPrivate>();
        QMutexLocker lock(&mutex_);
        implementation_ = std::move(made);
        litePoolInUse_ = lite;
        boundBy_ = binder;
    });
    QMutexLocker lock(&mutex_);
    return implementation_;
}

bool PoolBinding::initializeForCatalogue(const std::shared_ptr<DBThread>& thread,
                                         std::shared_ptr<AbstractMediaItemsPoolPrivate>* keep)
{
    logMessage(QStringLiteral("Initializing MediaItemsPool..."));
    std::shared_ptr<AbstractMediaItemsPoolPrivate> implementation = bind(thread, QStringLiteral("DBManager"));
    if (keep)
        *keep = implementation;
    if (litePoolInUse()) {
        const QString first = boundBy();
        if (first == QLatin1String("DBManager"))
            logMessage(QStringLiteral("[Error] - MediaItemsPool initialization failed: the catalogue is not open; "
                                      "edits will not be kept."));
        else
            logMessage(QStringLiteral("[Error] - MediaItemsPool initialization failed: pool \"%1\" was used before "
                                      "the catalogue opened and bound the run to the pool that keeps no edits.")
                           .arg(first));
        return false;
    }
    logMessage(QStringLiteral("MediaItemsPool initialized."));
    return true;
}

std::shared_ptr<AbstractMediaItemsPoolPrivate> PoolBinding::implementation() const
{
    QMutexLocker lock(&mutex_);
    return implementation_;
}

bool PoolBinding::litePoolInUse() const
{
    QMutexLocker lock(&mutex_);
    return litePoolInUse_;
}

QString PoolBinding::boundBy() const
{
    QMutexLocker lock(&mutex_);
    return boundBy_;
}
