#include "FrameworkLib/folders/VolumePaths.h"

#include "platform/files/MountTable.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t GiB = std::uint64_t(1) << 30;

struct SideCase
{
    std::int64_t reportedMemory;
    float fraction;
    int side;
};

TEST(VolumePathsTest, ImageSideFromMemoryAndSpeedFactor)
{
    const SideCase cases[] = {{std::int64_t(16 * GiB), 0.5f, 5568},
                              {std::int64_t(8 * GiB), 0.5f, 3936},
                              {std::int64_t(1 * GiB), 0.0f, 688},
                              // A factor below the low share once gave the root of a negative number.
                              {std::int64_t(16 * GiB), -0.2f, 2704},
                              {std::int64_t(16 * GiB), 2.0f, 7392},
                              // Unreadable memory once became 2^64 - 1 bytes.
                              {-1, 0.5f, 2784},
                              {0, 0.5f, 2784},
                              // Tiny and huge memories stay within the side limits.
                              {1024, 0.5f, 512},
                              {std::int64_t(1) << 62, 1.0f, 65536}};
    for (const SideCase& c : cases) {
        const ImageSide r
            = maxImageSideForMemory(2000, 900, c.fraction, 0.1f, 0.75f, usableMemoryBytes(c.reportedMemory));
        EXPECT_EQ(r.side, c.side) << c.reportedMemory << " bytes, fraction " << c.fraction;
        EXPECT_EQ(r.side % 16, 0);
    }
    EXPECT_NEAR(maxImageSideForMemory(2000, 900, 0.5f, 0.1f, 0.75f, 16 * GiB).rawSide, 5563.05f, 0.05f);
}

TEST(VolumePathsTest, SideAlreadyAMultipleOf16Stays)
{
    EXPECT_EQ(imageSideFromRaw(5568.27f), 5568);
    EXPECT_EQ(imageSideFromRaw(5563.05f), 5568);
    EXPECT_EQ(imageSideFromRaw(-3.0f), 512);
}

class MountTableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::files::setMountTableReader([] {
            QList<platform::files::MountEntry> t;
            t.append({QStringLiteral("/"), QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), QString()});
            t.append({QStringLiteral("/media/u/Card"), QStringLiteral("/dev/sdb1"), QStringLiteral("vfat"), QString()});
            t.append(
                {QStringLiteral("/media/u/Card2"), QStringLiteral("/dev/sdc1"), QStringLiteral("vfat"), QString()});
            t.append(
                {QStringLiteral("/media/u/My Card"), QStringLiteral("/dev/sdd1"), QStringLiteral("vfat"), QString()});
            return t;
        });
    }
    void TearDown() override { platform::files::setMountTableReader({}); }
};

TEST_F(MountTableFixture, RootIsTheLongestMountPointAtASlash)
{
    EXPECT_EQ(volumeRootOf(QStringLiteral("/media/u/Card2/DCIM")), QStringLiteral("/media/u/Card2"));
    EXPECT_EQ(volumeRootOf(QStringLiteral("/media/u/Card/DCIM/a.jpg")), QStringLiteral("/media/u/Card"));
    EXPECT_EQ(volumeRootOf(QStringLiteral("/media/u/My Card/DCIM")), QStringLiteral("/media/u/My Card"));
    EXPECT_EQ(volumeRootOf(QStringLiteral("/home/u/Pictures")), QStringLiteral("/"));
    EXPECT_TRUE(isPathOnVolume(QStringLiteral("/media/u/Card"), QStringLiteral("/media/u/Card")));
    EXPECT_FALSE(isPathOnVolume(QStringLiteral("/media/u/Card"), QStringLiteral("/media/u/Card2/DCIM")));
    EXPECT_FALSE(isPathOnVolume(QStringLiteral("/"), QStringLiteral("/media/u/Card/DCIM")));
    EXPECT_TRUE(isPathOnVolume(QStringLiteral("/"), QStringLiteral("/home/u")));
}

TEST(VolumePathsTest, SameVolumeJudgesAMissingDestinationByItsAncestor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.path();
    const QString notYet = dir.filePath(QStringLiteral("a/b/c.jpg"));
    EXPECT_TRUE(isSameVolume(existing, notYet));
    EXPECT_FALSE(isSameVolume(existing, QStringLiteral("relative/path")));
    EXPECT_FALSE(isSameVolume(existing, QStringLiteral("/proc/self")));
}

} // namespace
