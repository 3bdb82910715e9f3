#include <gtest/gtest.h>

#include <QDir>

#include "common/TestUtils.h"
#include "platform/files/Volumes.h"

TEST(Volumes, RemovableFromSysfs)
{
    testutils::TempDir sys;
    // A card reader disk that says removable, a USB stick that does not, an internal disk.
    sys.writeFile("devices/pci0/host0/block/mmcblk0/removable", "1\n");
    sys.writeFile("devices/pci0/host0/block/mmcblk0/mmcblk0p1/partition", "1\n");
    sys.writeFile("devices/pci0/usb2/2-1/host1/block/sdb/removable", "0\n");
    sys.writeFile("devices/pci0/usb2/2-1/host1/block/sdb/sdb1/partition", "1\n");
    sys.writeFile("devices/pci0/ata1/block/sda/removable", "0\n");
    sys.writeFile("devices/pci0/ata1/block/sda/sda1/partition", "1\n");
    const QString base = sys.path() + "/devices/pci0/";
    EXPECT_TRUE(platform::files::sysfsDeviceIsRemovable(base + "host0/block/mmcblk0/mmcblk0p1"));
    EXPECT_TRUE(platform::files::sysfsDeviceIsRemovable(base + "host0/block/mmcblk0"));
    EXPECT_TRUE(platform::files::sysfsDeviceIsRemovable(base + "usb2/2-1/host1/block/sdb/sdb1"));
    EXPECT_FALSE(platform::files::sysfsDeviceIsRemovable(base + "ata1/block/sda/sda1"));
    EXPECT_FALSE(platform::files::sysfsDeviceIsRemovable(QString()));

    QDir().mkpath(sys.filePath("dev/block"));
    ASSERT_TRUE(QFile::link(base + "host0/block/mmcblk0/mmcblk0p1", sys.filePath("dev/block/179:1")));
    EXPECT_EQ(platform::files::sysfsBlockFolder(179, 1, sys.path()), base + "host0/block/mmcblk0/mmcblk0p1");
    EXPECT_EQ(platform::files::sysfsBlockFolder(8, 99, sys.path()), QString());
}

TEST(Volumes, RemovableMountPoints)
{
    platform::files::setRemovableMountRoots({"/run/media/u1", "/media/u1", "/media", "/mnt"});
    EXPECT_EQ(platform::files::removableMountPointOf("/media/u1/Card/DCIM/100"), "/media/u1/Card");
    EXPECT_EQ(platform::files::removableMountPointOf("/run/media/u1/Card"), "/run/media/u1/Card");
    EXPECT_EQ(platform::files::removableMountPointOf("/mnt/usb/x"), "/mnt/usb");
    EXPECT_EQ(platform::files::removableMountPointOf("/media"), "");
    EXPECT_EQ(platform::files::removableMountPointOf("/home/u1/media/x"), "");
    EXPECT_EQ(platform::files::removableMountPointOf("/Media/x"), "");
    platform::files::setRemovableMountRoots({});
    EXPECT_TRUE(platform::files::removableMountRoots().contains("/mnt"));
}

TEST(Volumes, PseudoFileSystems)
{
    EXPECT_TRUE(platform::files::isPseudoFileSystem("proc", "/proc"));
    EXPECT_TRUE(platform::files::isPseudoFileSystem("cgroup2", "/sys/fs/cgroup"));
    EXPECT_TRUE(platform::files::isPseudoFileSystem("squashfs", "/snap/core/1"));
    EXPECT_FALSE(platform::files::isPseudoFileSystem("ext4", "/"));
    EXPECT_FALSE(platform::files::isPseudoFileSystem("vfat", "/media/u1/CARD"));
}

TEST(Volumes, LocalTemporaryFolderIsNotRemote)
{
    testutils::TempDir dir;
    EXPECT_FALSE(platform::files::isRemotePath(dir.path()));
    EXPECT_TRUE(platform::files::isRemotePath(dir.filePath("missing/x")));
    EXPECT_FALSE(platform::files::isRemovableVolume(dir.filePath("missing/x")));
}
