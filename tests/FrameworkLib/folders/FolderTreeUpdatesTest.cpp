#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderMonitor.h"
#include "FrameworkLib/folders/FolderScannerThread.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"

namespace {

using Options = Service<FolderModelLaunchOptions>;

std::shared_ptr<FolderModelLaunchOptions> options(int bits)
{
    auto o = std::make_shared<FolderModelLaunchOptions>();
    o->bits = bits;
    return o;
}

bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct Removal
{
    QStringList paths;
    QStringList exclude;
    bool userRequested;
};

class FolderTreeUpdatesTest : public ::testing::Test
{
protected:
    explicit FolderTreeUpdatesTest(int bits = FolderModelLaunchOptions::NoFolderScanner) : noScanner(options(bits))
    {
        setFolderWritabilityCheck([](const QString&) { return true; });
        model = std::make_unique<FolderItemsModel>();
        location = model->insertLocation(0, &volume);
        model->init(nullptr, &monitor);
        QObject::connect(model.get(), &FolderItemsModel::rootFoldersRemoved,
                         [this](const QStringList& p, const QStringList& e, bool user) {
                             removals.push_back({p, e, user});
                         });
        QObject::connect(model.get(), &FolderItemsModel::populateToPathFinished,
                         [this](const QString& p) { finished << p; });
        QObject::connect(model.get(), &FolderItemsModel::populateToPathFailed,
                         [this](const QString& p) { failed << p; });
    }
    ~FolderTreeUpdatesTest() override { setFolderWritabilityCheck({}); }

    QModelIndex rootFolder(const QString& path) { return model->addFolderNode(location, path); }
    // Acts as the volume tracker: removes the root folder while the request is emitted.
    void trackVolumes()
    {
        QObject::connect(model.get(), &FolderItemsModel::requestRemoveRootFolder,
                         [this](const QModelIndex& i) { model->removeRootFolder(i); });
        QObject::connect(model.get(), &FolderItemsModel::requestAddRootFolder,
                         [this](const QString& p) { added << p; });
    }

    Options::ScopedOverride noScanner;
    VolumeInfo volume{QStringLiteral("/")};
    FolderMonitor monitor;
    std::unique_ptr<FolderItemsModel> model;
    QModelIndex location;
    std::vector<Removal> removals;
    QStringList finished, failed, added;
};

TEST_F(FolderTreeUpdatesTest, QueueingMergesDuplicatesAtTheEnd)
{
    model->queueOperation(QStringLiteral("/a"), 1);
    model->queueOperation(QStringLiteral("/b"), 0);
    model->queueOperation(QStringLiteral("/a"), 1);
    model->queueOperation(QStringLiteral("/c"), 7);
    QList<QPair<int, QString>> got;
    for (const FolderItemsModel::Operation& op : model->queuedOperations())
        got << qMakePair(op.kind, op.argument.toString());
    const QList<QPair<int, QString>> want{{FolderItemsModel::PopulateToPath, "/b"},
                                          {FolderItemsModel::RescanRootFolder, "/b"},
                                          {FolderItemsModel::PopulateToPath, "/a"},
                                          {FolderItemsModel::RescanFolder, "/a"},
                                          {FolderItemsModel::PopulateToPath, "/c"}};
    EXPECT_EQ(got, want);
}

TEST_F(FolderTreeUpdatesTest, PopulateToPathComparesNamesExactly)
{
    rootFolder(QStringLiteral("/ph"));
    model->onFolderScanned(QStringLiteral("/ph"), {QStringLiteral("Raw")});
    model->onFolderScanned(QStringLiteral("/ph/Raw"), {});
    model->queueOperation(QStringLiteral("/ph/Raw"), 3);
    model->queueOperation(QStringLiteral("/ph/raw"), 3);
    model->queueOperation(QStringLiteral("/elsewhere/x"), 3);
    ASSERT_TRUE(waitFor([&] { return finished.size() + failed.size() == 3; }));
    EXPECT_EQ(finished, QStringList{QStringLiteral("/ph/Raw")});
    EXPECT_TRUE(failed.contains(QStringLiteral("/ph/raw")));
    EXPECT_TRUE(failed.contains(QStringLiteral("/elsewhere/x")));
    EXPECT_TRUE(model->indexForPath(QStringLiteral("/ph/raw")).isValid());
}

TEST_F(FolderTreeUpdatesTest, WithoutScannerAWaitingPopulateFailsAtOnce)
{
    rootFolder(QStringLiteral("/ph"));
    model->queueOperation(QStringLiteral("/ph/never/listed"), 3);
    ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }, 1000));
    EXPECT_EQ(failed, QStringList{QStringLiteral("/ph/never/listed")});
    EXPECT_TRUE(model->queuedOperations().isEmpty());
}

TEST_F(FolderTreeUpdatesTest, RemovingRootFolderExcludesInnerAndOuterOnly)
{
    rootFolder(QStringLiteral("/ph"));
    rootFolder(QStringLiteral("/ph/trip"));
    rootFolder(QStringLiteral("/ph/trip/day1"));
    rootFolder(QStringLiteral("/ph/trips"));
    rootFolder(QStringLiteral("/PH/trip/x"));
    const QString removed = model->removeRootFolder(model->indexForPath(QStringLiteral("/ph/trip")));
    EXPECT_EQ(removed, QStringLiteral("/ph/trip"));
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].paths, QStringList{QStringLiteral("/ph/trip")});
    QStringList exclude = removals[0].exclude;
    exclude.sort();
    EXPECT_EQ(exclude, (QStringList{QStringLiteral("/ph"), QStringLiteral("/ph/trip/day1")}));
    EXPECT_TRUE(removals[0].userRequested);
    EXPECT_EQ(model->removeRootFolder(location), QString());
}

TEST_F(FolderTreeUpdatesTest, UnmountRemovesRowsButAsksToKeepContent)
{
    rootFolder(QStringLiteral("/ph"));
    rootFolder(QStringLiteral("/docs"));
    model->removeLocation(location.row());
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].paths.size(), 2);
    EXPECT_FALSE(removals[0].userRequested);
    EXPECT_EQ(model->rowCount(), 1); // the collections header stays
}

TEST_F(FolderTreeUpdatesTest, ScanKeepsCatalogedSubtreeAndReplacesCaseOnlyRename)
{
    const QModelIndex ph = rootFolder(QStringLiteral("/ph"));
    model->onFolderScanned(QStringLiteral("/ph"), {QStringLiteral("a"), QStringLiteral("trip")});
    model->onFolderScanned(QStringLiteral("/ph/a"), {QStringLiteral("inner")});
    model->nodeFromIndex(model->indexForPath(QStringLiteral("/ph/a/inner")))->setCatalogueId(7);

    model->onFolderScanned(QStringLiteral("/ph"), {QStringLiteral("Trip")});
    QStringList names;
    for (int r = 0; r < model->rowCount(ph); ++r)
        names << model->index(r, 0, ph).data().toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("Trip")}));
}

TEST_F(FolderTreeUpdatesTest, DeletedReportActsOnlyOnFoldersVerifiedGone)
{
    trackVolumes();
    QTemporaryDir dir;
    const QString kept = dir.path() + QStringLiteral("/kept");
    const QString gone = dir.path() + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(kept));
    rootFolder(kept);
    rootFolder(gone);
    rootFolder(gone + QStringLiteral("/inner"));

    model->updateDeletedFolder(kept);
    EXPECT_TRUE(removals.empty());
    EXPECT_TRUE(model->findRootFolderIndex(kept + '/', FolderItemsModel::MatchEqual).isValid());

    volume.setReady(false);
    model->updateDeletedFolder(gone);
    EXPECT_TRUE(removals.empty()) << "a volume that is not mounted proves nothing";

    volume.setReady(true);
    model->updateDeletedFolder(gone);
    ASSERT_EQ(removals.size(), 2u);
    for (const Removal& r : removals)
        EXPECT_FALSE(r.userRequested);
}

TEST_F(FolderTreeUpdatesTest, ReceiverIgnoringRemovalRequestsDoesNotHang)
{
    int requests = 0;
    QObject::connect(model.get(), &FolderItemsModel::requestRemoveRootFolder, [&](const QModelIndex&) { ++requests; });
    QTemporaryDir dir;
    const QString gone = dir.path() + QStringLiteral("/gone");
    rootFolder(gone);
    rootFolder(gone + QStringLiteral("/a"));
    model->updateDeletedFolder(gone);
    model->updateMovedFolder(gone, dir.path() + QStringLiteral("/moved"));
    EXPECT_EQ(requests, 4);
}

TEST_F(FolderTreeUpdatesTest, MovedFolderIsOneCatalogueMoveAndRepointedRootFolders)
{
    trackVolumes();
    QStringList moves;
    QObject::connect(model.get(), &FolderItemsModel::folderMoved,
                     [&](const QString& o, const QString& n) { moves << o + QStringLiteral(">") + n; });
    rootFolder(QStringLiteral("/ph/trip"));
    rootFolder(QStringLiteral("/ph/trip/a"));
    rootFolder(QStringLiteral("/ph/trip/b"));

    model->updateMovedFolder(QStringLiteral("/ph/trip"), QStringLiteral("/ph/Trip 2024"));
    EXPECT_EQ(moves, QStringList{QStringLiteral("/ph/trip>/ph/Trip 2024")});
    EXPECT_EQ(added,
              (QStringList{QStringLiteral("/ph/Trip 2024"), QStringLiteral("/ph/Trip 2024/a/"),
                           QStringLiteral("/ph/Trip 2024/b/")}));
    ASSERT_EQ(removals.size(), 3u);
    for (const Removal& r : removals)
        EXPECT_FALSE(r.userRequested) << "a rename must keep edits and memberships";
}

TEST_F(FolderTreeUpdatesTest, RootFolderMovedToVolumeTopIsReAddedIntoFolderIsRemoved)
{
    trackVolumes();
    rootFolder(QStringLiteral("/ph/trip"));
    model->updateMovedFolder(QStringLiteral("/ph/trip"), QStringLiteral("/trip"));
    EXPECT_EQ(added, QStringList{QStringLiteral("/trip")});

    added.clear();
    rootFolder(QStringLiteral("/docs"));
    rootFolder(QStringLiteral("/ph/x"));
    model->updateMovedFolder(QStringLiteral("/ph/x"), QStringLiteral("/docs/x"));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_FALSE(model->findRootFolderIndex(QStringLiteral("/ph/x/"), FolderItemsModel::MatchEqual).isValid());
    EXPECT_TRUE(model->indexForPath(QStringLiteral("/docs")).isValid());
}

VirtualPath coll(const QStringList& levels)
{
    return VirtualPath(VirtualPath::CollectionScheme, levels);
}

TEST_F(FolderTreeUpdatesTest, CollectionReportsRenameMoveAndRemove)
{
    for (const char* c : {"b", "d", "f"})
        model->onCollectionAdded(coll({c}));
    model->onCollectionAdded(coll({"d", "x"}));
    const QModelIndex header = model->index(model->rowCount() - 1, 0);
    const auto names = [&](const QModelIndex& parent) {
        QStringList out;
        for (int r = 0; r < model->rowCount(parent); ++r)
            out << model->index(r, 0, parent).data().toString();
        return out;
    };
    int moves = 0;
    QObject::connect(model.get(), &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    const auto moved = [&](const VirtualPath& from, const VirtualPath& to) {
        QMetaObject::invokeMethod(model.get(), "onCollectionMoved", Q_ARG(VirtualPath, from), Q_ARG(VirtualPath, to));
    };

    moved(coll({"b"}), coll({"c"})); // still next to itself
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(names(header), (QStringList{"c", "d", "f"}));
    moved(coll({"c"}), coll({"z"}));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(names(header), (QStringList{"d", "f", "z"}));
    EXPECT_EQ(model->indexForCollection(coll({"z"})).data(FolderItemsModel::PathRole).toString(),
              coll({"z"}).toString());

    moved(coll({"f"}), coll({"d", "f"}));
    EXPECT_EQ(names(header), (QStringList{"d", "z"}));
    EXPECT_EQ(names(model->indexForCollection(coll({"d"}))), (QStringList{"f", "x"}));

    QMetaObject::invokeMethod(model.get(), "onCollectionRemoved", Q_ARG(VirtualPath, coll({"d"})));
    EXPECT_EQ(names(header), QStringList{"z"});
}

TEST(FolderTreeUpdates, ReparentPath)
{
    EXPECT_EQ(FolderItemsModel::reparentPath("/a/b/c/", "/a/b/", "/x"), QStringLiteral("/x/c/"));
    EXPECT_EQ(FolderItemsModel::reparentPath("/q/b", "/a/b", "/x"), QString());
    EXPECT_EQ(FolderItemsModel::reparentPath("/A/b/c/", "/a/b/", "/x"), QString());
    EXPECT_EQ(FolderItemsModel::reparentPath("", "/a", "/x"), QString());
}

TEST(FolderScanner, UnlistableFolderIsReportedApartFromEmpty)
{
    QTemporaryDir dir;
    const QString empty = dir.path() + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    FolderScannerThread scanner;
    QStringList scanned, failedPaths;
    QObject::connect(&scanner, &FolderScannerThread::scanned,
                     [&](const QString& p, const QStringList&) { scanned << p; });
    QObject::connect(&scanner, &FolderScannerThread::scanFailed, [&](const QString& p) { failedPaths << p; });
    scanner.start();
    scanner.requestScan(empty, 0);
    scanner.requestScan(dir.path() + QStringLiteral("/missing"), 0);
    EXPECT_TRUE(waitFor([&] { return scanned.size() + failedPaths.size() == 2; }));
    scanner.stop();
    scanner.wait();
    EXPECT_EQ(scanned, QStringList{empty});
    EXPECT_EQ(failedPaths, QStringList{dir.path() + QStringLiteral("/missing")});
}

class FolderTreeWithScannerTest : public FolderTreeUpdatesTest
{
protected:
    FolderTreeWithScannerTest() : FolderTreeUpdatesTest(0) {}
};

TEST_F(FolderTreeWithScannerTest, PopulateToPathWaitsForTheScan)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/a/b")));
    rootFolder(dir.path());
    const QString target = dir.path() + QStringLiteral("/a/b");
    model->queueOperation(target, 3);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }));
    EXPECT_EQ(finished, QStringList{target});
    EXPECT_TRUE(model->indexForPath(target).isValid());
}

} // namespace
