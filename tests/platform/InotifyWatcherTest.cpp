#include "platform/watch/InotifyWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

using platform::watch::FileEvent;
using platform::watch::InotifyWatcher;

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void write(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class InotifyWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        QObject::connect(&watcher, &InotifyWatcher::events, &watcher,
                         [this](const QList<FileEvent>& batch) { seen += batch; });
        ASSERT_TRUE(watcher.isValid());
    }
    bool has(FileEvent::Kind kind, const QString& path, const QString& other = QString())
    {
        for (const FileEvent& e : seen) {
            if (e.kind == kind && e.path == path && (other.isEmpty() || e.otherPath == other))
                return true;
        }
        return false;
    }
    int count(FileEvent::Kind kind)
    {
        int n = 0;
        for (const FileEvent& e : seen)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    QString root;
    InotifyWatcher watcher;
    QList<FileEvent> seen;
};

} // namespace

TEST_F(InotifyWatcherTest, RenamesPairAndWritesAreReported)
{
    write(root + "/a.jpg");
    watcher.setRoots({root});
    ASSERT_TRUE(QFile::rename(root + "/a.jpg", root + "/b.jpg"));
    write(root + "/c.jpg");
    ASSERT_TRUE(waitFor([&] { return has(FileEvent::Modified, root + "/c.jpg"); }));
    EXPECT_TRUE(has(FileEvent::Renamed, root + "/a.jpg", root + "/b.jpg"));
    EXPECT_EQ(count(FileEvent::MovedOut) + count(FileEvent::MovedIn), 0);
    EXPECT_TRUE(has(FileEvent::Created, root + "/c.jpg"));
}

TEST_F(InotifyWatcherTest, NewFoldersAreWatchedAndHiddenOnesSkipped)
{
    watcher.setRoots({root});
    EXPECT_EQ(watcher.watchCount(), 1);
    ASSERT_TRUE(QDir(root).mkpath("new/deep"));
    write(root + "/new/deep/x.jpg"); // possibly before the watch: the listing finds it
    ASSERT_TRUE(QDir(root).mkpath(".hidden"));
    write(root + "/.hidden/y.jpg");
    ASSERT_TRUE(waitFor([&] { return has(FileEvent::Created, root + "/new/deep/x.jpg"); }));
    EXPECT_TRUE(has(FileEvent::Created, root + "/new"));
    ASSERT_TRUE(waitFor([&] { return watcher.watchCount() == 3; }));
    write(root + "/new/deep/z.jpg");
    ASSERT_TRUE(waitFor([&] { return has(FileEvent::Modified, root + "/new/deep/z.jpg"); }));
    for (const FileEvent& e : seen)
        EXPECT_FALSE(e.path.contains("hidden")) << e.path.toStdString();
}

TEST_F(InotifyWatcherTest, MovesAcrossTheBoundaryAreLoneHalves)
{
    QTemporaryDir outside;
    write(outside.path() + "/in.jpg");
    write(root + "/out.jpg");
    watcher.setRoots({root});
    ASSERT_TRUE(QFile::rename(outside.path() + "/in.jpg", root + "/in.jpg"));
    ASSERT_TRUE(QFile::rename(root + "/out.jpg", outside.path() + "/out.jpg"));
    ASSERT_TRUE(waitFor([&] { return has(FileEvent::MovedOut, root + "/out.jpg"); }));
    EXPECT_TRUE(has(FileEvent::MovedIn, root + "/in.jpg"));
}

TEST_F(InotifyWatcherTest, AVanishedRootIsReportedAsAFolderRemoval)
{
    ASSERT_TRUE(QDir(root).mkpath("shown/sub"));
    watcher.setRoots({root + "/shown"});
    ASSERT_TRUE(QDir(root + "/shown").removeRecursively());
    ASSERT_TRUE(waitFor([&] { return has(FileEvent::Removed, root + "/shown"); }));
    EXPECT_TRUE(waitFor([&] { return watcher.watchCount() == 0; }));
}

TEST(InotifyWatcherBudgetTest, StopsAtTheBudgetAndSaysSoOnce)
{
    QTemporaryDir dir;
    for (const char* f : {"a", "b", "c", "d", "e"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(f));
    InotifyWatcher watcher(3);
    QSignalSpy limit(&watcher, &InotifyWatcher::watchLimitReached);
    watcher.setRoots({dir.path()});
    EXPECT_EQ(watcher.watchCount(), 3);
    ASSERT_TRUE(waitFor([&] { return limit.count() == 1; }));
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(limit.count(), 1);
}
