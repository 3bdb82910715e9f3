#include "FrameworkLib/scanners/FileScanRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(FileScanRequestTest, ListsFilesSidecarsAndSubfoldersSorted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b10.jpg", "b9.jpg", "B9.jpg", "b9.jpg.xmp", ".hidden.jpg"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(".hiddenfolder"));
    // A linked folder is not followed, but is there.
    ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("linked")));
    const QString base = dir.path() + "/";
    const FileScanRequest scan = listFolderForScan(FolderString(base));
    ASSERT_EQ(scan.folders.size(), 1);
    QStringList names;
    for (const Util::FileEntry& e : scan.files)
        names.append(e.path.fileName);
    EXPECT_EQ(names, QStringList({"B9.jpg", "b9.jpg", "b10.jpg"})); // natural order, case ties exact
    EXPECT_EQ(scan.files.first().size, 3);
    EXPECT_EQ(scan.files.first().path.folder, base);
    EXPECT_TRUE(scan.files.first().modified.isValid());
    ASSERT_EQ(scan.fileInfo.value(kCurrentSidecarEdition).size(), 1);
    ASSERT_EQ(scan.subfolders.size(), 1);
    EXPECT_EQ(scan.subfolders.first().toString(), base + "sub/");
    ASSERT_EQ(scan.linkedFolders.size(), 1);
    EXPECT_EQ(scan.linkedFolders.first().toString(), base + "linked/");
    EXPECT_TRUE(scan.complete);
    EXPECT_FALSE(listFolderForScan(FolderString(base + "missing/")).complete);
}
