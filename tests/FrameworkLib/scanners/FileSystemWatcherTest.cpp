#include "FrameworkLib/scanners/FileSystemWatcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "FrameworkLib/core/MainWindowAccess.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/scanners/WatcherWorker.h"
#include "platform/watch/InotifyWatcher.h"

using platform::watch::FileEvent;

namespace {

class QuietSource : public platform::watch::FileEventSource
{
public:
    void setRoots(const QStringList&) override {}
};

// The scanner front end as a list of what it was asked.
class RecordingScanner : public ScannerRequests
{
public:
    QStringList calls;
    void reconcileFolder(const QString& f, bool r) override { calls << QStringLiteral("folder %1 %2").arg(f).arg(r); }
    void reconcileDeletedFolder(const QString& f) override { calls << "deleted folder " + f; }
    void reconcileRenamedFolder(const QString& a, const QString& b) override
    {
        calls << "renamed folder " + a + " " + b;
    }
    void reconcileAddedFile(const FilePathString& f) override { calls << "added " + f.filePath(); }
    void reconcileChangedFile(const FilePathString& f) override { calls << "changed " + f.filePath(); }
    void reconcileDeletedFile(const FilePathString& f) override { calls << "deleted " + f.filePath(); }
    void reconcileRenamedFile(const FilePathString& a, const FilePathString& b) override
    {
        calls << "renamed " + a.filePath() + " " + b.filePath();
    }
    void reconcileWrittenSidecar(const QString& p, const QDateTime&) override { calls << "sidecar " + p; }
    void reconcileAmbiguousPath(const QString& p) override { calls << "ambiguous " + p; }
};

class FileSystemWatcherTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingScanner> scanner = std::make_shared<RecordingScanner>();
    Service<ScannerRequests>::ScopedOverride installed{scanner};
    Kessrow::FileSystemWatcher watcher{std::make_unique<QuietSource>()};
};

} // namespace

TEST_F(FileSystemWatcherTest, WatchedFoldersAreExactAndSkipHiddenOnes)
{
    watcher.setCurrentPaths({"/a/b", "/Photos/Trip/"});
    watcher.folderDidChangeExpansionInUI("/x/", true);
    struct Case
    {
        const char* folder;
        bool watched;
    };
    const Case cases[] = {
        {"/a/b/", true},          {"/a/b/c/", true},      {"/a/bc/", false}, // not below /a/b/
        {"/a/b/.h/c/", false}, // a hidden folder between
        {"/photos/trip/", false}, // another folder on a case-sensitive disk
        {"/x/y/", true},          {"/elsewhere/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(watcher.isWatched(c.folder), c.watched) << c.folder;
    watcher.folderDidChangeExpansionInUI("/x/", false);
    EXPECT_FALSE(watcher.isWatched("/x/y/"));
}

TEST_F(FileSystemWatcherTest, FileChangesBecomeRequestsForEligibleFiles)
{
    watcher.setCurrentPaths({"/a/"});
    QSignalSpy added(&watcher, &Kessrow::FileSystemWatcher::folderAdded);
    watcher.fileDidChange(FilePathString("/a/", "x.jpg"), 3);
    watcher.fileDidChange(FilePathString("/a/", "notes.txt"), 3);
    watcher.fileDidChange(FilePathString("/a/", ".x.JPG"), 1); // its own hidden state does not matter
    watcher.fileDidChange(FilePathString("/a/", "x.XMP"), 2);
    watcher.fileDidChange(FilePathString("/other/", "x.jpg"), 1);
    watcher.fileDidChangeName(FilePathString("/a/", "x.jpg"), FilePathString("/a/", "X.jpg"));
    watcher.fileDidChangeName(FilePathString("/a/", "y.jpg"), FilePathString("/out/", "y.jpg"));
    // The program's own sidecar suffix counts only inside its sidecar folder.
    const QString suffix = "." + KSXmpPathInfo::sidecarSuffix(XmpEdition5);
    watcher.fileDidChange(FilePathString("/a/", "z.jpg" + suffix), 1);
    watcher.fileDidChange(FilePathString("/a/" + KSXmpPathInfo::editionFolder(5), "z.jpg" + suffix.toUpper()), 1);
    EXPECT_EQ(scanner->calls,
              QStringList({"added /a/x.jpg", "changed /a/.x.JPG", "deleted /a/x.XMP", "renamed /a/x.jpg /a/X.jpg",
                           "deleted /a/y.jpg",
                           "changed /a/" + KSXmpPathInfo::editionFolder(5) + "z.jpg" + suffix.toUpper()}));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toString(), QString("/a/"));
}

TEST_F(FileSystemWatcherTest, FolderChangesAndRescans)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    watcher.setCurrentPaths({root});
    QSignalSpy deleted(&watcher, &Kessrow::FileSystemWatcher::folderDeleted);
    QSignalSpy changed(&watcher, &Kessrow::FileSystemWatcher::folderChanged);
    watcher.dirDidChange(dir.path(), 1); // exists: changed only
    watcher.dirDidChange(root + "gone", 1); // does not: like a removal
    watcher.dirDidChangeName("/outside/f", root + "f");
    watcher.dirDidChangeName(root + "g", "/outside/g");
    watcher.worker()->mustRescan(root);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(deleted.count(), 2);
    EXPECT_EQ(scanner->calls,
              QStringList({"deleted folder " + root + "gone", "folder " + root + "f 1", "deleted folder " + root + "g",
                           "folder " + root + " 1"}));
}

TEST_F(FileSystemWatcherTest, OwnSidecarWritesAreReportedAsOwnAndMonitoredFilesTakenFirst)
{
    QTemporaryDir dir;
    const QString suffix = "." + KSXmpPathInfo::sidecarSuffix(XmpEdition5);
    const QString sidecar = dir.filePath(KSXmpPathInfo::editionFolder(5) + "x.jpg" + suffix);
    watcher.willWriteSideCar(QFileInfo(sidecar));
    watcher.didWriteSideCar(QFileInfo(sidecar));
    watcher.didWriteSideCar(QFileInfo(dir.filePath("x.jpg.xmp"))); // not where sidecars are kept
    EXPECT_EQ(scanner->calls, QStringList({"sidecar " + sidecar}));

    watcher.addMonitoredFolder("/m");
    QStringList seen;
    QObject::connect(
        &watcher, &Kessrow::FileSystemWatcher::monitorFileAdded, &watcher,
        [&](const FilePathString& f, bool& processed) {
            seen << f.filePath();
            processed = true;
        },
        Qt::DirectConnection);
    EXPECT_TRUE(watcher.worker()->monitorHook("/m/new.jpg", "/m/new.jpg", 3));
    EXPECT_TRUE(watcher.worker()->monitorHook("/m/tmp.part", "/m/done.jpg", 0)); // renamed to an image name
    EXPECT_FALSE(watcher.worker()->monitorHook("/m/a.jpg", "/m/b.jpg", 0));
    EXPECT_FALSE(watcher.worker()->monitorHook("/mx/new.jpg", "/mx/new.jpg", 3));
    EXPECT_EQ(seen, QStringList({"/m/new.jpg", "/m/done.jpg"}));
}

namespace {

class WindowAccess : public MainWindowAccess
{
public:
    explicit WindowAccess(QObject* window) : window_(window) {}
    QObject* mainWindow() const override { return window_; }

private:
    QObject* window_;
};

} // namespace

TEST(FileSystemWatcherActivity, InactiveWithoutAMainWindowElseTheHeldWatchersFolders)
{
    auto watcher = std::make_shared<Kessrow::FileSystemWatcher>(std::make_unique<QuietSource>());
    Service<Kessrow::FileSystemWatcher>::ScopedOverride held{watcher};
    EXPECT_EQ(Kessrow::FileSystemWatcher::activityTitle(), QString("FileSystemWatcher"));
    EXPECT_EQ(Kessrow::FileSystemWatcher::activitySummary(), QString("Inactive"));
    EXPECT_TRUE(Kessrow::FileSystemWatcher::activityReport().isEmpty());

    QObject window;
    Service<MainWindowAccess>::ScopedOverride installed{std::make_shared<WindowAccess>(&window)};
    watcher->setCurrentPaths({"/a/"});
    watcher->folderDidChangeExpansionInUI("/b", true);
    EXPECT_EQ(Kessrow::FileSystemWatcher::current(), watcher);
    EXPECT_EQ(Kessrow::FileSystemWatcher::activitySummary(), QString("Watching 2 folders"));
    const QStringList report = Kessrow::FileSystemWatcher::activityReport();
    ASSERT_EQ(report.size(), 6);
    EXPECT_EQ(report.at(0), QString("Folders: 2 [/a/,/b/]"));
    EXPECT_TRUE(report.at(1).startsWith("Quiet time: "));
}
