#include "FrameworkLib/folders/VolumeManager.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderMonitor.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "platform/files/MountTable.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::files::MountEntry;

namespace {

std::shared_ptr<FolderModelLaunchOptions> noScanner()
{
    auto o = std::make_shared<FolderModelLaunchOptions>();
    o->bits = FolderModelLaunchOptions::NoFolderScanner;
    return o;
}

// Volumes are folders of a temporary directory, mounted through a fake mount table.
class VolumeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"Beta/DCIM", "alpha/Raw", "My Card/DCIM"})
            ASSERT_TRUE(QDir().mkpath(path(sub)));
        table = {{QStringLiteral("/"), QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), QStringLiteral("ROOT")},
                 mountOf("Beta", "B"),
                 mountOf("alpha", "A"),
                 mountOf("My Card", "C")};
        platform::files::setMountTableReader([this] { return table; });
        model = std::make_unique<FolderItemsModel>();
        model->init(nullptr, &monitor);
    }
    void TearDown() override
    {
        manager.reset();
        model.reset();
        platform::files::setMountTableReader({});
    }

    QString path(const char* sub) const { return dir.filePath(QString::fromUtf8(sub)); }
    MountEntry mountOf(const char* name, const char* uuid) const
    {
        return {path(name), QStringLiteral("/dev/") + QString::fromUtf8(uuid), QStringLiteral("vfat"),
                QString::fromUtf8(uuid)};
    }
    void start(bool safeMode = false)
    {
        manager = std::make_unique<VolumeManager>(nullptr, dir.filePath(QStringLiteral("store.ini")));
        manager->initialize(nullptr, model.get(), safeMode);
    }
    QStringList volumeRows() const
    {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) {
            const FolderTreeNode* n = model->nodeFromIndex(model->index(i, 0));
            if (n && n->kind() == FolderTreeNode::Location)
                out.append(QFileInfo(n->path()).fileName());
        }
        return out;
    }
    int rootRowsUnder(int row) const { return model->rowCount(model->index(row, 0)); }

    Service<FolderModelLaunchOptions>::ScopedOverride options{noScanner()};
    QTemporaryDir dir;
    QList<MountEntry> table;
    FolderMonitor monitor;
    std::unique_ptr<FolderItemsModel> model;
    std::unique_ptr<VolumeManager> manager;
};

TEST_F(VolumeManagerTest, AddingRootFoldersGroupsThemUnderOrderedVolumeRows)
{
    start();
    QSignalSpy changed(manager.get(), &VolumeManager::hasRootFoldersChanged);
    const QModelIndex dcim = manager->addRootFolder(path("Beta/DCIM") + QLatin1Char('/'));
    ASSERT_TRUE(dcim.isValid());
    EXPECT_EQ(manager->rootFolders(), QStringList{path("Beta/DCIM")});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.takeFirst().at(0).toBool());

    EXPECT_TRUE(manager->addRootFolder(path("alpha/Raw")).isValid());
    EXPECT_TRUE(manager->addRootFolder(path("My Card/DCIM")).isValid());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(volumeRows(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("My Card")}));

    // Adding it again gives its row back.
    EXPECT_EQ(manager->addRootFolder(path("Beta/DCIM")), manager->addRootFolder(path("Beta/DCIM")));
    EXPECT_EQ(manager->rootFolders().size(), 3);
    EXPECT_FALSE(manager->addRootFolder(path("Beta/NotThere")).isValid());

    manager->removeRootFolder(model->index(0, 0, model->index(0, 0)));
    EXPECT_EQ(volumeRows(), (QStringList{QStringLiteral("Beta"), QStringLiteral("My Card")}));
}

TEST_F(VolumeManagerTest, UnmountKeepsRootFoldersAndRemountBringsThemBack)
{
    start();
    manager->addRootFolder(path("My Card/DCIM"));
    manager->addRootFolder(path("Beta/DCIM"));
    const MountEntry card = table.takeLast();
    manager->updateVolumes();
    EXPECT_EQ(volumeRows(), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(manager->rootFolders().size(), 2);

    // Stored and read back by a new manager while the card is away.
    manager.reset();
    model = std::make_unique<FolderItemsModel>();
    model->init(nullptr, &monitor);
    start();
    EXPECT_EQ(manager->rootFolders().size(), 2);

    table.append(card);
    manager->updateVolumes();
    EXPECT_EQ(volumeRows(), (QStringList{QStringLiteral("Beta"), QStringLiteral("My Card")}));
    EXPECT_EQ(rootRowsUnder(1), 1);

    // A folder gone from its volume stays, listed as missing.
    ASSERT_TRUE(QDir(path("Beta/DCIM")).removeRecursively());
    table.removeLast();
    manager->updateVolumes();
    table.append(card);
    manager->updateVolumes();
    EXPECT_EQ(manager->rootFolders().size(), 2);
    EXPECT_EQ(manager->missingFolders(), QStringList{path("Beta/DCIM")});
}

TEST_F(VolumeManagerTest, SafeModeQuarantinesRootFolders)
{
    start();
    manager->addRootFolder(path("Beta/DCIM"));
    manager->addRootFolder(path("alpha/Raw"));
    manager.reset();
    model = std::make_unique<FolderItemsModel>();
    model->init(nullptr, &monitor);
    table.removeAt(2); // alpha is not mounted

    manager = std::make_unique<VolumeManager>(nullptr, dir.filePath(QStringLiteral("store.ini")));
    QSignalSpy quarantined(manager.get(), &VolumeManager::folderQuarantined);
    manager->initialize(nullptr, model.get(), true);
    EXPECT_EQ(quarantined.count(), 1);
    QStringList held = manager->quarantinedFolders();
    held.sort();
    EXPECT_EQ(held, (QStringList{path("Beta/DCIM"), path("alpha/Raw")}));
    ASSERT_EQ(volumeRows(), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(rootRowsUnder(0), 0);

    manager->restoreQuarantinedFolder(path("Beta/DCIM"));
    EXPECT_EQ(rootRowsUnder(0), 1);
    QSignalSpy changed(manager.get(), &VolumeManager::hasRootFoldersChanged);
    manager->removeQuarantinedFolder(path("alpha/Raw"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(manager->quarantinedFolders(), QStringList());
}

} // namespace
