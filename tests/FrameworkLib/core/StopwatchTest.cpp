#include "FrameworkLib/core/Stopwatch.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

// Busy-waits on the stopwatch itself until it shows at least ms.
void runFor(Stopwatch& watch, uint32_t ms)
{
    const uint32_t target = watch.elapsedMs() + ms;
    while (watch.elapsedMs() < target)
        QThread::usleep(200);
}

} // namespace

TEST(StopwatchTest, NewStopwatchReportsZeroAndStaysStopped)
{
    Stopwatch watch;
    EXPECT_EQ(watch.elapsedMs(), 0u);
    EXPECT_FALSE(watch.isRunning());
    watch.reset();
    EXPECT_EQ(watch.elapsedMs(), 0u);
    EXPECT_FALSE(watch.isRunning());
}

TEST(StopwatchTest, RestartAfterStopResumesAndAccumulates)
{
    Stopwatch watch;
    watch.restart();
    runFor(watch, 10);
    watch.stop();
    const uint32_t first = watch.elapsedMs();
    EXPECT_GE(first, 10u);
    QThread::msleep(15); // stopped time must not count
    EXPECT_EQ(watch.elapsedMs(), first);
    watch.restart();
    runFor(watch, 10);
    watch.stop();
    EXPECT_GE(watch.elapsedMs(), first + 10);
}

TEST(StopwatchTest, RestartWhileRunningDiscardsAndResetClears)
{
    Stopwatch watch;
    watch.restart();
    runFor(watch, 20);
    watch.restart();
    EXPECT_LT(watch.elapsedMs(), 20u);
    EXPECT_TRUE(watch.isRunning());
    watch.stop();
    watch.reset();
    EXPECT_EQ(watch.elapsedMs(), 0u);
    EXPECT_FALSE(watch.isRunning());
}
