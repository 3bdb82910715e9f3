#include "GenFilter/CrashSentinel.h"

#include "common/TestUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

const InstanceProbe noneRunning = [](qint64) { return false; };

} // namespace

TEST(CrashSentinel, NumbersRunsThatDidNotEndAndEmptiesAtAnOrderlyEnd)
{
    testutils::TempDir tmp;
    const QString folder = tmp.filePath("sentinel");

    EXPECT_EQ(updateCrashSentinel(true, folder, noneRunning), 0);
    EXPECT_EQ(names(folder), QStringList{"sentinel1"});

    // The first run crashed: the next one counts it and writes sentinel2.
    EXPECT_EQ(updateCrashSentinel(true, folder, noneRunning), 1);
    EXPECT_EQ(names(folder), (QStringList{"sentinel1", "sentinel2"}));

    tmp.writeFile("sentinel/strayfile", "");
    tmp.writeFile("sentinel/.hidden", "");
    EXPECT_EQ(updateCrashSentinel(true, folder, noneRunning), 2);

    updateCrashSentinel(false, folder, noneRunning);
    EXPECT_EQ(names(folder), QStringList{".hidden"});
}

TEST(CrashSentinel, AnotherRunningInstanceIsNoCrashAndKeepsItsMarker)
{
    testutils::TempDir tmp;
    const QString folder = tmp.filePath("sentinel");
    tmp.writeFile("sentinel/sentinel1", "777\n"); // held by a live instance
    tmp.writeFile("sentinel/sentinel3", "888\n"); // left by a crashed run
    const InstanceProbe only777 = [](qint64 pid) { return pid == 777; };

    EXPECT_EQ(updateCrashSentinel(true, folder, only777), 3);
    EXPECT_TRUE(names(folder).contains("sentinel4"));

    updateCrashSentinel(false, folder, only777);
    EXPECT_EQ(names(folder), QStringList{"sentinel1"});

    // With no crash left, the new run's name would clash with the live one's.
    EXPECT_EQ(updateCrashSentinel(true, folder, only777), 0);
    const QStringList after = names(folder);
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(after.at(1).startsWith("sentinel1."));
    QFile live(folder + "/sentinel1");
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    EXPECT_EQ(live.readAll(), QByteArray("777\n"));

    // If that run crashes, the one after it counts it (and not the live one).
    const InstanceProbe stillOnly777 = only777;
    EXPECT_EQ(updateCrashSentinel(true, folder, stillOnly777), 1);
}

TEST(CrashSentinel, HugeNumberAndSameNameMadeMeanwhile)
{
    testutils::TempDir tmp;
    const QString folder = tmp.filePath("sentinel");
    tmp.writeFile("sentinel/sentinel2147483647", "");
    EXPECT_EQ(updateCrashSentinel(true, folder, noneRunning), 2147483647);
    EXPECT_EQ(names(folder).size(), 2);
    updateCrashSentinel(false, folder, noneRunning);

    // Another instance writes "sentinel1" between this run's listing and its
    // creation of that name (the probe runs in between): its marker stays its own.
    const QString other = folder + "/sentinel1";
    tmp.writeFile("sentinel/stray", "5\n"); // a marker with a pid, so the probe is asked
    const InstanceProbe writesMeanwhile = [&](qint64) {
        QFile f(other);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("777\n");
        return false;
    };
    EXPECT_EQ(updateCrashSentinel(true, folder, writesMeanwhile), 0);
    QFile live(other);
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    EXPECT_EQ(live.readAll(), QByteArray("777\n"));
    EXPECT_EQ(names(folder).size(), 3); // sentinel1, sentinel1.<pid>, stray
}

TEST(CrashSentinel, OnlyPlausibleProcessIdsReachTheProbe)
{
    testutils::TempDir tmp;
    const QString folder = tmp.filePath("sentinel");
    tmp.writeFile("sentinel/sentinel1", "4294967295\n");
    tmp.writeFile("sentinel/sentinel2", "-1\n");
    tmp.writeFile("sentinel/sentinel3", "1234\n");
    QList<qint64> asked;
    const InstanceProbe recording = [&](qint64 pid) {
        asked.append(pid);
        return false;
    };
    EXPECT_EQ(updateCrashSentinel(true, folder, recording), 3);
    EXPECT_EQ(asked, QList<qint64>{1234});
}
