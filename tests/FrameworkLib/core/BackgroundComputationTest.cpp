#include "FrameworkLib/core/BackgroundComputation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>

namespace {

// Delivers main-thread events until the condition holds or 20 s have passed.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Observed
{
    int result = -1;
    int resultCalls = 0;
    bool deleted = false;
};

} // namespace

TEST(BackgroundComputationTest, ResultThenCleanUpOnTheMainThread)
{
    QThreadPool pool;
    std::atomic<int> input{0};
    Observed seen;
    bool resultBeforeDelete = false;
    const int id = startBackgroundComputation(
        &pool, [&] { input = 5 * 2; },
        [&](int) {
            seen.result = input;
            ++seen.resultCalls;
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            resultBeforeDelete = !seen.deleted;
        },
        [&] {
            seen.deleted = true;
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
        });
    EXPECT_GT(id, 0);
    EXPECT_EQ(seen.result, -1);
    pool.waitForDone();
    EXPECT_EQ(seen.result, -1); // completion waits for the main thread's events
    ASSERT_TRUE(waitFor([&] { return seen.deleted; }));
    EXPECT_EQ(seen.result, 10);
    EXPECT_TRUE(resultBeforeDelete);

    const int next = startBackgroundComputation(
        &pool, [] {}, [](int) {}, [] {});
    const int after = startBackgroundComputation(
        &pool, [] {}, [](int) {}, [] {});
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(after, id + 2);
    pool.waitForDone();
    QCoreApplication::processEvents();
}

TEST(BackgroundComputationTest, CancellingQueuedAndRunningJobs)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore entered, release;
    Observed running, queued;
    const int runningId = startBackgroundComputation(
        &pool,
        [&] {
            entered.release();
            release.acquire();
        },
        [&](int) { ++running.resultCalls; }, [&] { running.deleted = true; });
    ASSERT_TRUE(entered.tryAcquire(1, 20000));
    const int queuedId = startBackgroundComputation(
        &pool, [] {}, [&](int) { ++queued.resultCalls; }, [&] { queued.deleted = true; });

    cancelBackgroundComputation(queuedId);
    EXPECT_TRUE(queued.deleted); // at once, on the cancelling thread
    cancelBackgroundComputation(runningId);
    EXPECT_FALSE(running.deleted); // the work still runs to its end
    cancelBackgroundComputation(runningId);
    cancelBackgroundComputation(9999999);

    release.release();
    ASSERT_TRUE(waitFor([&] { return running.deleted; }));
    EXPECT_EQ(running.resultCalls, 0);
    EXPECT_EQ(queued.resultCalls, 0);
    cancelBackgroundComputation(runningId); // already delivered: nothing left to do
}

TEST(BackgroundComputationTest, ThrowingWorkStillCompletes)
{
    QThreadPool pool;
    Observed seen;
    startBackgroundComputation(
        &pool, [] { throw std::runtime_error("disk gone"); }, [&](int) { ++seen.resultCalls; },
        [&] { seen.deleted = true; });
    startBackgroundComputation(
        &pool, [] { throw 42; }, [&](int) { ++seen.resultCalls; }, [] {});
    ASSERT_TRUE(waitFor([&] { return seen.deleted && seen.resultCalls == 2; }));
}
