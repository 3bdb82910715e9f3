#include "FrameworkLib/scanners/WatcherWorker.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "ScannersTestSupport.h"

using platform::watch::FileEvent;
using namespace scannertest;

namespace {

class FakeSource : public platform::watch::FileEventSource
{
public:
    QStringList roots;
    void setRoots(const QStringList& r) override { roots = r; }
    void send(FileEvent::Kind kind, const QString& path, const QString& other = QString(), bool isDir = false)
    {
        emit events({FileEvent{kind, path, other.isEmpty() ? path : other, isDir}});
    }
};

void write(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class WatcherWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto s = std::make_unique<FakeSource>();
        source = s.get();
        worker = std::make_unique<Kessrow::WatcherWorker>(std::move(s));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    FakeSource* source = nullptr;
    std::unique_ptr<Kessrow::WatcherWorker> worker;
};

} // namespace

TEST_F(WatcherWorkerTest, FileEventsWaitUntilQuietAndMerge)
{
    write(path("a.jpg"));
    write(path("new.jpg"));
    QSignalSpy changed(worker.get(), &Kessrow::WatcherWorker::fileChanged);
    QElapsedTimer sinceLast;
    for (int i = 0; i < 3; ++i) {
        source->send(FileEvent::Modified, path("a.jpg"));
        QThread::msleep(150);
    }
    sinceLast.start();
    source->send(FileEvent::Created, path("new.jpg"));
    source->send(FileEvent::Modified, path("new.jpg"));
    source->send(FileEvent::Created, path("gone.jpg")); // added, and gone before it was told
    source->send(FileEvent::Modified, path("vanished.jpg")); // changed, then gone
    ASSERT_TRUE(waitFor([&] { return changed.count() == 3; }, 5000));
    const qint64 after = sinceLast.elapsed();
    EXPECT_GE(after, 900);
    EXPECT_LE(after, 3000);
    QMap<QString, int> kinds;
    for (const QList<QVariant>& args : changed)
        kinds.insert(args.at(0).value<FilePathString>().fileName, args.at(1).toInt());
    EXPECT_EQ(kinds.value("a.jpg"), 1);
    EXPECT_EQ(kinds.value("new.jpg"), 3);
    EXPECT_EQ(kinds.value("vanished.jpg"), 2);
    EXPECT_FALSE(kinds.contains("gone.jpg"));
    EXPECT_TRUE(waitFor([&] { return worker->pendingCount() == 0; }, 4000));
}

TEST_F(WatcherWorkerTest, RenamesFoldersAndLoneHalvesGoAtOnce)
{
    QSignalSpy fileRenamed(worker.get(), &Kessrow::WatcherWorker::fileRenamed);
    QSignalSpy dirRenamed(worker.get(), &Kessrow::WatcherWorker::directoryRenamed);
    QSignalSpy dirChanged(worker.get(), &Kessrow::WatcherWorker::directoryChanged);
    QSignalSpy ambiguous(worker.get(), &Kessrow::WatcherWorker::ambiguousChange);
    source->send(FileEvent::Renamed, path("a.jpg"), path("A.jpg"));
    source->send(FileEvent::Renamed, path("d"), path("e"), true);
    source->send(FileEvent::Created, path("sub"), QString(), true);
    source->send(FileEvent::MovedOut, path("left.jpg"));
    ASSERT_EQ(fileRenamed.count(), 1); // a case-only rename is a rename
    EXPECT_EQ(fileRenamed.at(0).at(1).value<FilePathString>().fileName, QString("A.jpg"));
    EXPECT_EQ(dirRenamed.count(), 1);
    ASSERT_EQ(dirChanged.count(), 1);
    EXPECT_EQ(dirChanged.at(0).at(1).toInt(), 3);
    // Moved out is no deletion: its folder is compared again.
    ASSERT_EQ(ambiguous.count(), 1);
    EXPECT_EQ(ambiguous.at(0).at(0).toString(), dir.path() + "/");
}

TEST_F(WatcherWorkerTest, OwnWritesAndIgnoredFilesAreNotReported)
{
    QSignalSpy changed(worker.get(), &Kessrow::WatcherWorker::fileChanged);
    worker->ignoreFile(path("strovan.log"));
    worker->ownWrites().willWrite(path("own.xmp"));
    write(path("own.xmp"));
    source->send(FileEvent::Modified, path("own.xmp"));
    worker->ownWrites().didWrite(path("own.xmp"));
    source->send(FileEvent::Modified, path("own.xmp")); // the same write, seen late
    write(path("strovan.log"));
    source->send(FileEvent::Created, path("strovan.log"));
    QThread::msleep(2600);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);

    // Another program writes it a moment later: that is reported.
    write(path("own.xmp"), "changed by someone else");
    source->send(FileEvent::Modified, path("own.xmp"));
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }, 4000));
}

TEST_F(WatcherWorkerTest, OverflowAndStormsBecomeAmbiguousChanges)
{
    worker->setCurrentPaths({"/w/one", "/w/two"});
    worker->folderExpanded("/w/three", true);
    worker->folderExpanded("/w/three", true);
    EXPECT_EQ(source->roots, QStringList({"/w/one", "/w/two", "/w/three"}));
    EXPECT_TRUE(worker->activityReport().contains("Persistent watches: 2"));
    QSignalSpy ambiguous(worker.get(), &Kessrow::WatcherWorker::ambiguousChange);
    QSignalSpy rescan(worker.get(), &Kessrow::WatcherWorker::mustRescan);
    source->send(FileEvent::Overflow, QString());
    EXPECT_EQ(rescan.count(), 3); // one per watched root

    QList<FileEvent> storm;
    for (int i = 0; i < 6000; ++i)
        storm.append(FileEvent{FileEvent::Modified, QStringLiteral("/w/f%1/x%2.jpg").arg(i % 2).arg(i), QString()});
    emit source->events(storm);
    ASSERT_TRUE(waitFor([&] { return ambiguous.count() == 2; }, 4000));
    EXPECT_EQ(worker->pendingCount(), 0);
}

TEST_F(WatcherWorkerTest, FoldersPastTheWatchBudgetAreRescannedNowAndThen)
{
    worker->setCurrentPaths({"/w/one"});
    worker->setUnwatchedRescanInterval(50);
    QSignalSpy rescan(worker.get(), &Kessrow::WatcherWorker::mustRescan);
    emit source->watchLimitReached("/w/one/deep");
    ASSERT_TRUE(waitFor([&] { return rescan.count() >= 2; }, 4000));
    EXPECT_EQ(rescan.at(0).at(0).toString(), QString("/w/one"));
    worker->setCurrentPaths({"/w/two"}); // fits the budget again until told otherwise
    const int before = rescan.count();
    QThread::msleep(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(rescan.count(), before);
}

TEST_F(WatcherWorkerTest, SidecarsRenamedIntoPlaceOrSeenThroughTheirFolderAreChanges)
{
    const QString folder = path(KSXmpPathInfo::editionFolder(5));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString suffix = "." + KSXmpPathInfo::sidecarSuffix(XmpEdition5);
    const QString sidecar = QDir::cleanPath(folder + "a.jpg" + suffix);
    const QString fresh = QDir::cleanPath(folder + "b.jpg" + suffix);
    const QString old = QDir::cleanPath(folder + "c.jpg" + suffix);
    write(sidecar);
    write(fresh);
    write(old);
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
    }
    QSignalSpy changed(worker.get(), &Kessrow::WatcherWorker::fileChanged);
    QSignalSpy renamed(worker.get(), &Kessrow::WatcherWorker::fileRenamed);
    QSignalSpy dirChanged(worker.get(), &Kessrow::WatcherWorker::directoryChanged);
    source->send(FileEvent::Renamed, folder + "a.jpg.tmp", sidecar);
    source->send(FileEvent::Modified, folder, QString(), true);
    ASSERT_TRUE(waitFor([&] { return changed.count() == 2; }, 5000));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_EQ(dirChanged.count(), 0); // the sidecar folder is no catalogue folder
    QStringList files;
    for (const QList<QVariant>& args : changed) {
        files << args.at(0).value<FilePathString>().filePath();
        EXPECT_EQ(args.at(1).toInt(), 1);
    }
    files.sort();
    EXPECT_EQ(files, QStringList({sidecar, fresh})); // the sidecar 10 s old is not
}
