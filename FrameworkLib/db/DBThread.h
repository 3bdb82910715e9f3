#pragma once

#include "FrameworkLib/db/StatementCache.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class DBConnection;
class DBThread;
class QSqlQuery;
class QSqlRecord;

// The gate through which the objects working in a database thread delay its end.
class AbstractDBThreadController
{
public:
    virtual ~AbstractDBThreadController() = default;
    // Sets canStop to whether the thread may end now (preset to true).
    virtual void canStop(bool& canStop) = 0;
};

// Lives in the database thread, so that a quit request queued to it runs there after
// everything already queued.
class DBThreadController : public QObject
{
    Q_OBJECT
public:
    explicit DBThreadController(DBThread* thread) : thread_(thread) {}

public slots:
    void quit();

private:
    DBThread* thread_;
};

// A thread with its own clones of catalogue connections, opened when it starts, used
// only inside it and closed before it ends; an event loop in between.
class DBThread : public QThread
{
    Q_OBJECT
public:
    enum Kind
    {
        Reading = 0,
        Writing = 1,
        Loading = 2
    };
    // A refusing gate is asked again after this long.
    static constexpr int kQuitRetryMs = 20;

    // Clones connection under name (also the thread's object name); starts nothing.
    DBThread(int kind, const DBConnection& connection, const QString& name, QObject* parent = nullptr);
    ~DBThread() override;

    // A second connection for the thread; only the first call before the start counts.
    void attachExtraConnection(const DBConnection& connection, const QString& name);
    // Installs the gate; ignored once the thread runs.
    void setController(AbstractDBThreadController* controller);

    // Asks the thread to end once its gate agrees, after the work already queued to it.
    void requestQuit();
    // Ends the event loop at once without asking the gate.
    void quitNow();

    using Binder = std::function<void(QSqlQuery&)>;
    using RowHandler = std::function<void(const QSqlRecord&)>;
    // Runs one statement through the cache on the calling (database) thread: nothing
    // once thread is quitting; a busy file is tried once more after SQLite's own wait.
    // True when the statement executed; rows go to rowHandler in order.
    static bool executeStatement(DBThread* thread, StatementCache cache, const QString& sql, const Binder& binder,
                                 const RowHandler& rowHandler);
    // Executions a busy statement gets at most.
    static constexpr int kMaxBusyAttempts = 2;

    // Acquire from and give back to the main and the second statement caches.
    QSqlQuery prepareStatement(const QString& sql, bool& ok);
    void releaseStatement(QSqlQuery& query);
    QSqlQuery prepareExtraStatement(const QString& sql, bool& ok);
    void releaseExtraStatement(QSqlQuery& query);

    int kind() const { return kind_; }
    const QString& name() const { return name_; }
    bool isQuitting() const { return quitting_.load(); }
    bool isIdle() const { return idle_.load(); }
    void setIdle(bool idle) { idle_.store(idle); }
    // True once opening a connection failed; the thread then ended without a loop.
    bool openFailed() const { return openFailed_.load(); }
    QStringList activity() const;
    void setActivity(const QStringList& activity);

    // Used only inside the thread while it runs.
    DBConnection* mainConnection() const { return main_.get(); }
    DBConnection* extraConnection() const { return extra_.get(); }
    StatementCache mainStatementCache() const { return mainCache_; }
    StatementCache extraStatementCache() const { return extraCache_; }

signals:
    // In the thread, after its loop ended and before its connections close.
    void aboutToFinish();
    // In the thread, when a connection could not be opened; error says why.
    void connectionFailed(const QString& connectionName, const QString& error);

public slots:
    void internalQuit();

protected:
    void run() override;

private:
    void releaseConnections();

    mutable QMutex activityMutex_; // guards activity_
    QStringList activity_;
    const int kind_;
    const QString name_;
    std::unique_ptr<DBConnection> main_; // made by the owner, then used only in the thread
    StatementCache mainCache_;
    std::unique_ptr<DBConnection> extra_;
    StatementCache extraCache_;
    std::atomic<bool> quitting_{false};
    std::atomic<bool> idle_{true};
    std::atomic<bool> openFailed_{false};
    AbstractDBThreadController* controller_ = nullptr; // not owned; set before the start
    std::unique_ptr<DBThreadController> threadController_;
};
