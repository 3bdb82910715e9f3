#include "FrameworkLib/db/diagnostics/DBTestUtil.h"

#include "DiagnosticsTestSupport.h"
#include "FrameworkLib/db/DBManager.h"
#include "db/DBTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kNoPool = 0x2C;

TEST(DBTestUtil, WaitReturnsOnTheFlagOrAfterItsTime)
{
    diagtest::DataHome home;
    DBTestUtil::DBData db(QStringLiteral("wait"), kNoPool, true);
    ASSERT_TRUE(db.isOpen());

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(db.wait(500));
    EXPECT_GE(timer.elapsed(), 500);
    EXPECT_LT(timer.elapsed(), 5000);

    for (int limit : {-1, 0}) {
        SCOPED_TRACE(limit);
        db.clearDone();
        DBTestUtil::DBData copy = db; // the flag is shared by copies, set from another thread
        std::thread setter([copy]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            copy.setDone();
        });
        timer.restart();
        EXPECT_TRUE(db.wait(limit));
        EXPECT_GE(timer.elapsed(), 90);
        setter.join();
    }
    db.shutdown();
    EXPECT_FALSE(DBManager::exists());
}

TEST(DBTestUtil, ShutdownThenTheLastCopyShutsTheManagerDownOnce)
{
    diagtest::DataHome home;
    dbtest::CapturedLog log;
    {
        DBTestUtil::DBData db(QStringLiteral("once"), kNoPool, false);
        DBTestUtil::DBData copy = db;
        ASSERT_TRUE(db.isOpen());
        EXPECT_NE(db.loader(), nullptr);
        db.shutdown();
        EXPECT_FALSE(DBManager::exists());
    }
    EXPECT_EQ(log.count("DBManager not initialized"), 0);

    {
        // Without an explicit shutdown the last copy closes the catalogue.
        DBTestUtil::DBData db(QStringLiteral("last"), kNoPool, true);
        ASSERT_TRUE(DBManager::isOpen());
    }
    EXPECT_FALSE(DBManager::isOpen());
}

} // namespace
