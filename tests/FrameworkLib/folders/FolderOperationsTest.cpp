#include <gtest/gtest.h>

#include <memory>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/folders/FileBatchController.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderMonitor.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"

namespace {

using Options = Service<FolderModelLaunchOptions>;

// Records what the panel hands to the file operations; answers with `result`.
class RecordingFiles : public FileBatchController
{
public:
    bool renameFolder(const QString& path, const QString& name) override { return log("rename " + path + " " + name); }
    bool trashFolder(const QString& path) override { return log("trash " + path); }
    bool transferFolder(const QString& s, const QString& t, bool move) override
    {
        return log((move ? "move " : "copy ") + s + " " + t);
    }
    bool createFolder(const QString& parent, const QString& name) override
    {
        return log("create " + parent + " " + name);
    }
    bool log(const QString& what)
    {
        calls << what;
        return result;
    }
    QStringList calls;
    bool result = true;
};

VirtualPath coll(const QStringList& levels)
{
    return VirtualPath(VirtualPath::CollectionScheme, levels);
}

class FolderOperationsTest : public ::testing::Test
{
protected:
    FolderOperationsTest()
    {
        auto o = std::make_shared<FolderModelLaunchOptions>();
        o->bits = FolderModelLaunchOptions::NoFolderScanner;
        noScanner = std::make_unique<Options::ScopedOverride>(o);
        setFolderWritabilityCheck([](const QString&) { return true; });
        model = std::make_unique<FolderItemsModel>();
        location = model->insertLocation(0, &volume);
        model->init(nullptr, &monitor);
        model->setWarningHandler(
            [this](const QString& title, const QString& text) { warnings << title + ": " + text; });
        for (const char* c : {"Trip", "Trip copy", "Trip copy 2", "Trip copy 1", "Work"})
            model->onCollectionAdded(coll({c}));
        model->onCollectionAdded(coll({"Work", "Inner"}));
        photos = model->addFolderNode(location, QStringLiteral("/ph"));
        model->onFolderScanned(QStringLiteral("/ph"), {QStringLiteral("a")});
        model->onFolderScanned(QStringLiteral("/ph/a"), {QStringLiteral("b")});
    }
    ~FolderOperationsTest() override { setFolderWritabilityCheck({}); }

    QModelIndex collection(const QStringList& levels) { return model->indexForCollection(coll(levels)); }

    std::unique_ptr<Options::ScopedOverride> noScanner;
    std::shared_ptr<RecordingFiles> files = std::make_shared<RecordingFiles>();
    Service<FileBatchController>::ScopedOverride installFiles{files};
    VolumeInfo volume{QStringLiteral("/")};
    FolderMonitor monitor;
    std::unique_ptr<FolderItemsModel> model;
    QModelIndex location, photos;
    QStringList warnings;
};

TEST_F(FolderOperationsTest, RenameChecksCollectionNamesAndLeavesFoldersToTheFileOperation)
{
    const QModelIndex trip = collection({"Trip"});
    ASSERT_TRUE(trip.isValid());
    EXPECT_TRUE(model->setData(trip, QStringLiteral("trip"))) << "the sibling check is case-sensitive";
    EXPECT_FALSE(model->setData(trip, QStringLiteral("Trip")));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_FALSE(model->renameItem(trip, QStringLiteral("Work")));
    EXPECT_FALSE(model->renameItem(trip, QStringLiteral("a|b")));
    EXPECT_FALSE(model->renameItem(trip, QStringLiteral("a;b")));
    EXPECT_EQ(warnings.size(), 3);

    EXPECT_FALSE(model->setData(photos, QStringLiteral("pics")));
    EXPECT_EQ(files->calls, QStringList{QStringLiteral("rename /ph pics")});
}

TEST_F(FolderOperationsTest, TypedFolderNamesMustNameADirectChild)
{
    const QStringList bad{"..", ".", "a/b", "", QStringLiteral("nul") + QChar(0) + QStringLiteral("x")};
    for (const QString& name : bad) {
        EXPECT_FALSE(model->createFolder(photos, name)) << name.toStdString();
        EXPECT_FALSE(model->renameItem(photos, name)) << name.toStdString();
    }
    EXPECT_TRUE(files->calls.isEmpty());
    EXPECT_TRUE(model->createFolder(photos, QStringLiteral("new")));
    EXPECT_EQ(files->calls, QStringList{QStringLiteral("create /ph new")});
}

TEST_F(FolderOperationsTest, CollectionNamesUseTheFragmentCheck)
{
    const QModelIndex header = model->index(model->rowCount() - 1, 0);
    EXPECT_FALSE(model->createCollection(header, QStringLiteral("a|b")));
    EXPECT_FALSE(model->addSmartCollection(header, QStringLiteral("x;y"), coll({"q"})));
    EXPECT_FALSE(model->addSmartCollection(header, QStringLiteral(" "), coll({"q"})));
    EXPECT_EQ(warnings.size(), 3);
    EXPECT_TRUE(model->createCollection(header, QStringLiteral("Fine")));
    EXPECT_FALSE(model->createCollection(photos, QStringLiteral("Fine")));
}

TEST_F(FolderOperationsTest, DuplicateNamesSkipTakenCopies)
{
    const auto name
        = [&](const char* c) { return FolderItemsModel::duplicateName(model->nodeFromIndex(collection({c}))); };
    EXPECT_EQ(name("Trip copy 1"), QStringLiteral("Trip copy 3"));
    EXPECT_EQ(name("Trip"), QStringLiteral("Trip copy 3"));
    EXPECT_EQ(name("Trip copy"), QStringLiteral("Trip copy 3"));
    EXPECT_EQ(name("Work"), QStringLiteral("Work copy"));
}

TEST_F(FolderOperationsTest, DeleteOnlyForFoldersAndCollectionsOneConfirmationAtATime)
{
    int asked = 0;
    bool nested = true;
    model->setConfirmHandler([&](bool, const QString&) {
        ++asked;
        nested = model->deleteItem(collection({"Work"}));
        return true;
    });
    const QModelIndex header = model->index(model->rowCount() - 1, 0);
    for (const QModelIndex& i : {header, location, QModelIndex()})
        EXPECT_FALSE(model->deleteItem(i));
    EXPECT_EQ(asked, 0);

    EXPECT_FALSE(model->deleteItem(collection({"Trip"})));
    EXPECT_EQ(asked, 1) << "the nested request must not open a second confirmation";
    EXPECT_FALSE(nested);
    EXPECT_FALSE(model->nodeFromIndex(collection({"Trip"}))->isDeletePending());
}

TEST_F(FolderOperationsTest, RefusedTrashKeepsTheRootFolder)
{
    int removals = 0;
    QObject::connect(model.get(), &FolderItemsModel::requestRemoveRootFolder, [&](const QModelIndex&) { ++removals; });
    model->setConfirmHandler([](bool folder, const QString&) { return folder; });
    files->result = false;
    model->deleteItem(photos);
    EXPECT_EQ(files->calls, QStringList{QStringLiteral("trash /ph")});
    EXPECT_EQ(removals, 0);
    EXPECT_TRUE(model->findRootFolderIndex(QStringLiteral("/ph/"), FolderItemsModel::MatchEqual).isValid());
}

TEST_F(FolderOperationsTest, DragChecks)
{
    const QModelIndex a = model->indexForPath(QStringLiteral("/ph/a"));
    const QModelIndex b = model->indexForPath(QStringLiteral("/ph/a/b"));
    EXPECT_FALSE(model->moveItem(a, b));
    EXPECT_FALSE(model->copyItem(a, a));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Invalid Move Command")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Invalid Copy Command")));

    warnings.clear();
    EXPECT_FALSE(model->moveItem(collection({"Trip"}), a));
    EXPECT_FALSE(model->moveItem(a, collection({"Work"})));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_FALSE(model->moveItem(collection({"Work", "Inner"}), collection({"Work"})));
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(model->moveItem(collection({"Trip"}), collection({"Work"})));
    EXPECT_TRUE(files->calls.isEmpty());
}

TEST_F(FolderOperationsTest, FolderTransferStartsAfterTheFlush)
{
    QObject::connect(model.get(), &FolderItemsModel::flushChangesForFolder,
                     [&](const QString& p) { files->calls << "flush " + p; });
    EXPECT_FALSE(model->moveItem(model->indexForPath(QStringLiteral("/ph/a/b")), photos));
    EXPECT_EQ(files->calls, (QStringList{QStringLiteral("flush /ph/a/b"), QStringLiteral("move /ph/a/b /ph")}));
}

} // namespace
