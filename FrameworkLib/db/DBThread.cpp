#include "FrameworkLib/db/DBThread.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/DBConnection.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace {

// SQLite's busy result, also in its extended forms.
bool isBusy(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 5;
}

} // namespace

void DBThreadController::quit()
{
    thread_->internalQuit();
}

DBThread::DBThread(int kind, const DBConnection& connection, const QString& name, QObject* parent)
    : QThread(parent), kind_(kind), name_(name), main_(connection.clone(name)),
      mainCache_(StatementCache::create(main_->database())),
      threadController_(std::make_unique<DBThreadController>(this))
{
    main_->moveToThread(this);
    threadController_->moveToThread(this);
    setObjectName(name);
}

DBThread::~DBThread()
{
    releaseConnections();
}

void DBThread::attachExtraConnection(const DBConnection& connection, const QString& name)
{
    if (extra_ || isRunning())
        return;
    extra_ = connection.clone(name);
    extra_->moveToThread(this);
    extraCache_ = StatementCache::create(extra_->database());
}

void DBThread::setController(AbstractDBThreadController* controller)
{
    if (!isRunning())
        controller_ = controller;
}

void DBThread::requestQuit()
{
    QMetaObject::invokeMethod(threadController_.get(), "quit", Qt::QueuedConnection);
}

void DBThread::quitNow()
{
    quitting_.store(true);
    quit();
}

void DBThread::internalQuit()
{
    if (quitting_.load())
        return;
    if (controller_) {
        bool canStop = true;
        controller_->canStop(canStop);
        if (!canStop) {
            // Asking again at once would keep a core busy for as long as the work lasts.
            // The retry is timed by the controller, which lives in this thread: the
            // thread object itself lives in its creator's thread, which would then ask
            // the gate from outside the database thread.
            QTimer::singleShot(kQuitRetryMs, threadController_.get(), &DBThreadController::quit);
            return;
        }
    }
    quitting_.store(true);
    quit();
}

void DBThread::run()
{
    if (!main_ || mainCache_.isNull())
        return;
    bool opened = main_->open();
    DBConnection* failed = opened ? nullptr : main_.get();
    if (opened && extra_) {
        opened = extra_->open();
        if (!opened)
            failed = extra_.get();
    }
    if (failed) {
        openFailed_.store(true);
        emit connectionFailed(failed->name(), failed->openError());
    } else if (!quitting_.load()) {
        exec();
    }
    emit aboutToFinish();
    main_->close();
    if (extra_)
        extra_->close();
    releaseConnections();
}

void DBThread::releaseConnections()
{
    // Statements first: the connections finalise nothing that is still in use.
    mainCache_ = StatementCache();
    extraCache_ = StatementCache();
    main_.reset();
    extra_.reset();
}

QStringList DBThread::activity() const
{
    QMutexLocker lock(&activityMutex_);
    return activity_;
}

void DBThread::setActivity(const QStringList& activity)
{
    QMutexLocker lock(&activityMutex_);
    activity_ = activity;
}

QSqlQuery DBThread::prepareStatement(const QString& sql, bool& ok)
{
    if (mainCache_.isNull()) {
        ok = false;
        return QSqlQuery(QSqlDatabase());
    }
    return mainCache_.acquire(sql, &ok);
}

void DBThread::releaseStatement(QSqlQuery& query)
{
    if (!mainCache_.isNull())
        mainCache_.release(query);
}

QSqlQuery DBThread::prepareExtraStatement(const QString& sql, bool& ok)
{
    if (extraCache_.isNull()) {
        ok = false;
        return QSqlQuery(QSqlDatabase());
    }
    return extraCache_.acquire(sql, &ok);
}

void DBThread::releaseExtraStatement(QSqlQuery& query)
{
    if (!extraCache_.isNull())
        extraCache_.release(query);
}

bool DBThread::executeStatement(DBThread* thread, StatementCache cache, const QString& sql, const Binder& binder,
                                const RowHandler& rowHandler)
{
    if (thread && thread->isQuitting())
        return false;
    bool prepared = false;
    QSqlQuery query = cache.acquire(sql, &prepared);
    if (!prepared) {
        if (cache.isUsable())
            logMessage(QStringLiteral("Error preparing query: %1 Database error: %2")
                           .arg(sql, query.lastError().databaseText()));
        return false;
    }
    if (binder)
        binder(query);
    bool executed = false;
    // SQLite has already waited its busy timeout before it answers busy, so one more
    // attempt is enough to ride out a checkpoint or a short write.
    for (int attempt = 0; attempt < kMaxBusyAttempts; ++attempt) {
        executed = query.exec();
        if (executed)
            break;
        const QSqlError error = query.lastError();
        logMessage(QStringLiteral("Error executing query: %1").arg(query.executedQuery()));
        logMessage(QStringLiteral("Database error: %1").arg(error.databaseText()));
        logMessage(QStringLiteral("Driver error: %1").arg(error.driverText()));
        logMessage(
            QStringLiteral("Error code: %1 Native error code: %2").arg(int(error.type())).arg(error.nativeErrorCode()));
        if (!isBusy(error) || attempt + 1 >= kMaxBusyAttempts)
            break;
        logMessage(QStringLiteral("SQLITE_BUSY: retry count = %1").arg(attempt));
    }
    if (executed && rowHandler) {
        while (query.next())
            rowHandler(query.record());
    }
    cache.release(query);
    return executed;
}
