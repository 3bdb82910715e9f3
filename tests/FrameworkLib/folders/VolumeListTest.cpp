#include "FrameworkLib/folders/VolumeList.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::files::MountEntry;

namespace {

class VolumeListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        media = dir.filePath(QStringLiteral("media"));
        for (const char* sub : {"CARD/DCIM", "beta/Photos", "Alpha/Raw", "My Card/DCIM"})
            ASSERT_TRUE(QDir().mkpath(media + QLatin1Char('/') + QLatin1String(sub)));
    }

    MountEntry mount(const char* name, const char* device, const char* uuid) const
    {
        return {media + QLatin1Char('/') + QLatin1String(name), QString::fromUtf8(device), QStringLiteral("vfat"),
                QString::fromUtf8(uuid)};
    }
    RootFolderRecord record(const QList<MountEntry>& table, const char* sub) const
    {
        RootFolderRecord r;
        EXPECT_TRUE(recordVolumeOf(media + QLatin1Char('/') + QLatin1String(sub), table, &r));
        return r;
    }

    QTemporaryDir dir;
    QString media;
};

TEST_F(VolumeListTest, CardsLabelledAlikeKeepTheirOwnFolders)
{
    const QList<MountEntry> first{{QStringLiteral("/"), QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), {}},
                                  mount("CARD", "/dev/sdb1", "1111-AAAA")};
    const RootFolderRecord onFirst = record(first, "CARD/DCIM");
    EXPECT_EQ(onFirst.volumeName, QStringLiteral("CARD"));

    // Another card with the same label in the same reader is another volume.
    QList<MountEntry> second = first;
    second[1] = mount("CARD", "/dev/sdb1", "2222-BBBB");
    EXPECT_TRUE(buildVolumeRows({onFirst}, second).isEmpty());

    const QList<VolumeRow> rows = buildVolumeRows({onFirst}, first);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mountPoint, media + QStringLiteral("/CARD"));
    EXPECT_EQ(rows[0].rootFolders, QStringList{onFirst.path});
}

TEST_F(VolumeListTest, RowsOrderedIgnoringCaseAndMissingFoldersStay)
{
    const QList<MountEntry> table{mount("beta", "/dev/sdc1", "B"), mount("Alpha", "/dev/sdd1", "A"),
                                  mount("My Card", "/dev/sde1", "")};
    QList<RootFolderRecord> roots{record(table, "beta/Photos"), record(table, "Alpha/Raw"),
                                  record(table, "My Card/DCIM"), record(table, "beta/Gone")};
    // A folder bookmarked before its volume was known is matched by where it lies now.
    roots[2].volumeId.clear();
    const QList<VolumeRow> rows = buildVolumeRows(roots, table);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(rows[1].name, QStringLiteral("beta"));
    EXPECT_EQ(rows[2].name, QStringLiteral("My Card"));
    EXPECT_EQ(rows[1].rootFolders.size(), 2);
    EXPECT_EQ(rows[1].missingFolders, QStringList{roots[3].path});
}

TEST_F(VolumeListTest, StoredFoldersLoadOneByOne)
{
    QSettings settings(dir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
    const QList<RootFolderRecord> roots{
        {QStringLiteral("/media/u/My Card/DCIM"), QStringLiteral("uuid:1"), QStringLiteral("My Card")},
        {QStringLiteral("/home/u/Pictures"), QString(), QString()}};
    saveRootFolders(settings, roots);
    EXPECT_EQ(loadRootFolders(settings), roots);

    // An entry whose volume keys are gone keeps its path; the rest load as they were.
    settings.remove(QStringLiteral("VolumeManager/Folder0"));
    const QList<RootFolderRecord> loaded = loadRootFolders(settings);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].path, roots[0].path);
    EXPECT_TRUE(loaded[0].volumeName.isEmpty());
    EXPECT_EQ(loaded[1], roots[1]);
}

} // namespace
