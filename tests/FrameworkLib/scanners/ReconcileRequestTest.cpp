#include "FrameworkLib/scanners/ReconcileRequest.h"
#include "FrameworkLib/scanners/ReconcileRequestWatcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "ScannersTestSupport.h"

using namespace scannertest;

namespace {

struct Expect
{
    const char* name;
    ReconcileRequest request;
    bool valid;
    ReconcileTarget target;
    ReconcileCause cause;
    int neededParts;
    QStringList foldersToLoad;
};

QStringList texts(const QList<FolderString>& folders)
{
    QStringList list;
    for (const FolderString& f : folders)
        list.append(f.toString());
    return list;
}

MediaItem item(const QString& folder, const QString& name, bool null = false)
{
    return ImageMediaItem(null ? QUuid() : QUuid::createUuid(), folder, name);
}

} // namespace

TEST(ReconcileRequestTest, ConstructorsDecideValidityAndWhatIsLoaded)
{
    const quint32 validity = quint32(MediaItemPropertyID::MPR_Validity);
    const quint32 fileSize = quint32(MediaItemPropertyID::MPR_FileSize);
    const QDateTime t = QDateTime::currentDateTimeUtc();
    const QList<Expect> cases = {
        {"folder scan",
         FolderReconcileRequest(ReconcileCause::Scan, "/a"),
         true,
         ReconcileTarget::Folder,
         ReconcileCause::Scan,
         FoldersLoaded | FolderListed | SubfoldersKnown,
         {"/a/"}},
        {"empty folder scan",
         FolderReconcileRequest(ReconcileCause::Scan, ""),
         false,
         ReconcileTarget::Folder,
         ReconcileCause::Scan,
         FolderListed | SubfoldersKnown,
         {}},
        {"move onto itself",
         FolderReconcileRequest("/a/", "/a"),
         true,
         ReconcileTarget::Folder,
         ReconcileCause::Moved,
         FoldersLoaded,
         {"/a/"}},
        {"case-only rename is a move",
         FolderReconcileRequest("/a/", "/A/"),
         true,
         ReconcileTarget::Folder,
         ReconcileCause::Moved,
         FoldersLoaded,
         {"/A/", "/a/"}},
        {"removal",
         FolderReconcileRequest("/a/", QList<QString>{"/a/keep"}),
         true,
         ReconcileTarget::Folder,
         ReconcileCause::Removed,
         FoldersLoaded,
         {"/a/"}},
        {"file added",
         FileReconcileRequest(ReconcileCause::Added, "/a/", "x.jpg", t),
         true,
         ReconcileTarget::File,
         ReconcileCause::Added,
         FoldersLoaded,
         {"/a/"}},
        {"file removed through the generic constructor",
         FileReconcileRequest(ReconcileCause::Removed, "/a/", "x.jpg", t),
         false,
         ReconcileTarget::File,
         ReconcileCause::Removed,
         0,
         {}},
        {"file removed",
         FileReconcileRequest("/a/", "x.jpg"),
         true,
         ReconcileTarget::File,
         ReconcileCause::Removed,
         FoldersLoaded,
         {"/a/"}},
        {"file moved",
         FileReconcileRequest("/a/", "x.jpg", "/b/", "y.jpg", t, false),
         true,
         ReconcileTarget::File,
         ReconcileCause::Moved,
         FoldersLoaded,
         {"/a/", "/b/"}},
        {"file moved without a new name",
         FileReconcileRequest("/a/", "x.jpg", "/b/", "", t, false),
         false,
         ReconcileTarget::File,
         ReconcileCause::Moved,
         0,
         {}},
        {"sidecar of a named image",
         SidecarReconcileRequest(ReconcileCause::Changed, "/a/x.jpg.xmp", t, false),
         true,
         ReconcileTarget::Sidecar,
         ReconcileCause::Changed,
         FoldersLoaded,
         {"/a/"}},
        {"media item scan",
         MediaItemReconcileRequest(ReconcileCause::Scan, item("/a/", "x.jpg")),
         true,
         ReconcileTarget::MediaItem,
         ReconcileCause::Scan,
         FoldersLoaded | HashFilesLoaded,
         {"/a/"}},
        {"media item with a null id",
         MediaItemReconcileRequest(ReconcileCause::Added, item("/a/", "x.jpg", true)),
         false,
         ReconcileTarget::MediaItem,
         ReconcileCause::Added,
         0,
         {}},
        {"validity change",
         MediaItemReconcileRequest(validity, item("/a/", "x.jpg")),
         true,
         ReconcileTarget::MediaItem,
         ReconcileCause::Changed,
         FoldersLoaded,
         {"/a/"}},
        {"change of another property",
         MediaItemReconcileRequest(fileSize, item("/a/", "x.jpg")),
         false,
         ReconcileTarget::MediaItem,
         ReconcileCause::Changed,
         0,
         {}},
        {"release",
         LockReconcileRequest(ReconcileRequest()),
         true,
         ReconcileTarget::Lock,
         ReconcileCause::ReleaseLock,
         0,
         {}},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.isValid(), c.valid);
        EXPECT_EQ(c.request.target(), c.target);
        EXPECT_EQ(c.request.cause(), c.cause);
        EXPECT_EQ(c.request.neededParts(), c.neededParts);
        EXPECT_EQ(texts(c.request.foldersToLoad()), c.foldersToLoad);
    }
    EXPECT_TRUE(LockReconcileRequest(ReconcileRequest()).path().isEmpty());
    EXPECT_TRUE(ReconcileRequest().isNull());
}

TEST(ReconcileRequestTest, LockPathsAreNormalisedWithExactPrefixes)
{
    struct Case
    {
        const char* src;
        const char* dst;
        bool recursive;
        const char* path;
        const char* former;
    };
    const Case cases[] = {
        {"/a", "/a/b", true, "/a/", ""}, // the source's subtree covers the destination
        {"/a/b/", "/a/", true, "/a/", ""}, // the destination's subtree covers both
        {"/A/", "/a/b/", true, "/A/", "/a/b/"}, // two folders on a case-sensitive disk
        {"/a/b/", "/a/", false, "/a/b/", "/a/"}, {"/a", "/ab", true, "/a/", "/ab/"}, // "/a" never covers "/ab/"
        {"/a/", "/a", true, "/a/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.src, c.dst).toStdString());
        const LockReconcileRequest r(c.src, c.dst, c.recursive, false);
        EXPECT_TRUE(r.isValid());
        EXPECT_EQ(r.path().toString(), QString(c.path));
        EXPECT_EQ(r.formerPath().toString(), QString(c.former));
    }
    EXPECT_FALSE(LockReconcileRequest("", "/b/", true, false).isValid());
}

TEST(ReconcileRequestTest, SpawnsOnceAndTellsLateWatchers)
{
    FolderReconcileRequest parent(ReconcileCause::Scan, "/a/");
    FileScanRequest scan;
    scan.folders.append(FolderString("/a/"));
    scan.subfolders = {FolderString("/a/b"), FolderString("/a/c/")};
    parent.setScanResult(scan);
    const QList<FolderReconcileRequest> children = parent.spawnSubfolderRequests();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].path().toString(), QString("/a/b/"));
    EXPECT_EQ(children[0].watcherSets(), parent.watcherSets()); // one watcher follows the tree
    EXPECT_TRUE(parent.spawnSubfolderRequests().isEmpty());

    // A single-folder scan spawns nothing but still reports it.
    FolderReconcileRequest single("/x/");
    ReconcileRequestWatcher early(single);
    QSignalSpy spawned(&early, &ReconcileRequestWatcher::spawned);
    EXPECT_TRUE(single.spawnSubfolderRequests().isEmpty());
    ASSERT_TRUE(waitFor([&] { return spawned.count() == 1; }));
    EXPECT_EQ(spawned.at(0).at(0).toInt(), 0);

    // Late watchers catch up: the spur count and a cancellation.
    ReconcileRequestWatcher late(parent);
    QSignalSpy lateSpawned(&late, &ReconcileRequestWatcher::spawned);
    parent.setCanceled(true);
    ReconcileRequestWatcher afterCancel(parent);
    QSignalSpy canceled(&afterCancel, &ReconcileRequestWatcher::canceled);
    ASSERT_TRUE(waitFor([&] { return lateSpawned.count() == 1 && canceled.count() == 1; }));
    EXPECT_EQ(lateSpawned.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(canceled.at(0).at(0).toBool());

    // Absorbing a live duplicate un-cancels and says so.
    QSignalSpy uncanceled(&late, &ReconcileRequestWatcher::canceled);
    FolderReconcileRequest duplicate(ReconcileCause::Scan, "/a/");
    parent.absorbWatchers(duplicate);
    EXPECT_FALSE(parent.isCanceled());
    EXPECT_EQ(parent.watcherSets().size(), 2);
    ASSERT_TRUE(waitFor([&] { return !uncanceled.isEmpty(); }));
    EXPECT_FALSE(uncanceled.last().at(0).toBool());
}

TEST(ReconcileRequestTest, PopulatesAtOnceOrWhenTheFolderArrives)
{
    auto shared = std::make_shared<FakePool::Shared>();
    shared->now.insert("/held/");
    FakePool pool(shared);

    FileReconcileRequest held("/held/", "x.jpg", QDateTime(), false);
    EXPECT_EQ(held.startPopulating(pool), 0);
    EXPECT_EQ(held.populateState(), Populated);

    FileReconcileRequest later("/later/", "x.jpg", QDateTime(), false);
    EXPECT_EQ(later.startPopulating(pool), int(FoldersLoaded));
    EXPECT_EQ(later.populateState(), Populating);
    later.markFolderLoaded(FolderString("/LATER/")); // another folder
    EXPECT_EQ(later.populateState(), Populating);
    later.markFolderLoaded(FolderString("/later/"));
    EXPECT_EQ(later.populateState(), Populated);

    later.resetPopulating();
    EXPECT_EQ(later.populateState(), Unpopulated);
    EXPECT_EQ(later.foldersNotLoaded().size(), 1);
}
