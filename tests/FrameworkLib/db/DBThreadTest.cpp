#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBStatus.h"

#include "DBTestSupport.h"
#include "common/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>

namespace {

// Processes the calling thread's events until condition holds or timeoutMs passed.
template <class Condition> bool waitFor(Condition condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class Gate : public AbstractDBThreadController
{
public:
    void canStop(bool& canStop) override
    {
        ++asked;
        if (QThread::currentThread() != thread.load())
            ++askedElsewhere;
        canStop = open.load();
    }
    std::atomic<bool> open{false};
    std::atomic<int> asked{0};
    // The thread whose end the gate holds back: the only one that may ask it.
    std::atomic<QThread*> thread{nullptr};
    std::atomic<int> askedElsewhere{0};
};

class DBThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file_ = dir_.filePath(QStringLiteral("catalogue.db"));
        params_.busy_timeout = 100; // keeps the busy case short; the default is checked elsewhere
        connection_ = makeConnection(QStringLiteral("thread_test"));
        ASSERT_TRUE(connection_->open());
        QSqlQuery q(connection_->database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (Id integer PRIMARY KEY, Name text)")));
        cache_ = StatementCache::create(connection_->database());
    }
    void TearDown() override { cache_ = StatementCache(); }

    std::unique_ptr<DBConnection> makeConnection(const QString& name)
    {
        auto c = std::make_unique<DBConnection>(name, params_);
        c->database().setDatabaseName(file_);
        return c;
    }

    bool insert(DBThread* thread, int id, const QString& name)
    {
        return DBThread::executeStatement(
            thread, cache_, QStringLiteral("INSERT INTO T (Id, Name) VALUES (?, ?)"),
            [&](QSqlQuery& q) {
                q.addBindValue(id);
                q.addBindValue(name);
            },
            nullptr);
    }

    int rows()
    {
        QSqlQuery q(connection_->database());
        return q.exec(QStringLiteral("SELECT count(*) FROM T")) && q.next() ? q.value(0).toInt() : -1;
    }

    testutils::TempDir dir_;
    QString file_;
    DBOperationParams params_;
    std::unique_ptr<DBConnection> connection_;
    StatementCache cache_;
};

} // namespace

TEST_F(DBThreadTest, StatementRunsWithBoundValuesAndHandsRowsOverInOrder)
{
    ASSERT_TRUE(insert(nullptr, 2, QStringLiteral("b'; DROP TABLE T; --")));
    ASSERT_TRUE(insert(nullptr, 1, QStringLiteral("a")));
    QStringList names;
    EXPECT_TRUE(DBThread::executeStatement(nullptr, cache_, QStringLiteral("SELECT Name FROM T ORDER BY Id"), nullptr,
                                           [&](const QSqlRecord& r) { names << r.value(0).toString(); }));
    EXPECT_EQ(names, QStringList({QStringLiteral("a"), QStringLiteral("b'; DROP TABLE T; --")}));

    int calls = 0;
    EXPECT_TRUE(DBThread::executeStatement(nullptr, cache_, QStringLiteral("SELECT Name FROM T WHERE Id = 9"), nullptr,
                                           [&](const QSqlRecord&) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cache_.idleCount(QStringLiteral("SELECT Name FROM T WHERE Id = 9")), 1);
}

TEST_F(DBThreadTest, QuittingThreadRunsNothing)
{
    DBThread thread(DBThread::Writing, *connection_, QStringLiteral("thread_testWriter"));
    thread.quitNow();
    EXPECT_TRUE(thread.isQuitting());
    EXPECT_FALSE(insert(&thread, 1, QStringLiteral("a")));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(cache_.idleCount(), 0);
}

TEST_F(DBThreadTest, BusyFileIsTriedOnceMoreThenFails)
{
    auto other = makeConnection(QStringLiteral("thread_test_other"));
    ASSERT_TRUE(other->open());
    QSqlQuery hold(other->database());
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));

    dbtest::CapturedLog log;
    EXPECT_FALSE(insert(nullptr, 1, QStringLiteral("a")));
    EXPECT_EQ(log.count("Error executing query: "), DBThread::kMaxBusyAttempts);
    EXPECT_EQ(log.count("SQLITE_BUSY: retry count = 0"), 1);
    EXPECT_EQ(log.count("SQLITE_BUSY: retry count = 1"), 0);
    EXPECT_EQ(log.count("Native error code: 5"), DBThread::kMaxBusyAttempts);
    EXPECT_EQ(cache_.idleCount(), 1); // given back although it failed

    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    EXPECT_TRUE(insert(nullptr, 1, QStringLiteral("a")));
}

TEST_F(DBThreadTest, OtherErrorsRunOnce)
{
    ASSERT_TRUE(insert(nullptr, 1, QStringLiteral("a")));
    dbtest::CapturedLog log;
    EXPECT_FALSE(insert(nullptr, 1, QStringLiteral("again")));
    EXPECT_EQ(log.count("Error executing query: "), 1);
    EXPECT_EQ(log.count("Database error: "), 1);
    EXPECT_EQ(log.count("Driver error: "), 1);
    EXPECT_EQ(log.count("SQLITE_BUSY"), 0);

    EXPECT_FALSE(DBThread::executeStatement(nullptr, cache_, QStringLiteral("SELEKT"), nullptr, nullptr));
    EXPECT_EQ(cache_.idleCount(QStringLiteral("SELEKT")), 0);
}

TEST_F(DBThreadTest, ThreadOpensItsOwnCloneAndClosesItBeforeItEnds)
{
    DBThread thread(DBThread::Reading, *connection_, QStringLiteral("thread_testReader"));
    QObject probe;
    probe.moveToThread(&thread);
    std::atomic<int> done{0};
    QString mode;
    QString threadName;
    int tableRows = -1;
    bool searchTable = false;
    QSignalSpy finishing(&thread, &DBThread::aboutToFinish);
    thread.start();
    QMetaObject::invokeMethod(
        &probe,
        [&] {
            DBConnection* c = thread.mainConnection();
            mode = c->journalMode();
            threadName = QThread::currentThread()->objectName();
            DBThread::executeStatement(&thread, thread.mainStatementCache(), QStringLiteral("SELECT count(*) FROM T"),
                                       nullptr, [&](const QSqlRecord& r) { tableRows = r.value(0).toInt(); });
            // The tokenizer is registered on the thread's own connection.
            searchTable = DBThread::executeStatement(&thread, thread.mainStatementCache(),
                                                     dbtest::editsSearchStatement(), nullptr, nullptr);
            done = 1;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return done.load() == 1; }));
    EXPECT_EQ(mode, QStringLiteral("wal"));
    EXPECT_EQ(threadName, QStringLiteral("thread_testReader"));
    EXPECT_EQ(tableRows, 0);
    EXPECT_TRUE(searchTable);

    thread.requestQuit();
    ASSERT_TRUE(waitFor([&] { return thread.isFinished(); }));
    EXPECT_EQ(finishing.count(), 1);
    EXPECT_EQ(thread.mainConnection(), nullptr);
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("thread_testReader")));
}

TEST_F(DBThreadTest, RefusingGateKeepsTheLoopAliveAndIsAskedAtAPace)
{
    Gate gate;
    DBThread thread(DBThread::Writing, *connection_, QStringLiteral("thread_testWriter"));
    gate.thread = &thread;
    thread.setController(&gate);
    thread.start();
    thread.requestQuit();
    ASSERT_TRUE(waitFor([&] { return gate.asked.load() >= 1; }));
    processEventsFor(200);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.isQuitting());
    // About one question per retry interval; a busy loop asks many thousands of times.
    EXPECT_GE(gate.asked.load(), 3);
    EXPECT_LE(gate.asked.load(), 200 / DBThread::kQuitRetryMs + 5);

    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return thread.isFinished(); }));
    const int asked = gate.asked.load();
    // The retries too ask on the database thread, where the gate's owners keep their state.
    EXPECT_EQ(gate.askedElsewhere.load(), 0);
    thread.internalQuit(); // already quitting: the gate is not asked again
    EXPECT_EQ(gate.asked.load(), asked);
}

TEST_F(DBThreadTest, GateInstalledAfterTheStartIsIgnored)
{
    Gate gate; // never opens
    DBThread thread(DBThread::Writing, *connection_, QStringLiteral("thread_testWriter"));
    thread.start();
    ASSERT_TRUE(waitFor([&] { return thread.isRunning(); }));
    thread.setController(&gate);
    thread.requestQuit();
    ASSERT_TRUE(waitFor([&] { return thread.isFinished(); }));
    EXPECT_EQ(gate.asked.load(), 0);
}

TEST_F(DBThreadTest, FailedOpenReachesTheOwner)
{
    auto unopenable = std::make_unique<DBConnection>(QStringLiteral("broken"), params_);
    unopenable->database().setDatabaseName(dir_.filePath(QStringLiteral("missing/folder/x.db")));
    DBThread thread(DBThread::Loading, *unopenable, QStringLiteral("brokenLoader"));
    QSignalSpy failed(&thread, &DBThread::connectionFailed);
    QSignalSpy finishing(&thread, &DBThread::aboutToFinish);
    dbtest::CapturedLog log;
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_TRUE(thread.openFailed());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("brokenLoader"));
    EXPECT_TRUE(failed.at(0).at(1).toString().startsWith(QStringLiteral("Failed opening the database: ")));
    EXPECT_EQ(finishing.count(), 1);
    EXPECT_EQ(log.count("brokenLoader:Failed opening the database: "), 1);
}

TEST(DBStatusTest, EmitsOnlyWhenTheValueChanges)
{
    DBStatus status;
    QSignalSpy changed(&status, &DBStatus::statusChanged);
    status.addStatus(DBStatus::InitStarted);
    status.addStatus(DBStatus::ExtraCreated | DBStatus::InitStarted);
    status.addStatus(DBStatus::InitStarted); // already set
    status.setStatus(0x9); // the current value
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0x1);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 0x9);
    EXPECT_EQ(status.status(), 0x9);
}
