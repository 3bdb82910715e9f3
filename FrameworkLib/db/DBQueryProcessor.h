#pragma once

#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/StatementCache.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

// Runs the query groups of one catalogue file on a database thread, one group per turn of
// the thread's event loop, from a priority queue that any thread fills. Lives in its thread
// and is its gate; the owner destroys it after the thread has finished.
class DBQueryProcessor : public QObject, public AbstractDBThreadController
{
    Q_OBJECT
public:
    ~DBQueryProcessor() override;

    // Queues group from any thread; false when the thread has ended (its queries are then
    // told at once).
    virtual bool enqueue(const QueryGroup& group) = 0;
    bool isQueueEmpty() const;
    // Agrees once the queue is empty: nothing queued is left behind.
    void canStop(bool& canStop) override;

signals:
    // After the rows of a query were fetched.
    void resultsFetched(DBQuery dbQuery);

protected:
    explicit DBQueryProcessor(const std::shared_ptr<DBThread>& thread);
    // Starts the thread; called by the final class once it is built.
    void startThread();

    virtual bool takeAndRun() = 0;
    // Takes the group at the tail of the queue and runs it; false, with the thread marked
    // idle, when the queue is empty. trail ends both activity texts.
    bool takeAndRunTail(const QString& trail);
    // Runs group's entries (consumed); returns the number of queries that failed.
    virtual int execQueryGroup(QueryGroup& group) = 0;

    // Queues a call of extract unless the thread is busy and force is false.
    void requestExtract(bool force);
    int runGroup(QueryGroup& group);
    bool isStopping() const;
    StatementCache currentStatementCache() const;
    void setActivity(const QString& text);
    void fetchAll(DBQuery query);
    void stopThread();
    bool isThreadRunning() const;
    std::shared_ptr<DBThread> lockThread() const { return thread_.lock(); }

    mutable QMutex queueLock_; // guards queue_ and closed_; never held with a query's locks
    QList<QueryGroup> queue_; // head (largest priority number) first; taken at the tail
    bool closed_ = false; // the thread has ended: nothing more runs

protected slots:
    virtual void onThreadStarted() {}
    // In the thread after its loop ended, before its connection closes.
    virtual void flushAll() {}

private slots:
    void extract();

private:
    std::weak_ptr<DBThread> thread_;
    std::shared_ptr<DBThread> keptThread_;
    StatementCache ownCache_; // never usable; stands in when the thread is gone
};

// Runs read groups entry by entry without a transaction.
class DBReader final : public DBQueryProcessor
{
    Q_OBJECT
public:
    explicit DBReader(const std::shared_ptr<DBThread>& thread);
    ~DBReader() override;

    bool enqueue(const QueryGroup& group) override;

protected:
    bool takeAndRun() override;
    int execQueryGroup(QueryGroup& group) override;
    // Tells the queries still queued that they will not run.
    void flushAll() override;
};

// Runs each write group, or piece of at most 50 queries, as one transaction of whole
// queries: a query is committed whole or not at all, and every query ends with commited,
// failed or canceled.
class DBWriter final : public DBQueryProcessor
{
    Q_OBJECT
public:
    explicit DBWriter(const std::shared_ptr<DBThread>& thread);
    ~DBWriter() override;

    bool enqueue(const QueryGroup& group) override;

protected:
    bool takeAndRun() override;
    int execQueryGroup(QueryGroup& group) override;
    // Runs what is still queued, in the order the loop would have taken it.
    void flushAll() override;

private:
    bool begin(QString* error);
    bool execControl(const QString& sql, QString* error);
    int failAll(const QList<QueryGroupEntry>& entries, const QString& statement, const QString& text);
    int runQueryByQuery(const QList<QueryGroupEntry>& entries);
};
