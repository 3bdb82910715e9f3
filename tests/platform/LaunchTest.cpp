#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "common/TestUtils.h"
#include "platform/process/Launch.h"
#include "platform/process/ProcessInfo.h"

#include <unistd.h>

TEST(Launch, VersionFromKernelRelease)
{
    EXPECT_EQ(platform::process::versionFromRelease("6.1.0-18-amd64"), "6.1.0");
    EXPECT_EQ(platform::process::versionFromRelease("5.15"), "5.15.0");
    EXPECT_EQ(platform::process::versionFromRelease("garbage"), "0.0.0");
    EXPECT_NE(platform::process::operatingSystemVersion(), "0.0.0");
}

TEST(Launch, StartsProgramWithArgumentsAndNoShell)
{
    testutils::TempDir dir;
    const QString marker = dir.filePath("made; echo injected > bad");
    ASSERT_TRUE(platform::process::launchDetached("/usr/bin/touch", {marker}));
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(marker) && t.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists("bad"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad")));
    EXPECT_FALSE(platform::process::launchDetached(dir.filePath("no-such-program"), {}));
}

TEST(ProcessInfo, RunningOnlyForIdsThatFitAProcessId)
{
    const qint64 self = qint64(getpid());
    EXPECT_TRUE(platform::process::isProcessRunning(self));
    EXPECT_FALSE(platform::process::isProcessRunning(0));
    EXPECT_FALSE(platform::process::isProcessRunning(-1));
    // Ids that would wrap to this process, to 0 and to -1 as a 32-bit process id.
    for (const qint64 id : {(qint64(1) << 32) + self, qint64(1) << 32, qint64(0xFFFFFFFF)})
        EXPECT_FALSE(platform::process::isProcessRunning(id)) << id;
    EXPECT_FALSE(platform::process::isOtherInstanceRunning(self));
}
