#include "FrameworkLib/core/PathLock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <atomic>

TEST(PathLockTest, SecondClaimWaitsUntilRelease)
{
    const QString path = QStringLiteral("/tmp/photos/a.jpg");
    auto first = std::make_unique<PathLock>(path);
    ASSERT_TRUE(first->tryLock(-1));
    std::atomic<bool> claimed{false};
    QThread* other = QThread::create([&] {
        PathLock second(path);
        claimed = second.tryLock(-1);
    });
    other->start();
    EXPECT_FALSE(other->wait(100));
    EXPECT_FALSE(claimed.load());
    QElapsedTimer timer;
    timer.start();
    first.reset(); // the destructor releases
    ASSERT_TRUE(other->wait(20000));
    EXPECT_TRUE(claimed.load());
    EXPECT_LT(timer.elapsed(), 5000);
    delete other;
}

TEST(PathLockTest, LimitsOnAHeldPath)
{
    const QString path = QStringLiteral("/tmp/photos/b.tif");
    PathLock holder(path);
    ASSERT_TRUE(holder.tryLock(0));

    PathLock once(path);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(once.tryLock(0));
    EXPECT_FALSE(once.tryLock(250));
    EXPECT_GE(timer.elapsed(), 240);
    EXPECT_FALSE(once.isHeld());

    // Unlocking a holder that never got the path leaves the real claim alone.
    once.unlock();
    PathLock third(path);
    EXPECT_FALSE(third.tryLock(0));

    // Paths are compared exactly: another letter case is another file.
    PathLock otherCase(QStringLiteral("/tmp/photos/B.tif"));
    EXPECT_TRUE(otherCase.tryLock(0));

    holder.unlock();
    EXPECT_TRUE(third.tryLock(0));
}

TEST(PathLockTest, ManyThreadsTakeTurns)
{
    const QString path = QStringLiteral("/tmp/photos/c.dng");
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([&] {
            for (int i = 0; i < 200; ++i) {
                PathLock lock(path);
                ASSERT_TRUE(lock.tryLock(-1));
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                inside.fetch_sub(1);
            }
        }));
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        ASSERT_TRUE(t->wait(60000));
        delete t;
    }
    EXPECT_FALSE(overlap.load());
}
