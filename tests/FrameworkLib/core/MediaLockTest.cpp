#include "FrameworkLib/core/MediaLock.h"
#include "FrameworkLib/core/Lockable.h"
#include "FrameworkLib/core/Locker.h"
#include "FrameworkLib/core/MediaLockTargets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <thread>

namespace {

// A lock target like the scanner or the preview cache: grants at once, or
// holds requests back until told to answer.
class FakeTarget : public QObject, public Lockable<DualFolderLockData>
{
public:
    explicit FakeTarget(bool answerAtOnce = true) : answer(answerAtOnce) { locker = &ownLocker; }
    void lock(const DualFolderLockRef& r) override
    {
        ++lockCalls;
        if (answer)
            ownLocker.grant(r);
        else
            held.append(r);
    }
    void unlock(const DualFolderLockRef& r) override
    {
        ++unlockCalls;
        ownLocker.unlockDone(r);
    }
    void answerNow()
    {
        for (const DualFolderLockRef& r : held)
            ownLocker.grant(r);
        held.clear();
    }

    bool answer;
    int lockCalls = 0;
    int unlockCalls = 0;
    QList<DualFolderLockRef> held;
    DualFolderLocker ownLocker{this};
};

DualFolderLockData folders(const QString& source, bool recursive = true, bool guardOnly = false)
{
    DualFolderLockData d;
    d.sourcePath = source;
    d.sourceRecursive = recursive;
    d.sourceGuardOnly = guardOnly;
    return d;
}

class MediaLockTest : public ::testing::Test
{
protected:
    void install(FakeTarget* scanner, FakeTarget* cache)
    {
        MediaLockTargets::setTarget(MediaLockTargets::Scanner, scanner, scanner);
        MediaLockTargets::setTarget(MediaLockTargets::MediaCache, cache, cache);
    }
    void TearDown() override { install(nullptr, nullptr); }
};

} // namespace

TEST_F(MediaLockTest, WithoutTargetsLocksAndUnlocksAtOnce)
{
    MediaLock lock(0x3);
    EXPECT_FALSE(lock.tryUnlock(0)); // idle
    EXPECT_TRUE(lock.tryLock(folders("/photos")));
    EXPECT_FALSE(lock.tryLock(folders("/photos"))); // already locked
    EXPECT_TRUE(lock.tryUnlock());
    EXPECT_EQ(lock.state(), MediaLock::Idle);
}

TEST_F(MediaLockTest, LocksAndReleasesEveryTarget)
{
    FakeTarget scanner, cache;
    install(&scanner, &cache);
    MediaLock lock(0x3);
    ASSERT_EQ(lock.targetCount(), 2);
    QSignalSpy lockedSpy(&lock, &MediaLock::locked);
    EXPECT_TRUE(lock.tryLock("/photos", true, false, "/out", false, false));
    EXPECT_EQ(lockedSpy.count(), 1);
    EXPECT_EQ(scanner.ownLocker.heldCount(), 1);
    EXPECT_EQ(cache.ownLocker.heldCount(), 1);
    EXPECT_TRUE(lock.tryUnlock(20000));
    EXPECT_EQ(scanner.unlockCalls, 1);
    EXPECT_EQ(cache.ownLocker.heldCount(), 0);

    // Only the scanner bit.
    MediaLock scannerOnly(0x1);
    EXPECT_EQ(scannerOnly.targetCount(), 1);
}

TEST_F(MediaLockTest, GuardOnlyRequestIsGrantedWithoutTheTarget)
{
    FakeTarget scanner;
    install(&scanner, nullptr);
    MediaLock lock(0x3);
    EXPECT_TRUE(lock.tryLock(folders("/photos", true, true), 20000));
    EXPECT_EQ(scanner.lockCalls, 0);

    // Granted without the target, the folder is still guarded against other requests.
    {
        MediaLock other(0x1);
        EXPECT_FALSE(other.tryLock(folders("/photos/2023", false, false), 20000));
        EXPECT_FALSE(other.tryLock(folders("/photos", false, true), 20000));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(scanner.lockCalls, 0);

    EXPECT_TRUE(lock.tryUnlock(20000));
    EXPECT_EQ(scanner.ownLocker.heldCount(), 0);

    // Released, the folder is free again.
    MediaLock after(0x1);
    EXPECT_TRUE(after.tryLock(folders("/photos/2023", false, false), 20000));
    EXPECT_TRUE(after.tryUnlock(20000));
}

TEST_F(MediaLockTest, TimedOutRequestIsCancelledAndReleasedWhenGrantedLate)
{
    FakeTarget slow(false);
    install(&slow, nullptr);
    MediaLock lock(0x1);
    QSignalSpy canceled(&lock, &MediaLock::canceled);
    QSignalSpy lockedSpy(&lock, &MediaLock::locked);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(lock.tryLock(folders("/photos"), 150));
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(lock.state(), MediaLock::Idle);
    QCoreApplication::sendPostedEvents(); // the withdrawal reaches the locker
    ASSERT_EQ(slow.held.size(), 1);

    slow.answerNow(); // the late grant is given straight back
    EXPECT_EQ(slow.unlockCalls, 1);
    EXPECT_EQ(slow.ownLocker.heldCount(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(lockedSpy.count(), 0);

    // The lock is usable again.
    slow.answer = true;
    EXPECT_TRUE(lock.tryLock(folders("/photos"), 20000));
    EXPECT_TRUE(lock.tryUnlock(20000));
}

TEST_F(MediaLockTest, ConflictingRequestIsRefusedNotLeftWaiting)
{
    FakeTarget scanner, cache;
    install(&scanner, &cache);
    MediaLock first(0x3);
    ASSERT_TRUE(first.tryLock(folders("/photos/2023"), 20000));

    struct Case
    {
        const char* folder;
        bool recursive;
        bool refused;
    };
    const Case cases[] = {
        {"/photos/2023/June", false, true}, // below a recursive lock
        {"/PHOTOS/2023", false, true}, // prefix comparison ignores case
        {"/photos", true, true}, // a recursive lock above it
        {"/photos/2023-old", false, false}, // a name that only starts alike
        {"/elsewhere", true, false},
    };
    for (const Case& c : cases) {
        MediaLock second(0x3);
        QElapsedTimer timer;
        timer.start();
        const bool got = second.tryLock(folders(c.folder, c.recursive), -1); // no limit: must still end
        EXPECT_EQ(got, !c.refused) << c.folder;
        EXPECT_LT(timer.elapsed(), 10000);
        if (got) {
            EXPECT_TRUE(second.tryUnlock(20000));
        }
        QCoreApplication::sendPostedEvents();
        // A refusal by one target withdraws the grant of the other.
        EXPECT_EQ(scanner.ownLocker.heldCount(), 1) << c.folder;
        EXPECT_EQ(cache.ownLocker.heldCount(), 1) << c.folder;
    }
    EXPECT_TRUE(first.tryUnlock(20000));
}

TEST_F(MediaLockTest, DestroyedTargetIsDroppedAndDestructorReleases)
{
    auto slow = std::make_unique<FakeTarget>(false);
    FakeTarget cache;
    install(slow.get(), &cache);
    {
        MediaLock lock(0x3);
        QTimer::singleShot(0, [&] { slow.reset(); });
        EXPECT_TRUE(lock.tryLock(folders("/photos"), 20000));
        EXPECT_EQ(lock.targetCount(), 1);
        EXPECT_EQ(cache.ownLocker.heldCount(), 1);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cache.ownLocker.heldCount(), 0);
}

// A target destroyed on its own thread while a lock is being destroyed must not
// reach the lock. The target goes at the latest moment of the lock's teardown:
// its members are gone, its connections not yet (run under a sanitizer, the old
// handler showed a use after free here).
TEST_F(MediaLockTest, TargetDestroyedWhileTheLockIsDestroyed)
{
    QSemaphore created, go;
    FakeTarget* target = nullptr;
    std::thread other([&] {
        target = new FakeTarget;
        created.release();
        go.acquire();
        delete target;
    });
    ASSERT_TRUE(created.tryAcquire(1, 20000));
    install(target, nullptr);
    auto* lock = new MediaLock(0x1);
    install(nullptr, nullptr);
    ASSERT_EQ(lock->targetCount(), 1);
    QObject::connect(lock, &QObject::destroyed, [&] {
        go.release();
        other.join();
    });
    delete lock;
    EXPECT_FALSE(other.joinable());
    QCoreApplication::sendPostedEvents();
}
