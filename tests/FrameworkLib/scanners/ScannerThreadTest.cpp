#include "FrameworkLib/scanners/ScannerThread.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <atomic>

#include "ScannersTestSupport.h"

using namespace scannertest;

namespace {

class CountingWorker : public ScannerThread
{
public:
    std::atomic<int> passes{0};
    std::atomic<bool> keepBusy{false};
    using ScannerThread::wake;

protected:
    void extract() override
    {
        ++passes;
        setIdle(!keepBusy.load());
    }
};

// Runs fn in the worker's thread and waits for it.
template <typename Fn> void inWorker(ScannerThread& w, Fn fn)
{
    QMetaObject::invokeMethod(&w, fn, Qt::BlockingQueuedConnection);
}

} // namespace

TEST(ScannerThreadTest, ThrottleChangesApplyInTheWorkerThread)
{
    CountingWorker w;
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.isRunning(); }));
    w.setThrottle(500); // unchanged
    w.setThrottle(200);
    ASSERT_TRUE(waitFor([&] { return w.throttle() == 200; }));
    bool active = true;
    inWorker(w, [&] { active = w.isTimerActive(); });
    EXPECT_FALSE(active); // a new value does not start an idle timer
    w.throttleUp(600); // only ever shorter
    w.throttleUp(0);
    ASSERT_TRUE(waitFor([&] { return w.throttle() == 0; }));
    w.quit();
    w.wait();
    EXPECT_FALSE(w.isRunning());
}

TEST(ScannerThreadTest, PassesRunAfterStartAndStopWhenIdle)
{
    CountingWorker w;
    EXPECT_FALSE(w.isRunning());
    w.wake(); // queued before start: runs once the thread does
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.passes.load() == 1; }));
    QThread::msleep(50);
    EXPECT_EQ(w.passes.load(), 1); // idle: no further pass

    w.setThrottle(0);
    w.keepBusy = true;
    w.wake();
    ASSERT_TRUE(waitFor([&] { return w.passes.load() > 5; }));
    w.keepBusy = false;
    w.quit();
    w.wait();
}

TEST(ScannerThreadTest, HotPathChangesAreExact)
{
    CountingWorker w;
    QSignalSpy changed(&w, &ScannerThread::hotPathChanged);
    w.setHotPath(FolderString("/Photos/"));
    w.setHotPath(FolderString("/Photos/"));
    EXPECT_EQ(changed.count(), 1);
    // Another folder on a case-sensitive disk.
    w.setHotPath(FolderString("/photos/"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(w.hotPath().toString(), QString("/photos/"));
}

TEST(ScannerThreadTest, NeverStartedWorkerIsDestroyedAtOnce)
{
    QElapsedTimer t;
    t.start();
    {
        CountingWorker w;
    }
    EXPECT_LT(t.elapsed(), 1000);
}
