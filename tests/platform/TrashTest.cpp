#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "common/TestUtils.h"
#include "platform/files/Trash.h"

namespace {
// Points the user's data folder (and so the Trash) into a temporary folder.
class ScopedDataHome
{
public:
    explicit ScopedDataHome(const QString& path) : old_(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~ScopedDataHome()
    {
        if (old_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", old_);
    }

private:
    QByteArray old_;
};
} // namespace

TEST(Trash, MovesFilesAndFoldersAndRefusesMissingOnes)
{
    testutils::TempDir dir;
    ScopedDataHome home(dir.filePath("data"));
    QDir().mkpath(dir.filePath("data"));
    const QString file = dir.writeFile("photos/a.jpg", "x");
    dir.writeFile("photos/folder/b.jpg", "x");

    EXPECT_EQ(platform::files::trashFolderPath(), dir.filePath("data") + "/Trash/files");
    ASSERT_TRUE(platform::files::moveToTrash(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(platform::files::trashFolderPath() + "/a.jpg"));
    ASSERT_TRUE(platform::files::moveToTrash(dir.filePath("photos/folder")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("photos/folder")));
    EXPECT_FALSE(platform::files::moveToTrash(dir.filePath("photos/none.jpg")));
}
