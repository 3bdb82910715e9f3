#include "FrameworkLib/core/KSThreadPool.h"
#include "FrameworkLib/core/KSThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int kBound = 20000; // generous bound for every wait, in ms

class TestWorker : public KSThread
{
public:
    std::function<void(TestWorker*)> body;
    std::atomic<int> runs{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    void process() override
    {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        {
            QMutexLocker lock(&seenMutex);
            seenThreadName = QThread::currentThread()->objectName();
            seenThread = QThread::currentThread();
            seenPaused = isPaused();
        }
        if (body)
            body(this);
        inside.fetch_sub(1);
        ++runs;
    }

    QString threadNameSeen()
    {
        QMutexLocker lock(&seenMutex);
        return seenThreadName;
    }
    QThread* threadSeen()
    {
        QMutexLocker lock(&seenMutex);
        return seenThread;
    }
    bool pausedSeen()
    {
        QMutexLocker lock(&seenMutex);
        return seenPaused;
    }

private:
    QMutex seenMutex;
    QString seenThreadName;
    QThread* seenThread = nullptr;
    bool seenPaused = true;
};

// Blocks a run until released; honours stop requests when asked to.
struct Gate
{
    QSemaphore entered;
    QSemaphore release;
    std::function<void(TestWorker*)> body(bool honourStop = false)
    {
        return [this, honourStop](TestWorker* w) {
            entered.release();
            while (!release.tryAcquire(1, 5)) {
                if (honourStop && w->isStopRequested())
                    return;
            }
        };
    }
};

} // namespace

TEST(KSThreadPoolTest, WorkersGetThreadsOfTheirOwnAndBatchesOfSixteen)
{
    std::vector<std::unique_ptr<TestWorker>> workers;
    for (int i = 0; i < 17; ++i)
        workers.push_back(std::make_unique<TestWorker>());
    KSThreadPool pool;
    EXPECT_EQ(pool.threadCount(), 16);
    EXPECT_EQ(pool.idleThreadCount(), 16);

    pool.startThread(QStringLiteral("nobody"));
    EXPECT_EQ(pool.threadCount(), 16);

    for (int i = 0; i < 16; ++i)
        pool.addThread(QStringLiteral("W%1").arg(i), workers[size_t(i)].get(), QString(), true);
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_EQ(pool.threadCount(), 16);
    EXPECT_EQ(pool.idleThreadCount(), 0);
    EXPECT_EQ(workers[0]->threadNameSeen(), QStringLiteral("W0"));
    EXPECT_NE(workers[0]->threadSeen(), QThread::currentThread());
    EXPECT_NE(workers[0]->threadSeen(), workers[1]->threadSeen());

    pool.addThread(QStringLiteral("W16"), workers[16].get(), QString(), true);
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_EQ(pool.threadCount(), 32);
    EXPECT_EQ(pool.idleThreadCount(), 15);
    EXPECT_EQ(workers[16]->runs.load(), 1);

    // Idle threads beyond 16: none to trim yet.
    pool._cleanupThreads();
    EXPECT_EQ(pool.threadCount(), 32);
}

TEST(KSThreadPoolTest, TrimmingDropsOldestIdleThreadsBeyondSixteen)
{
    TestWorker worker;
    KSThreadPool pool;
    pool.addThread(QStringLiteral("A"), &worker);
    // Bind a worker after emptying the idle list so that a second batch is made.
    std::vector<std::unique_ptr<TestWorker>> fillers;
    for (int i = 0; i < 16; ++i) {
        fillers.push_back(std::make_unique<TestWorker>());
        pool.addThread(QStringLiteral("F%1").arg(i), fillers.back().get(), QString(), true);
    }
    pool.startThread(QStringLiteral("A"));
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    for (int i = 0; i < 16; ++i)
        pool.removeThread(QStringLiteral("F%1").arg(i));
    EXPECT_EQ(pool.threadCount(), 16);
    EXPECT_EQ(pool.idleThreadCount(), 15);
    pool._cleanupThreads();
    EXPECT_EQ(pool.threadCount(), 16);

    for (int i = 0; i < 16; ++i)
        pool.startThread(QStringLiteral("nobody"));
    EXPECT_EQ(pool.threadCount(), 16);
}

TEST(KSThreadPoolTest, RepeatedStartsQueueRunsOnTheSameThreadWithoutOverlap)
{
    TestWorker worker;
    Gate gate;
    worker.body = gate.body();
    KSThreadPool pool;
    pool.addThread(QStringLiteral("Q"), &worker, QString(), true);
    ASSERT_TRUE(gate.entered.tryAcquire(1, kBound));
    QThread* first = worker.threadSeen();
    pool.startThread(&worker);
    pool.startThread(QStringLiteral("Q"));
    EXPECT_TRUE(worker.isRunning());
    EXPECT_FALSE(pool.waitForAllIdle(50));
    gate.release.release(3);
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_EQ(worker.runs.load(), 3);
    EXPECT_FALSE(worker.overlapped.load());
    EXPECT_EQ(worker.threadSeen(), first);
    EXPECT_FALSE(worker.isRunning());
}

TEST(KSThreadPoolTest, RegistrationNamesAndGroups)
{
    TestWorker a, b;
    KSThreadPool pool;
    pool.addThread(QStringLiteral("Same"), &a, QStringLiteral("G"));
    pool.addThread(QStringLiteral("Same"), &b, QStringLiteral("G"));
    EXPECT_EQ(pool.worker(QStringLiteral("Same")), &b);
    EXPECT_EQ(pool.groupMembers(QStringLiteral("G")), QStringList({"Same", "Same"}));
    EXPECT_EQ(pool.threadName(&b), QStringLiteral("Same"));
    EXPECT_TRUE(pool.threadName(&a).isEmpty());
    EXPECT_EQ(b.name(), QStringLiteral("Same"));
    EXPECT_EQ(b.group(), QStringLiteral("G"));

    // Removing a name that is not registered leaves the pool usable.
    pool.removeThread(QStringLiteral("absent"));
    pool.startThread(QStringLiteral("Same"));
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_EQ(b.runs.load(), 1);
    EXPECT_EQ(a.runs.load(), 0);
}

TEST(KSThreadPoolTest, PriorityProfileAndPause)
{
    TestWorker dbMain, grouped, other, inDbGroup;
    KSThreadPool pool;
    pool.addThread(QStringLiteral("DB_MAIN"), &dbMain);
    pool.addThread(QStringLiteral("Cache0"), &grouped, QStringLiteral("MediaCache"));
    pool.addThread(QStringLiteral("Other"), &other);
    pool.addThread(QStringLiteral("Member"), &inDbGroup, QStringLiteral("DB_MAIN"));

    pool.applyPriorityProfile(QStringLiteral("no such profile"));
    EXPECT_EQ(other.priority(), 3);

    pool.applyPriorityProfile(QStringLiteral("DB_MAIN"));
    EXPECT_EQ(dbMain.priority(), 3);
    EXPECT_EQ(inDbGroup.priority(), 3);
    EXPECT_EQ(grouped.priority(), 2);
    EXPECT_EQ(other.priority(), 2);
    // An unbound worker lives in our (main) thread, whose priority is not touched.
    EXPECT_NE(QThread::currentThread()->priority(), QThread::LowPriority);

    pool.setThreadPriority(&other, 8);
    EXPECT_TRUE(other.isPaused());
    pool.setThreadPriority(QStringLiteral("Other"), 4);
    EXPECT_FALSE(other.isPaused());
    EXPECT_EQ(other.priority(), 4);

    pool.setThreadPriority(&other, 8);
    pool.startThread(&other);
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_FALSE(other.pausedSeen()); // every run clears the pause at its start
    pool.setThreadPriority(&other, 8);
    EXPECT_EQ(other.thread()->priority(), QThread::IdlePriority);
}

TEST(KSThreadPoolTest, StopRequestsAndStopAndWait)
{
    TestWorker honours, ignores;
    Gate honourGate, ignoreGate;
    honours.body = honourGate.body(true);
    ignores.body = ignoreGate.body(false);
    EXPECT_TRUE(honours.stopAndWait(0)); // not running
    honours.clearStop();

    KSThreadPool pool;
    pool.addThread(QStringLiteral("H"), &honours, QStringLiteral("G"), true);
    pool.addThread(QStringLiteral("I"), &ignores, QString(), true);
    ASSERT_TRUE(honourGate.entered.tryAcquire(1, kBound));
    ASSERT_TRUE(ignoreGate.entered.tryAcquire(1, kBound));

    EXPECT_FALSE(ignores.stopAndWait(100));
    EXPECT_TRUE(ignores.isRunning());
    ignores.clearStop();
    EXPECT_FALSE(ignores.isStopRequested());

    pool.stopThread(QStringLiteral("G"), true);
    EXPECT_TRUE(honours.isStopRequested());
    EXPECT_FALSE(ignores.isStopRequested());
    EXPECT_TRUE(honours.stopAndWait(kBound));

    pool.stopAllThreads();
    EXPECT_TRUE(ignores.isStopRequested());
    ignoreGate.release.release();
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
}

TEST(KSThreadPoolTest, RemovalLetsTheRunEndAndJoinsTheThread)
{
    TestWorker worker, idleMember;
    Gate gate;
    worker.body = gate.body(true);
    KSThreadPool pool;
    pool.addThread(QStringLiteral("R"), &worker, QStringLiteral("G"), true);
    pool.addThread(QStringLiteral("M"), &idleMember, QStringLiteral("G"), true);
    ASSERT_TRUE(gate.entered.tryAcquire(1, kBound));
    pool.startThread(QStringLiteral("R")); // a queued run ends before the thread does

    pool.removeThread(QStringLiteral("G"), true);
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(worker.runs.load(), 2);
    EXPECT_EQ(worker.thread(), QThread::currentThread());
    EXPECT_EQ(idleMember.thread(), QThread::currentThread());
    EXPECT_TRUE(pool.threadName(&worker).isEmpty());
    EXPECT_TRUE(pool.groupMembers(QStringLiteral("G")).isEmpty());
    EXPECT_EQ(pool.threadCount(), 14);
    EXPECT_TRUE(pool.waitForAllIdle(kBound));

    // A removed worker can be registered and run again.
    worker.clearStop();
    worker.body = nullptr;
    pool.addThread(QStringLiteral("R"), &worker, QString(), true);
    ASSERT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_EQ(worker.runs.load(), 3);
}

TEST(KSThreadPoolTest, IdleUnderLoadAndJoinedAtShutdown)
{
    std::vector<std::unique_ptr<TestWorker>> workers;
    std::atomic<int> total{0};
    for (int i = 0; i < 24; ++i) {
        workers.push_back(std::make_unique<TestWorker>());
        workers.back()->body = [&total](TestWorker*) {
            volatile double x = 0;
            for (int k = 0; k < 20000; ++k)
                x = x + k;
            ++total;
        };
    }
    TestWorker blocker;
    Gate gate;
    blocker.body = gate.body(true);
    {
        KSThreadPool pool;
        for (size_t i = 0; i < workers.size(); ++i)
            pool.addThread(QStringLiteral("L%1").arg(i), workers[i].get(), QStringLiteral("Load"));
        for (int round = 0; round < 5; ++round)
            for (size_t i = 0; i < workers.size(); ++i)
                pool.startThread(workers[i].get());
        ASSERT_TRUE(pool.waitForAllIdle(kBound));
        EXPECT_EQ(total.load(), 120);
        for (const auto& w : workers)
            EXPECT_FALSE(w->overlapped.load());

        pool.addThread(QStringLiteral("B"), &blocker, QString(), true);
        ASSERT_TRUE(gate.entered.tryAcquire(1, kBound));
        // The destructor asks the running worker to stop and joins its thread.
    }
    EXPECT_FALSE(blocker.isRunning());
    EXPECT_EQ(blocker.thread(), QThread::currentThread());
    for (const auto& w : workers)
        EXPECT_EQ(w->thread(), QThread::currentThread());
}

TEST(KSThreadPoolTest, DestroyedWorkerIsForgotten)
{
    KSThreadPool pool;
    {
        TestWorker worker;
        pool.addThread(QStringLiteral("Short"), &worker, QString(), true);
        ASSERT_TRUE(pool.waitForAllIdle(kBound));
    }
    EXPECT_EQ(pool.worker(QStringLiteral("Short")), nullptr);
    pool.stopAllThreads();
    pool.startThread(QStringLiteral("Short"));
    EXPECT_TRUE(pool.waitForAllIdle(kBound));
}

TEST(KSThreadPoolTest, WorkerWithAParentRunsInPlaceAndTakesNoThread)
{
    QObject owner;
    auto* worker = new TestWorker;
    worker->setParent(&owner);
    KSThreadPool pool;
    pool.addThread(QStringLiteral("Child"), worker, QString(), true);
    pool.startThread(worker);
    pool.startThread(QStringLiteral("Child"));
    QDeadlineTimer deadline(kBound);
    while (worker->runs.load() < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(worker->runs.load(), 3);
    EXPECT_EQ(worker->threadSeen(), QThread::currentThread());
    EXPECT_TRUE(pool.waitForAllIdle(kBound));
    EXPECT_EQ(pool.threadCount(), 16);
    EXPECT_EQ(pool.idleThreadCount(), 16);
}

// A worker destroyed on its own thread while its pool is destroyed must not
// reach the freed pool; run under a sanitizer this shows the use after free.
TEST(KSThreadPoolTest, WorkerAndPoolDestroyedTogether)
{
    for (int round = 0; round < 200; ++round) {
        auto* pool = new KSThreadPool;
        QSemaphore registered, go;
        std::thread other([&] {
            auto* worker = new TestWorker;
            pool->addThread(QStringLiteral("Racer"), worker);
            registered.release();
            go.acquire();
            delete worker;
        });
        ASSERT_TRUE(registered.tryAcquire(1, kBound));
        go.release();
        delete pool;
        other.join();
    }
}
