#include "platform/files/MountTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::files::MountEntry;

TEST(MountTableTest, ParsesMountInfoLines)
{
    const QByteArray text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                            "40 22 8:17 / /media/u/My\\040Card rw,nosuid shared:2 master:1 - vfat /dev/sdb1 rw\n"
                            "41 22 0:50 / /srv/share rw - nfs4 host:/export rw,vers=4.2\n"
                            "garbage line\n"
                            "42 22 0:51 / relative rw - tmpfs tmpfs rw\n"
                            "43 22 0:52 / /x rw -\n";
    const QList<MountEntry> table = platform::files::parseMountInfo(text);
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].mountPoint, QString("/"));
    EXPECT_EQ(table[0].source, QString("/dev/sda1"));
    EXPECT_EQ(table[1].mountPoint, QString("/media/u/My Card"));
    EXPECT_EQ(table[1].fsType, QString("vfat"));
    EXPECT_EQ(table[2].source, QString("host:/export"));
}

TEST(MountTableTest, MountRootIsTheLongestMountPointAtAFolderBoundary)
{
    const QList<MountEntry> table = {{"/", "a", "ext4", ""},
                                     {"/media/Card", "b", "vfat", ""},
                                     {"/media/Card2", "c", "vfat", ""},
                                     {"/media/Card", "d", "vfat", ""}};
    struct Case
    {
        const char* path;
        const char* source;
    };
    const Case cases[] = {
        {"/media/Card/DCIM", "d"}, // the later of two mounts on one point
        {"/media/Card", "d"},      {"/media/Card2/x", "c"}, {"/media/Card3", "a"}, {"/", "a"},
    };
    for (const Case& c : cases) {
        MountEntry e;
        ASSERT_TRUE(platform::files::mountRootOf(c.path, table, &e)) << c.path;
        EXPECT_EQ(e.source, QString(c.source)) << c.path;
    }
    EXPECT_FALSE(platform::files::mountRootOf("relative", table, nullptr));
}

TEST(MountTableTest, SystemTableHasARoot)
{
    MountEntry e;
    EXPECT_TRUE(platform::files::mountRootOf("/", platform::files::readMountTable(), &e));
}

TEST(MountTableTest, UuidsComeFromTheByUuidLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    const QString byUuid = dir.filePath(QStringLiteral("by-uuid"));
    ASSERT_TRUE(QDir().mkpath(dev) && QDir().mkpath(byUuid));
    for (const char* name : {"sdb1", "sdc1"}) {
        QFile f(dev + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dev + QStringLiteral("/sdb1"), byUuid + QStringLiteral("/1111-AAAA")));
    ASSERT_TRUE(QFile::link(dev + QStringLiteral("/sdc1"), byUuid + QStringLiteral("/2222-BBBB")));

    // Two cards with one label, mounted one after the other at the same place.
    const MountEntry first{QStringLiteral("/media/u/CARD"), dev + QStringLiteral("/sdb1"), QStringLiteral("vfat"), {}};
    const MountEntry second{QStringLiteral("/media/u/CARD"), dev + QStringLiteral("/sdc1"), QStringLiteral("vfat"), {}};
    const MountEntry remote{QStringLiteral("/srv"), QStringLiteral("host:/export"), QStringLiteral("nfs4"), {}};
    QList<MountEntry> table{first, second, remote};

    // Without udev's folder nothing is filled and the source tells the volumes apart.
    platform::files::resolveUuids(&table, dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(table[0].uuid.isEmpty());
    EXPECT_NE(platform::files::volumeIdentity(table[0]), platform::files::volumeIdentity(table[1]));

    platform::files::resolveUuids(&table, byUuid);
    EXPECT_EQ(table[0].uuid, QStringLiteral("1111-AAAA"));
    EXPECT_EQ(table[1].uuid, QStringLiteral("2222-BBBB"));
    EXPECT_TRUE(table[2].uuid.isEmpty());
    EXPECT_NE(platform::files::volumeIdentity(table[0]), platform::files::volumeIdentity(table[1]));
}
