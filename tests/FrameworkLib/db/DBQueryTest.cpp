#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBQueryWatcher.h"
#include "FrameworkLib/db/StatementCache.h"

#include "DBQueryTestSupport.h"
#include "common/TestUtils.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

using dbtest::drainEvents;
using dbtest::Recorder;

namespace {

class DBQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection_ = std::make_unique<DBConnection>(QStringLiteral("query_test"), DBOperationParams());
        connection_->database().setDatabaseName(dir_.filePath(QStringLiteral("catalogue.db")));
        ASSERT_TRUE(connection_->open());
        ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE T (Id integer PRIMARY KEY, Name text NOT NULL)")));
        ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE N (V integer)")));
        ASSERT_TRUE(exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                        "2500) INSERT INTO N SELECT x FROM c")));
        cache_ = StatementCache::create(connection_->database());
    }
    void TearDown() override
    {
        drainEvents();
        cache_ = StatementCache();
    }

    bool exec(const QString& sql)
    {
        QSqlQuery q(connection_->database());
        return q.exec(sql);
    }
    int count(const QString& table)
    {
        QSqlQuery q(connection_->database());
        return q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next() ? q.value(0).toInt() : -1;
    }
    // What a processor does with a query that ran: fetch its rows in batches.
    static void fetch(DBQuery& query)
    {
        if (!query.hasRows())
            return;
        query.startFetching();
        while (query.fetchBatch()) {
        }
        query.finishFetching();
    }

    testutils::TempDir dir_;
    std::unique_ptr<DBConnection> connection_;
    StatementCache cache_;
};

} // namespace

TEST_F(DBQueryTest, ModeComesFromTheFirstWordOfEachText)
{
    struct Case
    {
        QStringList texts;
        quint32 mode;
    } cases[] = {
        {{QStringLiteral("  select * FROM T")}, DBQueryRead},
        {{QStringLiteral("Select 1")}, DBQueryRead},
        {{QStringLiteral("PRAGMA user_version")}, DBQueryWrite},
        {{QStringLiteral("INSERT INTO T VALUES (1, 'a')")}, DBQueryWrite},
        {{QStringLiteral("WITH a AS (SELECT 1) SELECT * FROM a")}, DBQueryWrite},
        {{QStringLiteral("SELECT 1"), QStringLiteral("UPDATE T SET Name = 'b'")}, DBQueryRead | DBQueryWrite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBQuery(c.texts, DBQuery::Logic()).mode(), c.mode) << c.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(DBQuery().mode(), 0u);
    EXPECT_EQ(DBQuery(QStringLiteral(" select 1")).mode(), quint32(DBQueryRead));
}

TEST_F(DBQueryTest, OutOfOrderCallsAreRefusedAndPostNothing)
{
    DBQuery empty;
    EXPECT_FALSE(empty.prepare(cache_));

    DBQuery query(QStringLiteral("INSERT INTO T (Id, Name) VALUES (:id, :name)"));
    Recorder watcher(query);
    EXPECT_FALSE(query.run({}));
    drainEvents();
    EXPECT_TRUE(watcher.log.isEmpty());

    ASSERT_TRUE(query.prepare(cache_));
    EXPECT_FALSE(query.prepare(cache_));
    EXPECT_TRUE(
        query.run({{QStringLiteral(":id"), 1}, {QStringLiteral(":name"), QStringLiteral("a'); DROP TABLE T;")}}));
    EXPECT_FALSE(query.run({{QStringLiteral(":id"), 2}, {QStringLiteral(":name"), QStringLiteral("b")}}));
    drainEvents();
    EXPECT_EQ(watcher.log, QStringList({"started", "finished:0"}));
    EXPECT_EQ(count(QStringLiteral("T")), 1);

    // Released, it can run again.
    ASSERT_TRUE(query.release());
    ASSERT_TRUE(query.prepare(cache_));
    EXPECT_TRUE(query.run({{QStringLiteral(":id"), 2}, {QStringLiteral(":name"), QStringLiteral("b")}}));
    EXPECT_EQ(count(QStringLiteral("T")), 2);
}

TEST_F(DBQueryTest, StepLogicDecidesWhatRuns)
{
    const QStringList texts{QStringLiteral("INSERT INTO T VALUES (1, 'a')"),
                            QStringLiteral("INSERT INTO T VALUES (2, 'b')")};
    struct Case
    {
        const char* name;
        DBQuery::Logic logic;
        bool completed;
        int rows;
    } cases[] = {
        {"count at once runs nothing",
         [](BasicQueryGroup& g, int, QHash<QString, QVariant>&) { return g.queries.size(); }, true, 0},
        {"starting at 1 skips statement 0",
         [](BasicQueryGroup& g, int i, QHash<QString, QVariant>&) { return i < 0 ? 1 : g.queries.size(); }, true, 1},
        {"-2 fails", [](BasicQueryGroup&, int i, QHash<QString, QVariant>&) { return i < 0 ? 0 : -2; }, false, 1},
        {"count + 1 fails",
         [](BasicQueryGroup& g, int i, QHash<QString, QVariant>&) { return i < 0 ? 0 : g.queries.size() + 1; }, false,
         1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(exec(QStringLiteral("DELETE FROM T")));
        DBQuery query(texts, c.logic);
        Recorder watcher(query);
        ASSERT_TRUE(query.prepare(cache_));
        EXPECT_EQ(query.run({}), c.completed);
        EXPECT_EQ(query.isFailed(), !c.completed);
        EXPECT_EQ(count(QStringLiteral("T")), c.rows);
        if (!c.completed) {
            EXPECT_FALSE(query.errorText().isEmpty());
        }
        query.finishStatements();
        query.release();
        drainEvents();
        EXPECT_EQ(watcher.log, QStringList({"started", "finished:0"}));
    }
}

TEST_F(DBQueryTest, FailingStatementEndsTheRun)
{
    DBQuery query({QStringLiteral("INSERT INTO T VALUES (1, 'a')"), QStringLiteral("INSERT INTO T VALUES (2, NULL)"),
                   QStringLiteral("INSERT INTO T VALUES (3, 'c')")},
                  DBQuery::Logic());
    Recorder watcher(query);
    ASSERT_TRUE(query.prepare(cache_));
    EXPECT_FALSE(query.run({}));
    EXPECT_TRUE(query.isFailed());
    EXPECT_EQ(query.errorStatement(), QStringLiteral("INSERT INTO T VALUES (2, NULL)"));
    EXPECT_TRUE(query.errorText().contains(QStringLiteral("NOT NULL"))) << query.errorText().toStdString();
    QSqlQuery q(connection_->database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT group_concat(Id) FROM T")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("1")); // the third never ran
    drainEvents();
    EXPECT_EQ(watcher.log, QStringList({"started", "finished:0"}));
    // Not marked committed: the writer tells it failed instead.
    EXPECT_FALSE(query.markCommitted());
    EXPECT_TRUE(query.markFailed(query.errorStatement(), query.errorText()));
    EXPECT_FALSE(query.markFailed(QString(), QString()));
    drainEvents();
    ASSERT_EQ(watcher.log.size(), 3);
    EXPECT_TRUE(watcher.log[2].startsWith(QStringLiteral("failed:")));
}

TEST_F(DBQueryTest, RowsArriveInBatchesOfAThousand)
{
    struct Case
    {
        int rows;
        QStringList log;
    } cases[] = {
        {0, {"started", "finished:0"}},
        {1000, {"started", "finished:1", "rows:1000", "fetched"}},
        {1001, {"started", "finished:1", "rows:1000", "rows:1", "fetched"}},
        {2500, {"started", "finished:1", "rows:1000", "rows:1000", "rows:500", "fetched"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        DBQuery query(QStringLiteral("SELECT V FROM N WHERE V <= :n ORDER BY V"));
        Recorder watcher(query);
        ASSERT_TRUE(query.prepare(cache_));
        ASSERT_TRUE(query.run({{QStringLiteral(":n"), c.rows}}));
        fetch(query);
        query.release();
        drainEvents();
        EXPECT_EQ(watcher.log, c.log);
        ASSERT_EQ(watcher.rows.size(), c.rows);
        for (int i = 0; i < c.rows; ++i)
            ASSERT_EQ(watcher.rows[i].value(0).toInt(), i + 1);
    }
}

TEST_F(DBQueryTest, CancelIsHeardOnceAndOnlyWhileItCanStillMatter)
{
    // New and not queued: nothing to cancel.
    DBQuery fresh(QStringLiteral("SELECT V FROM N"));
    Recorder freshWatcher(fresh);
    EXPECT_FALSE(fresh.cancel());

    // During a fetch: no further batch and no resultsFetched.
    DBQuery reading(QStringLiteral("SELECT V FROM N ORDER BY V"));
    Recorder readingWatcher(reading);
    ASSERT_TRUE(reading.prepare(cache_));
    ASSERT_TRUE(reading.run({}));
    ASSERT_TRUE(reading.startFetching());
    EXPECT_TRUE(reading.fetchBatch());
    EXPECT_TRUE(reading.cancel());
    EXPECT_FALSE(reading.cancel());
    EXPECT_FALSE(reading.fetchBatch());
    EXPECT_FALSE(reading.finishFetching());
    EXPECT_FALSE(reading.markCommitted());
    reading.release();

    // After commit: its last word was commited.
    DBQuery writing(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
    Recorder writingWatcher(writing);
    ASSERT_TRUE(writing.prepare(cache_));
    ASSERT_TRUE(writing.run({}));
    EXPECT_TRUE(writing.markCommitted());
    EXPECT_TRUE(writing.markCommitted());
    EXPECT_FALSE(writing.cancel());
    writing.release();

    drainEvents();
    EXPECT_TRUE(freshWatcher.log.isEmpty());
    EXPECT_EQ(readingWatcher.log, QStringList({"started", "finished:1", "rows:1000", "canceled"}));
    EXPECT_EQ(writingWatcher.log, QStringList({"started", "finished:0", "commited"}));

    // Waiting for a reader the cancel is kept; waiting for a writer it is refused.
    DBQuery queuedRead(QStringLiteral("SELECT 1"));
    queuedRead.markQueued(false);
    EXPECT_TRUE(queuedRead.cancel());
    EXPECT_TRUE(queuedRead.isCanceled());
    DBQuery queuedWrite(QStringLiteral("INSERT INTO T VALUES (2, 'b')"));
    queuedWrite.markQueued(true);
    EXPECT_FALSE(queuedWrite.cancel());
    EXPECT_FALSE(queuedWrite.isCanceled());
}

TEST_F(DBQueryTest, SplitKeepsMarksAndOrder)
{
    QueryGroup group;
    group.splittable = true;
    group.mustRun = true;
    group.key = QUuid::createUuid();
    for (int i = 0; i < 120; ++i)
        group.add(DBQuery(QStringLiteral("SELECT %1").arg(i)));
    group.priority = 25;

    EXPECT_TRUE(QueryGroup::split(group, 0).isEmpty());
    const QList<QueryGroup> pieces = QueryGroup::split(group, 50);
    ASSERT_EQ(pieces.size(), 3);
    const int sizes[] = {50, 50, 20};
    int next = 0;
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(pieces[p].queries.size(), sizes[p]);
        EXPECT_TRUE(pieces[p].mustRun);
        EXPECT_EQ(pieces[p].priority, 25);
        EXPECT_EQ(pieces[p].key, group.key);
        EXPECT_EQ(pieces[p].mode, quint32(DBQueryRead));
        for (const QueryGroupEntry& entry : pieces[p].queries)
            EXPECT_EQ(entry.query.identity(), group.queries[next++].query.identity());
    }

    QueryGroup whole = group;
    whole.splittable = false;
    const QList<QueryGroup> one = QueryGroup::split(whole, 50);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].queries.size(), 120);
    EXPECT_TRUE(one[0].mustRun);

    QueryGroup emptySplittable;
    emptySplittable.splittable = true;
    EXPECT_TRUE(QueryGroup::split(emptySplittable, 50).isEmpty());
}

TEST_F(DBQueryTest, GroupPriorityIsTheSmallestOfItsQueries)
{
    QueryGroup group(DBQuery(QStringLiteral("INSERT INTO T VALUES (1, 'a')")), {}, 50, QUuid());
    EXPECT_EQ(group.mode, quint32(DBQueryWrite));
    group.add(DBQuery(QStringLiteral("SELECT 1"), 80));
    EXPECT_EQ(group.priority, 50);
    group.add(DBQuery(QStringLiteral("SELECT 1"), 25));
    EXPECT_EQ(group.priority, 25);
    EXPECT_EQ(group.mode, quint32(DBQueryRead | DBQueryWrite));
}

TEST_F(DBQueryTest, LateWatcherHearsThePastInOrderWithItsLastWordLast)
{
    DBQuery query(QStringLiteral("SELECT V FROM N WHERE V <= 1500 ORDER BY V"));
    ASSERT_TRUE(query.prepare(cache_));
    ASSERT_TRUE(query.run({}));
    ASSERT_TRUE(query.startFetching());
    ASSERT_TRUE(query.fetchBatch());
    {
        // Attached during the fetch: the rows delivered so far, then the rest as they come.
        Recorder during(query);
        EXPECT_FALSE(query.fetchBatch());
        ASSERT_TRUE(query.finishFetching());
        drainEvents();
        EXPECT_EQ(during.log, QStringList({"started", "finished:0", "rows:1000", "rows:500", "fetched"}));
        EXPECT_EQ(during.rows.size(), 1500);
    }
    ASSERT_TRUE(query.markCommitted());
    Recorder after(query);
    drainEvents();
    EXPECT_EQ(after.log, QStringList({"started", "finished:0", "fetched", "commited"}));

    DBQuery failed(QStringLiteral("INSERT INTO T VALUES (1, NULL)"));
    ASSERT_TRUE(failed.prepare(cache_));
    EXPECT_FALSE(failed.run({}));
    ASSERT_TRUE(failed.markFailed(failed.errorStatement(), failed.errorText()));
    Recorder afterFailure(failed);
    drainEvents();
    ASSERT_EQ(afterFailure.log.size(), 3);
    EXPECT_EQ(afterFailure.log.mid(0, 2), QStringList({"started", "finished:0"}));
    EXPECT_TRUE(afterFailure.log[2].contains(QStringLiteral("NOT NULL")));
    query.release();
    failed.release();
}

TEST_F(DBQueryTest, SetQueryDropsTheOldQuerysEventsAndReplaysTheNewOnesPast)
{
    DBQuery first(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
    DBQuery second(QStringLiteral("INSERT INTO T VALUES (2, 'b')"));
    Recorder watcher(first);
    ASSERT_TRUE(first.prepare(cache_));
    ASSERT_TRUE(first.run({})); // posted, not yet delivered
    ASSERT_TRUE(second.prepare(cache_));
    ASSERT_TRUE(second.run({}));
    ASSERT_TRUE(second.markCommitted());
    watcher.setQuery(second);
    watcher.setQuery(second); // the same record again: no second replay
    drainEvents();
    EXPECT_EQ(watcher.log, QStringList({"started", "finished:0", "commited"}));
    ASSERT_TRUE(first.markCommitted());
    drainEvents();
    EXPECT_EQ(watcher.log.size(), 3);
    first.release();
    second.release();

    Recorder idle; // watches nothing
    DBQuery other(QStringLiteral("SELECT 1"));
    ASSERT_TRUE(other.prepare(cache_));
    other.run({});
    other.release();
    drainEvents();
    EXPECT_TRUE(idle.log.isEmpty());
}

TEST_F(DBQueryTest, TwoWatchersBothGetEveryRow)
{
    DBQuery query(QStringLiteral("SELECT V FROM N ORDER BY V"));
    Recorder a(query);
    Recorder b(query);
    ASSERT_TRUE(query.prepare(cache_));
    ASSERT_TRUE(query.run({}));
    fetch(query); // all three batches are posted before either watcher handles one
    query.release();
    drainEvents();
    const QStringList expected{"started", "finished:1", "rows:1000", "rows:1000", "rows:500", "fetched"};
    EXPECT_EQ(a.log, expected);
    EXPECT_EQ(b.log, expected);
    ASSERT_EQ(a.rows.size(), 2500);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.rows.last().value(0).toInt(), 2500);
}
