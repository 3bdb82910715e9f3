#include "GenFilter/Importer.h"

#include "common/TestUtils.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(Importer, FolderOrderFilesBeforeSubfoldersAndReports)
{
    testutils::TempDir tmp;
    tmp.writeFile("in/a.JPG", "x");
    tmp.writeFile("in/B.cr2", "x");
    tmp.writeFile("in/notes.txt", "x");
    tmp.writeFile("in/s/c.tif", "x");
    Importer importer;
    QSignalSpy added(&importer, &Importer::FilesAdded);

    QStringList paths;
    ImportReport report;
    importer.importFolder(tmp.filePath("in"), paths, &report);
    EXPECT_EQ(paths, (QStringList{tmp.filePath("in/a.JPG"), tmp.filePath("in/B.cr2"), tmp.filePath("in/s/c.tif")}));
    EXPECT_EQ(added.count(), 3);
    EXPECT_FALSE(report.problem); // notes.txt is not even listed

    importer.importPath(tmp.filePath("in/notes.txt"), &report);
    EXPECT_TRUE(report.problem);
    EXPECT_EQ(report.paths, QStringList{tmp.filePath("in/notes.txt")});

    ImportReport missing;
    importer.importPath(tmp.filePath("nothing.jpg"), &missing);
    EXPECT_FALSE(missing.problem);
    importer.importPath(tmp.filePath("in/a.JPG"), nullptr); // a null report is allowed
}

TEST(Importer, LinkLoopIsWalkedOnce)
{
    testutils::TempDir tmp;
    tmp.writeFile("in/a.jpg", "x");
    tmp.writeFile("in/sub/b.jpg", "x");
    ASSERT_TRUE(QFile::link(tmp.filePath("in"), tmp.filePath("in/sub/back")));
    Importer importer;
    QStringList paths;
    importer.importFolder(tmp.filePath("in"), paths, nullptr);
    EXPECT_EQ(paths, (QStringList{tmp.filePath("in/a.jpg"), tmp.filePath("in/sub/b.jpg")}));
}
