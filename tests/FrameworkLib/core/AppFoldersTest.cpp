#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "FrameworkLib/core/AppFolders.h"
#include "common/TestUtils.h"
#include "platform/files/Volumes.h"

TEST(AppFolders, LanguageCodes)
{
    EXPECT_EQ(AppFolders::normaliseLanguageCode("en_US"), "en-us");
    EXPECT_EQ(AppFolders::normaliseLanguageCode("zh_CN"), "zh-cn");
    EXPECT_EQ(AppFolders::defaultLanguageCode(), "en-us");
    EXPECT_EQ(&AppFolders::instance(), &AppFolders::instance());
}

TEST(AppFolders, SystemFolderCanBeOverridden)
{
    const QByteArray old = qgetenv("STROVAN_SYSTEM_DATA");
    qputenv("STROVAN_SYSTEM_DATA", "/tmp/strovan-factory");
    EXPECT_EQ(AppFolders::systemApplicationSupportFolder(), "/tmp/strovan-factory");
    qunsetenv("STROVAN_SYSTEM_DATA");
    EXPECT_TRUE(AppFolders::systemApplicationSupportFolder().endsWith("/share/strovan"));
    if (!old.isNull())
        qputenv("STROVAN_SYSTEM_DATA", old);
}

TEST(AppFolders, MakePathRefusesAnAbsentRemovableVolume)
{
    testutils::TempDir dir;
    const QString media = dir.filePath("media");
    QDir().mkpath(media + "/Empty");
    QDir().mkpath(media + "/Card");
    dir.writeFile("media/Card/.hidden", "x");
    platform::files::setRemovableMountRoots({media});

    QDir base(dir.path());
    EXPECT_FALSE(AppFolders::makePathIn(base, media + "/Absent/DCIM/100"));
    EXPECT_FALSE(QFileInfo::exists(media + "/Absent"));
    EXPECT_FALSE(AppFolders::makePathIn(base, media + "/Empty/DCIM/100")); // only hidden entries or none
    EXPECT_FALSE(AppFolders::makePathIn(base, media + "/Card/DCIM/100"));
    EXPECT_FALSE(QFileInfo::exists(media + "/Card/DCIM"));
    dir.writeFile("media/Card/visible", "x");
    EXPECT_TRUE(AppFolders::makePathIn(base, media + "/Card/DCIM/100"));
    EXPECT_TRUE(QFileInfo(media + "/Card/DCIM/100").isDir());
    // Relative paths are resolved against the base before the guard applies.
    QDir mediaBase(media);
    EXPECT_FALSE(AppFolders::makePathIn(mediaBase, "Absent/x"));
    EXPECT_TRUE(AppFolders::makePathIn(mediaBase, "Card/y"));
    // The roots themselves and other places are not guarded.
    EXPECT_TRUE(AppFolders::makePathIn(base, "plain/a/b"));
    EXPECT_TRUE(QFileInfo(dir.filePath("plain/a/b")).isDir());
    platform::files::setRemovableMountRoots({});
}
