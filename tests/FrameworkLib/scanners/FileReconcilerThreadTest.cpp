#include "FrameworkLib/scanners/FileReconcilerThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QSignalSpy>
#include <atomic>

#include "FrameworkLib/core/Locker.h"
#include "FrameworkLib/core/MediaLock.h"
#include "FrameworkLib/core/MediaLockTargets.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/scanners/FolderRemovalGate.h"
#include "ScannersTestSupport.h"

using namespace scannertest;
using platform::files::MountEntry;

namespace {

// A scanner worker that keeps off locked folders.
class LockListener : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> calls{0};

public slots:
    void lockPath(FolderString, FolderString, bool, bool) { ++calls; }
};

class TestReconciler : public FileReconcilerThread
{
public:
    using FileReconcilerThread::FileReconcilerThread;
    using FileReconcilerThread::populateRequest;
};

class ReconcilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reconciler = std::make_unique<TestReconciler>([this] {
            auto p = std::make_unique<FakePool>(shared);
            pool = p.get();
            return p;
        });
        QObject::connect(reconciler.get(), &FileReconcilerThread::reconciled, &scanner,
                         [this](const ReconcileRequest& r) { done.append(r); });
        scanner.attach(reconciler.get());
    }
    void TearDown() override
    {
        reconciler->quit();
        reconciler->wait();
        reconciler.reset();
        MediaLockTargets::setTarget(MediaLockTargets::Scanner, nullptr, nullptr);
        platform::files::setMountTableReader({});
    }
    void start()
    {
        reconciler->start();
        ASSERT_TRUE(waitFor([&] { return reconciler->isRunning(); }));
    }
    template <typename Fn> void inReconciler(Fn fn)
    {
        QMetaObject::invokeMethod(reconciler.get(), fn, Qt::BlockingQueuedConnection);
    }
    void answer(const QString& folder)
    {
        QMetaObject::invokeMethod(
            reconciler.get(), [this, folder] { pool->answer(FolderString(folder)); }, Qt::QueuedConnection);
    }
    void loadsAtOnce(const QStringList& folders)
    {
        QMutexLocker lock(&shared->mutex);
        for (const QString& f : folders)
            shared->now.insert(f);
    }
    int askedCount(const QString& folder)
    {
        QMutexLocker lock(&shared->mutex);
        return shared->asked.count(folder);
    }
    QStringList donePaths(ReconcileTarget target) const
    {
        QStringList paths;
        for (const ReconcileRequest& r : done) {
            if (r.target() == target)
                paths.append(r.path().toString());
        }
        return paths;
    }
    static FileReconcileRequest file(const QString& folder, int priority = 50)
    {
        return FileReconcileRequest(ReconcileCause::Changed, folder, "x.jpg", QDateTime(), priority);
    }
    // Waits until a file request queued behind everything before it has been reconciled.
    bool barrier()
    {
        loadsAtOnce({"/barrier/"});
        reconciler->reconcile(file("/barrier/"));
        return waitFor([&] { return donePaths(ReconcileTarget::File).contains("/barrier/"); });
    }

    std::shared_ptr<FakePool::Shared> shared = std::make_shared<FakePool::Shared>();
    FakePool* pool = nullptr; // lives in the reconciler's thread
    FakeFolderScanner scanner;
    QList<ReconcileRequest> done;
    std::unique_ptr<TestReconciler> reconciler;
};

} // namespace

TEST_F(ReconcilerTest, UrgentRequestsGoFirstInReverseOrderOfArrival)
{
    loadsAtOnce({"/1/", "/2/", "/u1/", "/u2/"});
    reconciler->reconcile(file("/1/"));
    reconciler->reconcile(file("/2/"));
    reconciler->reconcile(file("/u1/", -100));
    reconciler->reconcile(file("/u2/", -100));
    reconciler->reconcile(file("")); // not valid: dropped
    EXPECT_EQ(reconciler->queuedRequestCount(), 4);
    start();
    ASSERT_TRUE(waitFor([&] { return done.size() == 4; }));
    EXPECT_EQ(donePaths(ReconcileTarget::File), QStringList({"/u2/", "/u1/", "/1/", "/2/"}));
}

TEST_F(ReconcilerTest, PopulatingHeadHoldsTheQueueUntilItsFolderArrives)
{
    loadsAtOnce({"/held/"});
    start();
    reconciler->reconcile(file("/slow/"));
    reconciler->reconcile(file("/held/"));
    ASSERT_TRUE(waitFor([&] { return askedCount("/slow/") == 1; }));
    QThread::msleep(50);
    EXPECT_TRUE(done.isEmpty());
    answer("/slow/");
    ASSERT_TRUE(waitFor([&] { return done.size() == 2; }));
    EXPECT_EQ(donePaths(ReconcileTarget::File), QStringList({"/slow/", "/held/"}));
}

TEST_F(ReconcilerTest, LoadAnsweredWhileBeingAskedStillFinishes)
{
    shared->echo = true;
    start();
    reconciler->reconcile(file("/echo/"));
    ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
}

TEST_F(ReconcilerTest, TwoRequestsWaitingForOneFolderBothFinish)
{
    start();
    FileReconcileRequest first("/a/", "1.jpg", QDateTime(), false);
    FileReconcileRequest second("/a/", "2.jpg", QDateTime(), false);
    inReconciler([&] {
        reconciler->populateRequest(first);
        reconciler->populateRequest(second);
    });
    answer("/a/");
    int states = 0;
    ASSERT_TRUE(waitFor([&] {
        inReconciler([&] { states = first.populateState() + second.populateState(); });
        return states == 2 * Populated;
    }));
}

TEST_F(ReconcilerTest, HeadThatNeverPopulatesAsksAgain)
{
    shared->nowOnSecondAsk.insert("/stuck/");
    reconciler->setRepopulateAfter(100);
    start();
    reconciler->reconcile(file("/stuck/"));
    ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
    EXPECT_EQ(askedCount("/stuck/"), 2);
}

TEST_F(ReconcilerTest, ScansMergeByExactFolderAndHotFolderGoesFirst)
{
    loadsAtOnce({"/a/", "/b/", "/Photos/", "/photos/", "/z/", "/z/1/"});
    scanner.subfolders.insert("/z/", {"/z/1/"});
    for (const char* f : {"/a/", "/b/", "/Photos/", "/photos/", "/Photos/", "/z/"})
        reconciler->reconcile(FolderReconcileRequest(ReconcileCause::Scan, f));
    EXPECT_EQ(reconciler->scanRequestCount(), 5);
    reconciler->setHotPath(FolderString("/z/"));
    start();
    ASSERT_TRUE(waitFor([&] { return done.size() == 6; }));
    const QStringList paths = donePaths(ReconcileTarget::Folder);
    EXPECT_EQ(paths.first(), QString("/z/"));
    EXPECT_TRUE(paths.contains("/z/1/")); // spawned by the scan of /z/
    EXPECT_TRUE(paths.contains("/Photos/") && paths.contains("/photos/"));
}

TEST_F(ReconcilerTest, ReleasingOneLockLeavesTheOthers)
{
    start();
    QSignalSpy changed(reconciler.get(), &FileReconcilerThread::lockedPathChanged);
    EXPECT_TRUE(reconciler->lockPathsBlocking(FolderString("/A/"), FolderString(), true, false));
    EXPECT_TRUE(reconciler->lockPathsBlocking(FolderString("/B/"), FolderString(), true, false));
    EXPECT_TRUE(reconciler->unlockPathsBlocking(FolderString("/B/"), FolderString(), true));
    // A still holds: locking it again is refused, and the refusal comes back as false.
    EXPECT_FALSE(reconciler->lockPathsBlocking(FolderString("/A/sub/"), FolderString(), false, false));
    EXPECT_FALSE(reconciler->unlockPathsBlocking(FolderString("/B/"), FolderString(), true));
    EXPECT_TRUE(reconciler->unlockPathsBlocking(FolderString("/A/"), FolderString(), true));

    LogCapture log;
    EXPECT_FALSE(reconciler->unlockPathsBlocking(FolderString("/A/"), FolderString(), true));
    EXPECT_TRUE(log.contains("FileReconcilerThread::reconcileLock - Warning: there are no locks in place."));
    ASSERT_TRUE(waitFor([&] { return donePaths(ReconcileTarget::Lock).size() == 7; }));
    // The last hand-over says that nothing is locked.
    EXPECT_TRUE(changed.last().at(0).value<FolderString>().isEmpty());
}

TEST_F(ReconcilerTest, NestedRecursiveLockIsRefused)
{
    start();
    LogCapture log;
    EXPECT_TRUE(reconciler->lockPathsBlocking(FolderString("/a/"), FolderString(), true, false));
    EXPECT_FALSE(reconciler->lockPathsBlocking(FolderString("/a/b/"), FolderString(), true, false));
    EXPECT_TRUE(log.contains("reconcile add lock Failed. Req is already locked: /a/b/"));
    ASSERT_TRUE(waitFor([&] { return donePaths(ReconcileTarget::Lock).size() == 2; }));
}

TEST_F(ReconcilerTest, LockingAFolderResetsARequestWaitingForIt)
{
    start();
    FileReconcileRequest waiting = file("/p/");
    reconciler->reconcile(waiting);
    ASSERT_TRUE(waitFor([&] { return askedCount("/p/") == 1; }));
    ASSERT_TRUE(reconciler->lockPathsBlocking(FolderString("/p/"), FolderString(), true, false));
    int state = -1;
    inReconciler([&] { state = waiting.populateState(); });
    EXPECT_EQ(state, Unpopulated);
    loadsAtOnce({"/p/"});
    ASSERT_TRUE(reconciler->unlockPathsBlocking(FolderString("/p/"), FolderString(), true));
    ASSERT_TRUE(waitFor([&] { return donePaths(ReconcileTarget::File) == QStringList({"/p/"}); }));
}

TEST_F(ReconcilerTest, LockStateReachesRunningWorkersWithoutWaitingForStoppedOnes)
{
    QThread live;
    QThread stopped; // never started
    live.start();
    LockListener running, halted;
    running.moveToThread(&live);
    halted.moveToThread(&stopped);
    reconciler->addLockListener(&running);
    reconciler->addLockListener(&halted);
    start();
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(reconciler->lockPathsBlocking(FolderString("/w/"), FolderString(), true, false));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(running.calls.load(), 1); // taken before the lock call returned
    EXPECT_EQ(halted.calls.load(), 0);
    EXPECT_TRUE(reconciler->unlockPathsBlocking(FolderString("/w/"), FolderString(), true));
    EXPECT_EQ(running.calls.load(), 2);
    live.quit();
    live.wait();
}

TEST_F(ReconcilerTest, LockIntoAStoppedReconcilerAnswersFalseInTime)
{
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(reconciler->lockPathsBlocking(FolderString("/a/"), FolderString(), true, false)); // never started
    start();
    reconciler->quit();
    reconciler->wait();
    EXPECT_FALSE(reconciler->lockPathsBlocking(FolderString("/a/"), FolderString(), true, false));
    EXPECT_FALSE(reconciler->unlockPathsBlocking(FolderString("/a/"), FolderString(), true));
    EXPECT_LT(t.elapsed(), 5000);
    reconciler->reconcile(file("/late/"));
    EXPECT_EQ(reconciler->queuedRequestCount(), 0);
}

TEST_F(ReconcilerTest, RefusedFrameworkLockFailsTheMediaLock)
{
    start();
    MediaLockTargets::setTarget(MediaLockTargets::Scanner, reconciler.get(), reconciler.get());
    ASSERT_TRUE(reconciler->lockPathsBlocking(FolderString("/m/"), FolderString(), true, false));
    DualFolderLockData data;
    data.sourcePath = "/m/sub/";
    QElapsedTimer t;
    t.start();
    {
        MediaLock lock(MediaLockTargets::Scanner);
        EXPECT_FALSE(lock.tryLock(data, 8000));
        EXPECT_LT(t.elapsed(), 5000); // answered as refused, not left to time out
    }
    ASSERT_TRUE(reconciler->unlockPathsBlocking(FolderString("/m/"), FolderString(), true));
    MediaLock lock(MediaLockTargets::Scanner);
    EXPECT_TRUE(lock.tryLock(data, 8000));
    EXPECT_TRUE(lock.tryUnlock(8000));
}

TEST_F(ReconcilerTest, RemovalOnlyFromTheRecordedVolume)
{
    auto records = std::make_shared<VolumeRecords>();
    records->setRecord("/media/u/Card", VolumeRecord{"CARD-1", "/dev/sdb1", "/media/u/Card"});
    Service<VolumeRecords>::ScopedOverride recorded(records);
    const MountEntry root{"/", "/dev/sda1", "ext4", "ROOT"};
    struct Case
    {
        const char* name;
        QList<MountEntry> table;
        bool removed;
    };
    const Case cases[] = {
        {"card unmounted, its folder left on the system disk", {root}, false},
        {"another card at the same mount point", {root, {"/media/u/Card", "/dev/sdb1", "vfat", "CARD-2"}}, false},
        {"the recorded card", {root, {"/media/u/Card", "/dev/sdc1", "vfat", "CARD-1"}}, true},
    };
    loadsAtOnce({"/media/u/Card/DCIM/"});
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MountEntry> table = c.table;
        platform::files::setMountTableReader([table] { return table; });
        LogCapture log;
        reconciler->reconcile(FolderReconcileRequest("/media/u/Card/DCIM/", QList<QString>{}));
        ASSERT_TRUE(barrier());
        done.clear();
        QMutexLocker lock(&shared->mutex);
        EXPECT_EQ(shared->removed.size(), c.removed ? 1 : 0);
        EXPECT_EQ(log.contains("is offline, nothing removed"), !c.removed);
    }
}

TEST_F(ReconcilerTest, RefusedPoolMutationsAreRetriedOrRescanned)
{
    auto records = std::make_shared<VolumeRecords>();
    records->setRecord("/", VolumeRecord{"ROOT", "/dev/sda1", "/"});
    Service<VolumeRecords>::ScopedOverride recorded(records);
    platform::files::setMountTableReader([] { return QList<MountEntry>{{"/", "/dev/sda1", "ext4", "ROOT"}}; });
    loadsAtOnce({"/from/", "/to/", "/gone/"});
    shared->moveAnswers = {ReconcilerPool::Mutation::Refused};
    shared->removeAnswers = {ReconcilerPool::Mutation::NotLoaded, ReconcilerPool::Mutation::Accepted};
    start();
    LogCapture log;
    reconciler->reconcile(FolderReconcileRequest("/from/", "/to/"));
    reconciler->reconcile(FolderReconcileRequest("/gone/", QList<QString>{}));
    // The refused move becomes a scan of both folders.
    ASSERT_TRUE(waitFor([&] {
        const QStringList p = donePaths(ReconcileTarget::Folder);
        return p.contains("/from/") && p.contains("/to/") && p.contains("/gone/");
    })) << donePaths(ReconcileTarget::Folder).join(' ').toStdString();
    EXPECT_TRUE(log.contains("move of /from/ to /to/ refused by the pool; rescanning both folders."));
    EXPECT_TRUE(log.contains("removal of /gone/ refused, folder not loaded; loading it and trying again."));
    EXPECT_EQ(askedCount("/gone/"), 2);
    QMutexLocker lock(&shared->mutex);
    EXPECT_EQ(shared->removed, QStringList({"/gone/"}));
}

TEST_F(ReconcilerTest, CanceledScanIsSkippedAndCallbacksUnderALockAreQuiet)
{
    loadsAtOnce({"/d/"});
    start();
    reconciler->reconcile(FolderReconcileRequest(ReconcileCause::Scan, "/c/"));
    ASSERT_TRUE(waitFor([&] { return askedCount("/c/") == 1; }));
    reconciler->requestCancelAllRequestsForPath(FolderString("/c/"));
    reconciler->reconcile(FolderReconcileRequest(ReconcileCause::Scan, "/d/"));
    answer("/c/");
    ASSERT_TRUE(waitFor([&] { return reconciler->scanRequestCount() == 0; }));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(donePaths(ReconcileTarget::Folder), QStringList({"/d/"}));

    // A load nobody waits for is logged, unless the folder is locked.
    LogCapture log;
    ASSERT_TRUE(reconciler->lockPathsBlocking(FolderString("/quiet/"), FolderString(), true, false));
    answer("/quiet/");
    answer("/loud/");
    ASSERT_TRUE(waitFor([&] { return log.contains("folder: /loud/. And path is not locked."); }));
    EXPECT_FALSE(log.contains("/quiet/. And path is not locked."));
}

TEST_F(ReconcilerTest, CancelAllRequestsForPathKeepsExcludedAndSiblingFolders)
{
    for (const char* f : {"/a/b/", "/a/keep/c/", "/ab/", "/A/b/"})
        reconciler->reconcile(FolderReconcileRequest(ReconcileCause::Scan, f));
    reconciler->cancelAllRequestsForPath(FolderString(), {});
    EXPECT_EQ(reconciler->scanRequestCount(), 4);
    reconciler->cancelAllRequestsForPath(FolderString("/a/"), {FolderString("/a/keep/")});
    EXPECT_EQ(reconciler->scanRequestCount(), 3);
}

#include "FileReconcilerThreadTest.moc"
