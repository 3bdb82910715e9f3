#include "FrameworkLib/db/StatementCache.h"
#include "FrameworkLib/db/DBConnection.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

namespace {

class StatementCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connection_ = std::make_unique<DBConnection>(QStringLiteral("cache_test"), DBOperationParams::defaults());
        connection_->database().setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(connection_->open());
        cache_ = StatementCache::create(connection_->database());
    }
    void TearDown() override { cache_ = StatementCache(); }

    QVariant firstValue(QSqlQuery& q)
    {
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    std::unique_ptr<DBConnection> connection_;
    StatementCache cache_;
};

} // namespace

TEST_F(StatementCacheTest, SameTextWithOuterBlanksReusesTheStatement)
{
    bool ok = false;
    QSqlQuery first = cache_.acquire(QStringLiteral("SELECT 1"), &ok);
    ASSERT_TRUE(ok);
    const QSqlResult* prepared = first.result();
    EXPECT_EQ(firstValue(first).toInt(), 1);
    cache_.release(first);
    EXPECT_EQ(cache_.idleCount(QStringLiteral("SELECT 1")), 1);

    QSqlQuery again = cache_.acquire(QStringLiteral("  SELECT 1\n"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(again.result(), prepared);
    EXPECT_EQ(firstValue(again).toInt(), 1);
    EXPECT_EQ(cache_.idleCount(), 0);
}

TEST_F(StatementCacheTest, TextsThatDifferInLetterCaseAreDifferentStatements)
{
    bool ok = false;
    QSqlQuery upper = cache_.acquire(QStringLiteral("SELECT 'A'"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(firstValue(upper).toString(), QStringLiteral("A"));
    cache_.release(upper);
    QSqlQuery lower = cache_.acquire(QStringLiteral("SELECT 'a'"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(firstValue(lower).toString(), QStringLiteral("a"));
    EXPECT_EQ(cache_.idleCount(QStringLiteral("SELECT 'A'")), 1);
}

TEST_F(StatementCacheTest, ConcurrentAcquisitionsComeBackInGiveBackOrder)
{
    const QString sql = QStringLiteral("SELECT ?");
    bool ok1 = false;
    bool ok2 = false;
    QSqlQuery a = cache_.acquire(sql, &ok1);
    QSqlQuery b = cache_.acquire(sql, &ok2);
    ASSERT_TRUE(ok1 && ok2);
    const QSqlResult* ra = a.result();
    const QSqlResult* rb = b.result();
    EXPECT_NE(ra, rb);
    cache_.release(b);
    cache_.release(a);
    EXPECT_EQ(cache_.idleCount(sql), 2);
    EXPECT_EQ(cache_.acquire(sql).result(), rb);
    EXPECT_EQ(cache_.acquire(sql).result(), ra);
}

TEST_F(StatementCacheTest, TextThatDoesNotCompileLeavesNoEntry)
{
    bool ok = true;
    QSqlQuery bad = cache_.acquire(QStringLiteral("SELEKT nothing"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cache_.idleCount(), 0);
}

TEST_F(StatementCacheTest, ClosedConnectionHandsOutNothingAndKeepsNothing)
{
    bool ok = false;
    QSqlQuery q = cache_.acquire(QStringLiteral("SELECT 1"), &ok);
    ASSERT_TRUE(ok);
    connection_->close();
    EXPECT_FALSE(cache_.isUsable());
    cache_.release(q);
    EXPECT_EQ(cache_.idleCount(), 0);
    cache_.acquire(QStringLiteral("SELECT 1"), &ok);
    EXPECT_FALSE(ok);

    EXPECT_FALSE(StatementCache::create().isUsable());
    StatementCache none;
    none.acquire(QStringLiteral("SELECT 1"), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(StatementCacheTest, IdleStatementsAreCappedLeastRecentlyGivenBackFirst)
{
    const int cap = StatementCache::kMaxIdleStatements;
    const auto text = [](int i) { return QStringLiteral("SELECT %1").arg(i); };
    for (int i = 0; i <= cap; ++i) {
        QSqlQuery q = cache_.acquire(text(i));
        cache_.release(q);
    }
    EXPECT_EQ(cache_.idleCount(), cap);
    EXPECT_EQ(cache_.idleCount(text(0)), 0);
    EXPECT_EQ(cache_.idleCount(text(1)), 1);
    // Reusing one makes it the most recent: the next to go is the one after it.
    QSqlQuery q = cache_.acquire(text(1));
    cache_.release(q);
    QSqlQuery extra = cache_.acquire(text(cap + 1));
    cache_.release(extra);
    EXPECT_EQ(cache_.idleCount(), cap);
    EXPECT_EQ(cache_.idleCount(text(1)), 1);
    EXPECT_EQ(cache_.idleCount(text(2)), 0);
}
