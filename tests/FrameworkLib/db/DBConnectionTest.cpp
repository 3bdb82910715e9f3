#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/core/Service.h"

#include "DBTestSupport.h"
#include "common/TestUtils.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

std::unique_ptr<DBConnection> connectionOn(const QString& name, const QString& file)
{
    auto connection = std::make_unique<DBConnection>(name, DBOperationParams::defaults());
    connection->database().setDatabaseName(file);
    return connection;
}

void expectCatalogueSettings(const DBConnection& c)
{
    EXPECT_EQ(c.cacheSize(), 10000);
    EXPECT_EQ(c.synchronous(), 2);
    EXPECT_EQ(c.journalMode(), QStringLiteral("wal"));
    EXPECT_TRUE(c.foreignKeys());
    EXPECT_EQ(c.autoVacuum(), QStringLiteral("0"));
    EXPECT_EQ(c.busyTimeout(), 2000);
    EXPECT_EQ(c.operationParams().journal_size_limit, DBOperationParams::defaults().journal_size_limit);
}

struct RefusingRegistrar : DBTokenizerRegistrar
{
    bool registerOn(const QSqlDatabase&) override { return false; }
};

} // namespace

TEST(DBConnectionTest, OpenAppliesAndReadsBackTheSettings)
{
    testutils::TempDir dir;
    auto c = connectionOn(QStringLiteral("main_db"), dir.filePath(QStringLiteral("strovan.db")));
    ASSERT_TRUE(c->open()) << c->openError().toStdString();
    expectCatalogueSettings(*c);
    bool ok = false;
    EXPECT_EQ(c->userVersion(&ok), 0); // a fresh file, not "no row"
    EXPECT_TRUE(ok);

    c->params().user_version = 55;
    ASSERT_TRUE(c->setUserVersion());
    EXPECT_EQ(c->operationParams().user_version, 55);
}

TEST(DBConnectionTest, ReadBacksOfAClosedConnectionGiveTheirDefaults)
{
    testutils::TempDir dir;
    auto c = connectionOn(QStringLiteral("closed_db"), dir.filePath(QStringLiteral("a.db")));
    bool ok = true;
    EXPECT_EQ(c->userVersion(&ok), -1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c->journalMode(&ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(c->foreignKeys(&ok));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(c->setUserVersion());
}

TEST(DBConnectionTest, CloneIsClosedUntilOpenedAndThenRunsWithTheSameSettings)
{
    testutils::TempDir dir;
    auto c = connectionOn(QStringLiteral("main_db"), dir.filePath(QStringLiteral("strovan.db")));
    c->params().user_version = 7;
    ASSERT_TRUE(c->open());
    auto clone = c->clone(QStringLiteral("main_dbWriter"));
    EXPECT_EQ(clone->name(), QStringLiteral("main_dbWriter"));
    EXPECT_EQ(clone->database().databaseName(), c->database().databaseName());
    EXPECT_EQ(clone->params().user_version, 7);
    EXPECT_FALSE(clone->isOpen());
    bool ok = true;
    EXPECT_EQ(clone->cacheSize(&ok), -1);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(clone->open());
    expectCatalogueSettings(*clone);
}

TEST(DBConnectionTest, DestroyedConnectionFreesItsName)
{
    testutils::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("a.db"));
    connectionOn(QStringLiteral("reused"), file).reset();
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("reused")));
    auto again = connectionOn(QStringLiteral("reused"), file);
    EXPECT_TRUE(QSqlDatabase::contains(QStringLiteral("reused")));
    EXPECT_TRUE(again->open());
}

TEST(DBConnectionTest, FailedTokenizerRegistrationFailsTheOpenWithTheHandleOpen)
{
    testutils::TempDir dir;
    Service<DBTokenizerRegistrar>::ScopedOverride refuse(std::make_shared<RefusingRegistrar>());
    dbtest::CapturedLog log;
    auto c = connectionOn(QStringLiteral("no_tokenizer"), dir.filePath(QStringLiteral("a.db")));
    EXPECT_FALSE(c->open());
    EXPECT_TRUE(c->isOpen());
    EXPECT_EQ(c->openError(), QStringLiteral("Initializing tokenizers failed."));
    EXPECT_EQ(log.count("Initializing tokenizers failed."), 1);
}

TEST(DBConnectionTest, FileThatCannotBeOpenedIsLoggedAndStaysReopenable)
{
    testutils::TempDir dir;
    dbtest::CapturedLog log;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/a.db"));
    auto c = connectionOn(QStringLiteral("unopenable"), missing);
    EXPECT_FALSE(c->open());
    EXPECT_TRUE(c->openError().startsWith(QStringLiteral("Failed opening the database: ") + missing));
    EXPECT_EQ(log.count("Failed opening the database: "), 1);
    c->database().setDatabaseName(dir.filePath(QStringLiteral("a.db")));
    EXPECT_TRUE(c->open());
    EXPECT_TRUE(c->openError().isEmpty());
}

TEST(DBConnectionTest, RefusedWriteAheadLogFallsBackToTheRollbackJournalAndSaysSo)
{
    // The dot-file locking file system offers no shared memory, so SQLite refuses WAL.
    testutils::TempDir dir;
    dbtest::CapturedLog log;
    auto c = std::make_unique<DBConnection>(QStringLiteral("no_wal"), DBOperationParams::defaults());
    c->database().setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    c->database().setDatabaseName(QStringLiteral("file:%1?vfs=unix-dotfile").arg(dir.filePath(QStringLiteral("a.db"))));
    ASSERT_TRUE(c->open()) << c->openError().toStdString();
    EXPECT_EQ(c->journalMode(), QStringLiteral("delete"));
    EXPECT_EQ(c->synchronous(), 2);
    EXPECT_TRUE(c->foreignKeys());
    EXPECT_EQ(log.count("journal mode WAL refused"), 1);
}
