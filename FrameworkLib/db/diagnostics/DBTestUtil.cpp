#include "FrameworkLib/db/diagnostics/DBTestUtil.h"

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace DBTestUtil {

struct DBData::Private
{
    std::shared_ptr<DBThread> thread;
    std::unique_ptr<DBIdProvider> ids1 = std::make_unique<DBIdProvider>();
    std::unique_ptr<DBIdProvider> ids2 = std::make_unique<DBIdProvider>();
    QPointer<MediaItemsPoolLoader> loader;
    QSqlDatabase dbMain;
    QSqlDatabase dbExtra;
    // Set by handlers on the loading thread, read by wait on the checks' thread.
    std::atomic<bool> done{false};
    bool started = false;

    void dropThread()
    {
        // The manager removes its connections at shutdown; no handle may outlive them.
        dbMain = QSqlDatabase();
        dbExtra = QSqlDatabase();
        // A loader whose thread never ran would never see the thread finish.
        if (loader && !started)
            delete loader.data();
        thread.reset();
    }

    ~Private()
    {
        if (DBManager::isOpen()) {
            dropThread();
            DBManager::shutdown();
        } else if (loader && !started) {
            delete loader.data();
        }
        ids1.reset();
        ids2.reset();
    }
};

DBData::DBData(const QString& name, int options, bool start) : d(std::make_shared<Private>())
{
    Q_UNUSED(name);
    DBManager::init(options);
    d->dbMain = DBManager::dbMain().dbConnection();
    d->dbExtra = DBManager::dbExtra().dbConnection();
    d->ids1 = std::make_unique<DBIdProvider>(d->dbMain, d->dbExtra, false);
    d->ids2 = std::make_unique<DBIdProvider>(d->dbMain, d->dbExtra, false);
    d->thread = DBManager::loaderThread();
    if (d->thread) {
        auto* loader = new MediaItemsPoolLoader(d->thread, *d->ids1);
        loader->moveToThread(d->thread.get());
        QObject::connect(d->thread.get(), &QThread::finished, loader, &QObject::deleteLater);
        d->loader = loader;
    }
    if (start)
        this->start();
}

DBData::~DBData() = default;

void DBData::start()
{
    if (!d->thread || d->started)
        return;
    d->ids1->loadAttributeValues(d->dbMain);
    d->ids1->loadVirtualPaths(d->dbExtra);
    d->ids1->setOwnerThread(d->thread.get());
    d->started = true;
    if (!d->thread->isRunning())
        d->thread->start(QThread::InheritPriority);
}

bool DBData::isOpen() const
{
    return DBManager::isOpen();
}

bool DBData::wait(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!d->done.load(std::memory_order_acquire)) {
        if (milliseconds >= 1 && timer.elapsed() >= milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void DBData::setDone()
{
    d->done.store(true, std::memory_order_release);
}

void DBData::clearDone()
{
    d->done.store(false, std::memory_order_release);
}

bool DBData::isDone() const
{
    return d->done.load(std::memory_order_acquire);
}

void DBData::shutdown()
{
    d->dropThread();
    DBManager::shutdown();
}

MediaItemsPoolLoader* DBData::loader() const
{
    return d->loader.data();
}

DBIdProvider& DBData::ids1() const
{
    return *d->ids1;
}

DBIdProvider& DBData::ids2() const
{
    return *d->ids2;
}

QSqlDatabase& DBData::_dbMain() const
{
    return d->dbMain;
}

QSqlDatabase& DBData::_dbExtra() const
{
    return d->dbExtra;
}

} // namespace DBTestUtil
