#include "FrameworkLib/scanners/ReconcileRequestPathLocker.h"

#include <gtest/gtest.h>

namespace {

ReconcileRequest plain(const QString& folder)
{
    return FileReconcileRequest(folder, "x.jpg", QDateTime(), false);
}

ReconcileRequest recursive(const QString& folder)
{
    return FolderReconcileRequest(folder, QList<QString>{});
}

ReconcileRequest move(const QString& from, const QString& to)
{
    return FolderReconcileRequest(from, to);
}

} // namespace

TEST(ReconcileRequestPathLockerTest, ConflictsFollowExactPathsAndFolderBoundaries)
{
    struct Case
    {
        const char* name;
        ReconcileRequest first;
        ReconcileRequest second;
        bool secondLocks;
    };
    const Case cases[] = {
        {"a recursive folder lock keeps a plain lock inside out", recursive("/a/"), plain("/a/b/"), false},
        {"a plain lock inside keeps a recursive lock of the folder out", plain("/a/b/"), recursive("/a/"), false},
        {"two plain folders", plain("/a/"), plain("/b/"), true},
        {"the same folder", plain("/a/"), plain("/a/"), false},
        {"the same folder in another letter case", plain("/Photos/"), plain("/photos/"), true},
        {"a recursive lock and a sibling with the same start", recursive("/a"), plain("/ab/"), true},
        {"recursive locks above and below", recursive("/a/b/"), recursive("/a/"), false},
        {"a move whose destination is locked", plain("/b/"), move("/a/", "/b/"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReconcileRequestPathLocker locker;
        ASSERT_TRUE(locker.tryLock(c.first));
        EXPECT_EQ(locker.tryLock(c.second), c.secondLocks);
        // A refused request leaves nothing behind.
        const int secondEntries = c.second.formerPath().isEmpty() ? 1 : 2;
        EXPECT_EQ(locker.count(), 1 + (c.secondLocks ? secondEntries : 0));
    }
}

TEST(ReconcileRequestPathLockerTest, MoveLocksBothPathsAndLookupsFindTheHolder)
{
    ReconcileRequestPathLocker locker;
    const ReconcileRequest m = move("/a/", "/b/");
    ASSERT_TRUE(locker.tryLock(m));
    EXPECT_EQ(locker.count(), 2);
    EXPECT_EQ(locker.lockingRequest("/b/", true), m);
    EXPECT_EQ(locker.lockingRequest("/b/c/", false), m);
    EXPECT_TRUE(locker.lockingRequest("/b/c/", true).isNull());
    EXPECT_TRUE(locker.lockingRequest("/bc/", false).isNull());
    EXPECT_FALSE(locker.isPathLocked("", true));

    // Without its path entry the request unlocks nothing and keeps its former path.
    locker.takeLock("/a/", true);
    EXPECT_FALSE(locker.unlock(m));
    EXPECT_EQ(locker.count(), 1);
}

TEST(ReconcileRequestPathLockerTest, UnlockReleasesOnlyTheRequestsOwnEntries)
{
    ReconcileRequestPathLocker locker;
    const ReconcileRequest a = plain("/a/");
    const ReconcileRequest b = plain("/b/");
    ASSERT_TRUE(locker.tryLock(a));
    ASSERT_TRUE(locker.tryLock(b));
    EXPECT_TRUE(locker.unlock(b));
    EXPECT_TRUE(locker.isPathLocked("/a/", false));

    // A request equal in paths but not the holder frees nothing.
    EXPECT_FALSE(locker.unlock(plain("/a/")));
    EXPECT_TRUE(locker.isPathLocked("/a/", false));
    EXPECT_TRUE(locker.unlock(a));
    EXPECT_EQ(locker.count(), 0);
}

TEST(ReconcileRequestPathLockerTest, ReleaseLocksOnFreesConflictingHoldersWhole)
{
    ReconcileRequestPathLocker locker;
    const ReconcileRequest inside = plain("/a/b/");
    const ReconcileRequest sibling = plain("/ab/");
    const ReconcileRequest m = move("/x/", "/a/c/");
    ASSERT_TRUE(locker.tryLock(inside));
    ASSERT_TRUE(locker.tryLock(sibling));
    ASSERT_TRUE(locker.tryLock(m));
    const QSet<ReconcileRequest> freed = locker.releaseLocksOn("/a/", true);
    EXPECT_EQ(freed, (QSet<ReconcileRequest>{inside, m}));
    EXPECT_FALSE(locker.isPathLocked("/x/", false)); // both entries of the move went
    EXPECT_TRUE(locker.isPathLocked("/ab/", false));
    EXPECT_EQ(locker.count(), 1);
}
