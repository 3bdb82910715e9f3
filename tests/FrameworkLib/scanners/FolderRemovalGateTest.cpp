#include "FrameworkLib/scanners/FolderRemovalGate.h"

#include <gtest/gtest.h>

using platform::files::MountEntry;

TEST(FolderRemovalGateTest, RemovesOnlyWhenTheRecordedVolumeIsMountedAtTheMountRoot)
{
    VolumeRecords records;
    records.setRecord("/media/u/Card", VolumeRecord{"CARD-1", "/dev/sdb1", "/media/u/Card"});
    records.setRecord("/srv/share/", VolumeRecord{"", "host:/export", "/srv/share"});
    records.setRecord("/home/u/Pictures/", VolumeRecord{"ROOT", "/dev/sda1", "/"});
    const MountEntry root{"/", "/dev/sda1", "ext4", "ROOT"};
    const MountEntry card{"/media/u/Card", "/dev/sdb1", "vfat", "CARD-1"};
    const MountEntry otherCard{"/media/u/Card", "/dev/sdb1", "vfat", "CARD-2"};
    const MountEntry share{"/srv/share", "host:/export", "nfs4", ""};
    const MountEntry otherShare{"/srv/share", "host:/other", "nfs4", ""};
    const MountEntry cardSibling{"/media/u/Card2", "/dev/sdc1", "vfat", "CARD-1"};
    struct Case
    {
        const char* folder;
        QList<MountEntry> table;
        bool removable;
    };
    const Case cases[] = {
        {"/media/u/Card/DCIM/", {root, card}, true},
        {"/media/u/Card/", {root, card}, true},
        {"/media/u/Card/DCIM/", {root}, false}, // unmounted: left on the system disk
        {"/media/u/Card/DCIM/", {root, otherCard}, false}, // another file system in its place
        {"/media/u/Card/DCIM/", {root, card, otherCard}, false}, // the later mount hides the earlier
        {"/media/u/Card/DCIM/", {root, cardSibling}, false}, // "/media/u/Card2" does not hold it
        {"/srv/share/a/", {root, share}, true}, // no UUID: source and mount point
        {"/srv/share/a/", {root, otherShare}, false},
        {"/home/u/Pictures/2020/", {root}, true},
        {"/home/u/Other/", {root}, false}, // no root folder recorded
        {"/media/u/Card/DCIM/", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        QString why;
        EXPECT_EQ(mayRemoveFolder(c.folder, &records, c.table, &why), c.removable);
        EXPECT_EQ(why.isEmpty(), c.removable);
    }
    EXPECT_FALSE(mayRemoveFolder("/media/u/Card/DCIM/", nullptr, {root, card}, nullptr));
}
