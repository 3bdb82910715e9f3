#include "FrameworkLib/folders/DiskArrivalHelper.h"

#include "platform/files/MountTable.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::files::MountEntry;

namespace {

class FakeEjector : public Ejector
{
public:
    bool isRemovable(const Drive& drive) override { return !drive.mountPoint.startsWith(QLatin1String("/data")); }
    void unmountAndEject(const Drive& drive, std::function<void(bool)> done) override
    {
        ejected.append(drive.mountPoint);
        done(!refuse);
    }
    QStringList ejected;
    bool refuse = false;
};

MountEntry mount(const char* point, const char* device, const char* type = "vfat")
{
    return {QString::fromUtf8(point), QString::fromUtf8(device), QString::fromUtf8(type), QString()};
}

class DiskArrivalHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        table = {mount("/", "/dev/sda1", "ext4"), mount("/data", "/dev/sda2", "ext4"), mount("/proc", "proc", "proc"),
                 mount("/media/u/Card", "/dev/sdb1")};
        platform::files::setMountTableReader([this] { return table; });
        ejector = std::make_shared<FakeEjector>();
        // A plain file stands for the kernel's table: the checks are driven by hand.
        helper = std::make_unique<DiskArrivalHelper>(nullptr, ejector, dir.filePath(QStringLiteral("mountinfo")));
    }
    void TearDown() override
    {
        helper.reset();
        platform::files::setMountTableReader({});
    }

    static QStringList paths(const QList<QVariant>& signalArgs)
    {
        QStringList out;
        for (const QFileInfo& fi : signalArgs.at(0).value<QFileInfoList>())
            out.append(fi.filePath());
        return out;
    }

    QTemporaryDir dir;
    QList<MountEntry> table;
    std::shared_ptr<FakeEjector> ejector;
    std::unique_ptr<DiskArrivalHelper> helper;
};

TEST_F(DiskArrivalHelperTest, ArrivalsAndDeparturesAreSetDifferences)
{
    QSignalSpy added(helper.get(), &DiskArrivalHelper::DrivesAdded);
    QSignalSpy removed(helper.get(), &DiskArrivalHelper::DrivesRemoved);
    EXPECT_EQ(helper->drives().size(), 3); // pseudo file systems are no drives

    // Drives present at start are reported by nothing.
    helper->checkDrives();
    EXPECT_EQ(added.count(), 0);

    table.append(mount("/media/u/My Card", "/dev/sdc1"));
    helper->checkDrives();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(paths(added.takeFirst()), QStringList{QStringLiteral("/media/u/My Card")});
    EXPECT_EQ(removed.count(), 0);

    // Another card in the same reader: the count stays, yet one left and one came.
    table[3] = mount("/media/u/Card", "/dev/sdd1");
    helper->checkDrives();
    ASSERT_EQ(added.count(), 1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(paths(added.takeFirst()), QStringList{QStringLiteral("/media/u/Card")});
    EXPECT_EQ(paths(removed.takeFirst()), QStringList{QStringLiteral("/media/u/Card")});

    table.removeLast();
    helper->checkDrives();
    EXPECT_EQ(paths(removed.takeFirst()), QStringList{QStringLiteral("/media/u/My Card")});

    helper->setStopped(true);
    table.append(mount("/media/u/X", "/dev/sde1"));
    helper->checkDrives();
    EXPECT_EQ(added.count(), 0);
}

TEST_F(DiskArrivalHelperTest, EjectsEachRemovableDriveOnce)
{
    QSignalSpy finished(helper.get(), &DiskArrivalHelper::EjectFinished);
    table.append(mount("/media/u/Card2", "/dev/sdc1"));
    helper->ejectPossibleDevices({QStringLiteral("/media/u/Card/DCIM/a.jpg"),
                                  QStringLiteral("/media/u/Card/DCIM/b.jpg"), QStringLiteral("/media/u/Card")});
    EXPECT_EQ(ejector->ejected, QStringList{QStringLiteral("/media/u/Card")});
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(finished.at(0).at(1).toString(), QStringLiteral("Card"));

    // The system disk and fixed disks are never ejected.
    ejector->ejected.clear();
    helper->ejectPossibleDevices({QStringLiteral("/home/u/a.jpg"), QStringLiteral("/data/photos/b.jpg")});
    EXPECT_TRUE(ejector->ejected.isEmpty());

    ejector->refuse = true;
    helper->ejectPossibleDevices({QStringLiteral("/media/u/Card2/DCIM")});
    EXPECT_EQ(ejector->ejected, QStringList{QStringLiteral("/media/u/Card2")});
    ASSERT_EQ(finished.count(), 2);
    EXPECT_FALSE(finished.at(1).at(0).toBool());
    EXPECT_EQ(finished.at(1).at(1).toString(), QStringLiteral("Card2"));
}

TEST_F(DiskArrivalHelperTest, NothingIsSignalledAfterStopping)
{
    QSignalSpy finished(helper.get(), &DiskArrivalHelper::EjectFinished);
    QSignalSpy added(helper.get(), &DiskArrivalHelper::DrivesAdded);
    helper->stopCallbacks();
    helper->signalEjectFinished(true, QStringLiteral("Card"));
    table.append(mount("/media/u/New", "/dev/sdf1"));
    helper->checkDrives();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(added.count(), 0);
}

} // namespace
