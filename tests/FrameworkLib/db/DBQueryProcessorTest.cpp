#include "FrameworkLib/db/DBQueryProcessor.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBThread.h"

#include "DBQueryTestSupport.h"
#include "DBTestSupport.h"
#include "common/TestUtils.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <memory>

using dbtest::Recorder;
using dbtest::waitFor;

namespace {

// Names written down, in the order their queries ran, from the database thread.
class RunOrder
{
public:
    void add(const QString& name)
    {
        QMutexLocker lock(&mutex_);
        names_ << name;
    }
    QStringList names() const
    {
        QMutexLocker lock(&mutex_);
        return names_;
    }

private:
    mutable QMutex mutex_;
    QStringList names_;
};

// A query that runs nothing but writes its name down.
DBQuery named(const std::shared_ptr<RunOrder>& order, const QString& name)
{
    return DBQuery({QStringLiteral("SELECT 1")}, [order, name](BasicQueryGroup& g, int, QHash<QString, QVariant>&) {
        order->add(name);
        return g.queries.size();
    });
}

QueryGroup group(const DBQuery& query, int priority, const QUuid& key = QUuid())
{
    QueryGroup g;
    g.priority = priority;
    g.key = key;
    g.add(query);
    g.priority = priority; // the group's own, whatever its query says
    return g;
}

class DBQueryProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        params_.busy_timeout = 100;
        connection_ = std::make_unique<DBConnection>(QStringLiteral("processor_test"), params_);
        connection_->database().setDatabaseName(dir_.filePath(QStringLiteral("catalogue.db")));
        ASSERT_TRUE(connection_->open());
        ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE T (Id integer PRIMARY KEY, Name text NOT NULL)")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE MediaFiles (Id integer PRIMARY KEY)")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE Edits (Id text PRIMARY KEY, MediaFileId integer NOT NULL "
                                        "REFERENCES MediaFiles (Id) ON DELETE CASCADE)")));
    }
    void TearDown() override
    {
        gate_->release(100);
        stop();
        recorders_.clear();
    }

    template <class Processor> std::shared_ptr<Processor> start(int kind, const char* suffix)
    {
        thread_ = std::make_shared<DBThread>(kind, *connection_, QStringLiteral("processor_test") + suffix);
        auto processor = std::make_shared<Processor>(thread_);
        processor_ = processor;
        return processor;
    }
    std::shared_ptr<DBWriter> startWriter() { return start<DBWriter>(DBThread::Writing, "Writer"); }
    std::shared_ptr<DBReader> startReader() { return start<DBReader>(DBThread::Reading, "Reader"); }

    void stop()
    {
        if (!thread_)
            return;
        thread_->requestQuit();
        EXPECT_TRUE(waitFor([&] { return thread_->isFinished(); }));
        processor_.reset();
        thread_.reset();
    }

    // Holds the processor in a group until release().
    void holdBusy()
    {
        auto busy = std::make_shared<std::atomic<bool>>(false);
        auto gate = gate_;
        DBQuery blocker({QStringLiteral("SELECT 1")},
                        [busy, gate](BasicQueryGroup& g, int i, QHash<QString, QVariant>&) {
                            if (i < 0) {
                                busy->store(true);
                                gate->acquire();
                            }
                            return g.queries.size();
                        });
        processor_->enqueue(group(blocker, 50));
        ASSERT_TRUE(waitFor([&] { return busy->load(); }));
    }
    void release() { gate_->release(1); }

    Recorder* watch(const DBQuery& query)
    {
        recorders_.push_back(std::make_unique<Recorder>(query));
        return recorders_.back().get();
    }
    bool allEnded()
    {
        return waitFor([&] {
            for (const auto& r : recorders_)
                if (!r->ended())
                    return false;
            return true;
        });
    }

    bool exec(const QString& sql)
    {
        QSqlQuery q(connection_->database());
        return q.exec(sql);
    }
    QString ids(const QString& sql)
    {
        QSqlQuery q(connection_->database());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("?");
    }

    testutils::TempDir dir_;
    DBOperationParams params_;
    std::unique_ptr<DBConnection> connection_;
    std::shared_ptr<DBThread> thread_;
    std::shared_ptr<DBQueryProcessor> processor_;
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>(0);
    std::vector<std::unique_ptr<Recorder>> recorders_;
};

} // namespace

TEST_F(DBQueryProcessorTest, SmallerPriorityNumberFirstThenArrivalOrder)
{
    for (int kind : {DBThread::Reading, DBThread::Writing}) {
        SCOPED_TRACE(kind);
        if (kind == DBThread::Reading)
            startReader();
        else
            startWriter();
        auto order = std::make_shared<RunOrder>();
        holdBusy();
        processor_->enqueue(group(named(order, "A"), 50));
        processor_->enqueue(group(named(order, "B"), 50));
        processor_->enqueue(group(named(order, "C"), 10));
        processor_->enqueue(group(named(order, "D"), 80));
        release();
        ASSERT_TRUE(waitFor([&] { return order->names().size() == 4; }));
        EXPECT_EQ(order->names(), QStringList({"C", "A", "B", "D"}));
        stop();
    }
}

TEST_F(DBQueryProcessorTest, WriterTakesUrgentAndKeyedGroupsByTheirRules)
{
    startWriter();
    auto order = std::make_shared<RunOrder>();
    holdBusy();
    processor_->enqueue(group(named(order, "A"), 50));
    processor_->enqueue(group(named(order, "U1"), -100));
    processor_->enqueue(group(named(order, "U2"), -100));
    release();
    ASSERT_TRUE(waitFor([&] { return order->names().size() == 3; }));
    EXPECT_EQ(order->names(), QStringList({"U2", "U1", "A"}));

    const QUuid k1 = QUuid::createUuid(), k2 = QUuid::createUuid();
    auto keyed = std::make_shared<RunOrder>();
    holdBusy();
    processor_->enqueue(group(named(keyed, "A"), 50));
    processor_->enqueue(group(named(keyed, "B"), 25, k1));
    processor_->enqueue(group(named(keyed, "C"), 25, k2));
    processor_->enqueue(group(named(keyed, "D"), 25, k1));
    release();
    ASSERT_TRUE(waitFor([&] { return keyed->names().size() == 4; }));
    EXPECT_EQ(keyed->names(), QStringList({"C", "B", "D", "A"}));
}

TEST_F(DBQueryProcessorTest, SplitGroupRunsFirstPieceFirstAtEveryPriority)
{
    startWriter();
    for (int priority : {50, -100}) {
        SCOPED_TRACE(priority);
        auto order = std::make_shared<RunOrder>();
        holdBusy();
        processor_->enqueue(group(named(order, "A"), 50));
        QueryGroup big;
        big.splittable = true;
        QStringList entries;
        for (int i = 0; i < 120; ++i) {
            entries << QString::number(i);
            big.add(named(order, entries.last()));
        }
        big.priority = priority;
        processor_->enqueue(big);
        release();
        ASSERT_TRUE(waitFor([&] { return order->names().size() == 121; }));
        const QStringList expected
            = priority == 50 ? QStringList{QStringLiteral("A")} + entries : entries + QStringList{QStringLiteral("A")};
        EXPECT_EQ(order->names(), expected);
    }
}

TEST_F(DBQueryProcessorTest, FailingQueryIsRolledBackAloneAndTheOthersCommit)
{
    startWriter();
    QueryGroup g;
    DBQuery first(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
    DBQuery second({QStringLiteral("INSERT INTO T VALUES (2, 'b')"), QStringLiteral("INSERT INTO T VALUES (22, NULL)")},
                   DBQuery::Logic());
    DBQuery third(QStringLiteral("INSERT INTO T VALUES (3, 'c')"));
    for (const DBQuery& q : {first, second, third})
        g.add(q);
    Recorder* a = watch(first);
    Recorder* b = watch(second);
    Recorder* c = watch(third);
    dbtest::CapturedLog log;
    processor_->enqueue(g);
    ASSERT_TRUE(allEnded());
    // The second's first statement went with it: a query is kept whole or not at all.
    EXPECT_EQ(ids(QStringLiteral("SELECT group_concat(Id) FROM (SELECT Id FROM T ORDER BY Id)")),
              QStringLiteral("1,3"));
    EXPECT_EQ(a->log, QStringList({"started", "finished:0", "commited"}));
    ASSERT_EQ(b->log.size(), 3);
    EXPECT_EQ(b->log.mid(0, 2), QStringList({"started", "finished:0"}));
    EXPECT_TRUE(b->log[2].startsWith(QStringLiteral("failed:")) && b->log[2].contains(QStringLiteral("NOT NULL")))
        << b->log[2].toStdString();
    EXPECT_EQ(c->log, QStringList({"started", "finished:0", "commited"}));
    EXPECT_EQ(log.count("INSERT INTO T VALUES (22, NULL)"), 1);
    EXPECT_EQ(log.countWithin("DBWriter::execQueryGroup() finished with errors: 1", 5000), 1);
}

TEST_F(DBQueryProcessorTest, CopyWrittenBeforeItsMasterFailsAndTheMasterIsKept)
{
    startWriter();
    const QString copySql = QStringLiteral("INSERT INTO Edits (Id, MediaFileId) VALUES (:id, (SELECT E.MediaFileId "
                                           "FROM Edits E WHERE E.Id = :master))");
    DBQuery copy(copySql);
    DBQuery masterFile(QStringLiteral("INSERT INTO MediaFiles (Id) VALUES (7)"));
    DBQuery master(QStringLiteral("INSERT INTO Edits (Id, MediaFileId) VALUES (:id, 7)"));
    QueryGroup g;
    g.add(copy,
          {{QStringLiteral(":id"), QStringLiteral("{copy}")}, {QStringLiteral(":master"), QStringLiteral("{m}")}});
    g.add(masterFile);
    g.add(master, {{QStringLiteral(":id"), QStringLiteral("{m}")}});
    Recorder* c = watch(copy);
    Recorder* m = watch(master);
    processor_->enqueue(g);
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(ids(QStringLiteral("SELECT group_concat(Id) FROM Edits")), QStringLiteral("{m}"));
    EXPECT_TRUE(c->log.last().contains(QStringLiteral("NOT NULL"))) << c->log.join(' ').toStdString();
    EXPECT_EQ(m->log.last(), QStringLiteral("commited"));
}

TEST_F(DBQueryProcessorTest, FailedCommitFailsTheWholeGroupAndTheNextGroupCommitsAlone)
{
    startWriter();
    DBQuery defer(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    DBQuery orphan(QStringLiteral("INSERT INTO Edits (Id, MediaFileId) VALUES ('{orphan}', 99)"));
    QueryGroup g;
    g.add(defer);
    g.add(orphan);
    Recorder* d = watch(defer);
    Recorder* o = watch(orphan);
    processor_->enqueue(g);
    DBQuery next(QStringLiteral("INSERT INTO T VALUES (5, 'e')"));
    Recorder* n = watch(next);
    processor_->enqueue(QueryGroup(next, {}, 50, QUuid()));
    ASSERT_TRUE(allEnded());
    EXPECT_TRUE(d->log.last().startsWith(QStringLiteral("failed:"))) << d->log.join(' ').toStdString();
    EXPECT_TRUE(o->log.last().contains(QStringLiteral("FOREIGN KEY"))) << o->log.join(' ').toStdString();
    EXPECT_EQ(n->log.last(), QStringLiteral("commited"));
    EXPECT_EQ(ids(QStringLiteral("SELECT count(*) FROM Edits")), QStringLiteral("0"));
    EXPECT_EQ(ids(QStringLiteral("SELECT group_concat(Id) FROM T")), QStringLiteral("5"));
}

TEST_F(DBQueryProcessorTest, CancelWhileTheGroupRunsRollsThatQueryBack)
{
    startWriter();
    auto busy = std::make_shared<std::atomic<bool>>(false);
    auto gate = gate_;
    DBQuery first(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
    DBQuery slow({QStringLiteral("INSERT INTO T VALUES (2, 'b')")},
                 [busy, gate](BasicQueryGroup& g, int i, QHash<QString, QVariant>&) {
                     if (i == 0 && !busy->exchange(true))
                         gate->acquire(); // after its insert, on the first run only
                     return i + 1 <= g.queries.size() ? i + 1 : g.queries.size();
                 });
    DBQuery last(QStringLiteral("INSERT INTO T VALUES (3, 'c')"));
    QueryGroup g;
    for (const DBQuery& q : {first, slow, last})
        g.add(q);
    Recorder* a = watch(first);
    Recorder* s = watch(slow);
    Recorder* c = watch(last);
    EXPECT_FALSE(DBQuery(last).cancel()); // queued: every queued write is written
    processor_->enqueue(g);
    ASSERT_TRUE(waitFor([&] { return busy->load(); }));
    EXPECT_TRUE(DBQuery(slow).cancel());
    release();
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(ids(QStringLiteral("SELECT group_concat(Id) FROM (SELECT Id FROM T ORDER BY Id)")),
              QStringLiteral("1,3"));
    EXPECT_EQ(a->log.last(), QStringLiteral("commited"));
    EXPECT_EQ(s->log, QStringList({"started", "canceled"}));
    EXPECT_EQ(c->log, QStringList({"started", "finished:0", "commited"}));
    EXPECT_EQ(a->count(QStringLiteral("started")), 1); // the repeat under savepoints is not heard again
}

TEST_F(DBQueryProcessorTest, QuitWritesEveryQueuedGroup)
{
    startWriter();
    holdBusy();
    for (int i = 1; i <= 3; ++i) {
        DBQuery q(QStringLiteral("INSERT INTO T VALUES (%1, 'optional')").arg(i));
        watch(q);
        QueryGroup g(q, {}, 50, QUuid());
        g.mustRun = false;
        processor_->enqueue(g);
    }
    thread_->requestQuit(); // the gate waits for the queue
    release();
    ASSERT_TRUE(waitFor([&] { return thread_->isFinished(); }));
    ASSERT_TRUE(allEnded());
    for (const auto& r : recorders_)
        EXPECT_EQ(r->log.last(), QStringLiteral("commited"));
    EXPECT_EQ(ids(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("3"));
}

TEST_F(DBQueryProcessorTest, FinalFlushWritesInTakeOrder)
{
    startWriter();
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO T VALUES (1, '0')")));
    holdBusy();
    thread_->quitNow(); // the loop ends after the running group: the rest is flushed
    for (const char* rating : {"3", "5"}) {
        DBQuery q(QStringLiteral("UPDATE T SET Name = :name WHERE Id = 1"));
        watch(q);
        processor_->enqueue(QueryGroup(q, {{QStringLiteral(":name"), QString::fromLatin1(rating)}}, 50, QUuid()));
    }
    release();
    ASSERT_TRUE(waitFor([&] { return thread_->isFinished(); }));
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(ids(QStringLiteral("SELECT Name FROM T WHERE Id = 1")), QStringLiteral("5"));

    // Too late for the writer: told at once rather than never.
    DBQuery late(QStringLiteral("INSERT INTO T VALUES (9, 'late')"));
    Recorder* r = watch(late);
    EXPECT_FALSE(processor_->enqueue(QueryGroup(late, {}, 50, QUuid())));
    ASSERT_TRUE(allEnded());
    EXPECT_TRUE(r->log.last().startsWith(QStringLiteral("failed:")));
}

TEST_F(DBQueryProcessorTest, ReaderCancelsWhatItWillNotRun)
{
    startReader();
    auto busy = std::make_shared<std::atomic<bool>>(false);
    auto gate = gate_;
    DBQuery blocker({QStringLiteral("SELECT 1")}, [busy, gate](BasicQueryGroup& g, int i, QHash<QString, QVariant>&) {
        if (i < 0) {
            busy->store(true);
            gate->acquire();
        }
        return g.queries.size();
    });
    DBQuery rest(QStringLiteral("SELECT 2"));
    QueryGroup held(blocker, {}, 50, QUuid());
    held.add(rest);
    DBQuery skipped(QStringLiteral("SELECT 3"));
    DBQuery left(QStringLiteral("SELECT 4"));
    Recorder* r = watch(rest);
    Recorder* s = watch(skipped);
    Recorder* l = watch(left);
    processor_->enqueue(held);
    ASSERT_TRUE(waitFor([&] { return busy->load(); }));
    processor_->enqueue(QueryGroup(skipped, {}, 50, QUuid()));
    processor_->enqueue(QueryGroup(left, {}, 60, QUuid()));
    EXPECT_TRUE(DBQuery(skipped).cancel()); // queued reads can be canceled
    thread_->quitNow();
    release();
    ASSERT_TRUE(waitFor([&] { return thread_->isFinished(); }));
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(r->log, QStringList({"canceled"}));
    EXPECT_EQ(s->log, QStringList({"canceled"}));
    EXPECT_EQ(l->log, QStringList({"canceled"}));
}

TEST_F(DBQueryProcessorTest, ReaderHandsRowsAndFailuresBack)
{
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO T VALUES (1, 'a'), (2, 'b')")));
    startReader();
    DBQuery rows(QStringLiteral("SELECT Name FROM T ORDER BY Id"));
    DBQuery broken(QStringLiteral("SELECT Nope FROM T"));
    Recorder* r = watch(rows);
    Recorder* b = watch(broken);
    QueryGroup g(rows, {}, 50, QUuid());
    g.add(broken);
    processor_->enqueue(g);
    ASSERT_TRUE(waitFor([&] { return r->count(QStringLiteral("fetched")) == 1 && b->ended(); }));
    EXPECT_EQ(r->log, QStringList({"started", "finished:1", "rows:2", "fetched"}));
    ASSERT_EQ(r->rows.size(), 2);
    EXPECT_EQ(r->rows[1].value(0).toString(), QStringLiteral("b"));
    ASSERT_EQ(b->log.size(), 1);
    EXPECT_TRUE(b->log[0].contains(QStringLiteral("Nope"))) << b->log[0].toStdString();
    EXPECT_TRUE(waitFor([&] { return thread_->activity().value(0).startsWith(QStringLiteral("Executed")); }));
    EXPECT_EQ(thread_->activity(), QStringList({"Executed query group. Size = 2. Errors: 1 Queue size: 0."}));
}
