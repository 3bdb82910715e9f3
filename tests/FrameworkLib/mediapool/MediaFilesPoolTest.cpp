#include <gtest/gtest.h>

#include "FrameworkLib/mediapool/MediaFilesPool.h"

namespace {

// Two content hashes that share mini hash 1.
const QUuid kHashA(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const QUuid kHashB(0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);

MediaFile fileAt(const QUuid& hash, const char* folder, const char* name)
{
    return MediaFile(
        MediaFileInfo(FilePathString(QString::fromUtf8(folder), QString::fromUtf8(name)), QDateTime(), hash, 10),
        MediaFileSidecar());
}

MediaItem itemOf(const MediaFile& file)
{
    return MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), file));
}

QStringList pathsOf(const MediaFileList& files)
{
    QStringList paths;
    for (const MediaFile& f : files)
        paths << f.filePath().filePath();
    paths.sort();
    return paths;
}

class MediaFilesPoolTest : public ::testing::Test
{
protected:
    void counts(QHash<uint, int> table) { pool.setHashCounts(table); }
    MediaFilesPoolPrivate pool;
    bool incomplete = true;
};

} // namespace

TEST_F(MediaFilesPoolTest, NothingBeforeTheCounts)
{
    pool.add(fileAt(kHashA, "/a/", "1.jpg"));
    pool.load({itemOf(fileAt(kHashA, "/a/", "2.jpg"))});
    EXPECT_FALSE(pool.containsHash(kHashA));
    EXPECT_TRUE(pool.mediaFilesByHash(kHashA, &incomplete).isEmpty());
    EXPECT_FALSE(incomplete);
    counts({{1, 1}});
    EXPECT_TRUE(pool.mediaFilesByHash(kHashA, &incomplete).isEmpty());
    EXPECT_TRUE(incomplete); // the catalogue has one, memory none
}

TEST_F(MediaFilesPoolTest, CountsTellWhetherMemoryHoldsAll)
{
    counts({{1, 3}, {7, 0}});
    const MediaItem master = itemOf(fileAt(kHashA, "/a/", "1.jpg"));
    pool.load({master, master.createVirtualCopy(), itemOf(fileAt(kHashB, "/b/", "2.jpg"))});
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashA, &incomplete)), QStringList{"/a/1.jpg"});
    EXPECT_TRUE(incomplete); // 3 catalogued, 2 held (the copy adds nothing)
    pool.load({itemOf(fileAt(kHashA, "/c/", "3.jpg"))});
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashA, &incomplete)), QStringList({"/a/1.jpg", "/c/3.jpg"}));
    EXPECT_FALSE(incomplete);
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashB, nullptr)), QStringList{"/b/2.jpg"});

    const QUuid seven(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(pool.containsHash(seven)); // a count of 0 is still the catalogue's entry
    EXPECT_TRUE(pool.mediaFilesByHash(seven, &incomplete).isEmpty());
    EXPECT_FALSE(incomplete);
    EXPECT_FALSE(pool.containsHash(QUuid(8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
}

TEST_F(MediaFilesPoolTest, PathsDifferingInCaseAreTwoFiles)
{
    counts({{1, 3}});
    pool.load({itemOf(fileAt(kHashA, "/A/", "b.jpg")), itemOf(fileAt(kHashA, "/a/", "B.JPG")),
               itemOf(fileAt(kHashA, "/a/", "B.JPG"))}); // the third is a duplicate: logged, kept
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashA, &incomplete)), QStringList({"/A/b.jpg", "/a/B.JPG"}));
    EXPECT_FALSE(incomplete);
    pool.remove(fileAt(kHashA, "/a/", "B.JPG"));
    EXPECT_EQ(pool.hashCount(1), 1);
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashA, nullptr)), QStringList{"/A/b.jpg"});
}

TEST_F(MediaFilesPoolTest, ChangesKeepCountsInStep)
{
    counts({{1, 2}});
    const MediaFile first = fileAt(kHashA, "/a/", "1.jpg");
    const MediaFile second = fileAt(kHashA, "/a/", "1.jpg");
    pool.load({itemOf(first), itemOf(second)});

    pool.removeOne(first);
    EXPECT_EQ(pool.hashCount(1), 1);
    ASSERT_EQ(pool.mediaFilesByHash(kHashA, nullptr).size(), 1);
    EXPECT_TRUE(pool.mediaFilesByHash(kHashA, nullptr).first().sharesRecordWith(first)); // the last went

    // A path that is not held: nothing taken, the file still goes under its new path.
    pool.updatePath(FilePathString(QStringLiteral("/x/"), QStringLiteral("y.jpg")), fileAt(kHashA, "/n/", "2.jpg"));
    EXPECT_EQ(pool.hashCount(1), 2);
    pool.updateFolder(FolderString(QStringLiteral("/a/")), {fileAt(kHashA, "/moved/", "1.jpg")});
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashA, &incomplete)), QStringList({"/moved/1.jpg", "/n/2.jpg"}));
    EXPECT_FALSE(incomplete);

    pool.replace(fileAt(QUuid(9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "/z/", "z.jpg"), fileAt(kHashA, "/z/", "z.jpg"));
    EXPECT_EQ(pool.hashCount(1), 2); // unknown old mini hash: the new file is not entered
    pool.replace(fileAt(kHashA, "/n/", "2.jpg"), fileAt(kHashB, "/n/", "2.jpg"));
    EXPECT_EQ(pathsOf(pool.mediaFilesByHash(kHashB, nullptr)), QStringList{"/n/2.jpg"});
    EXPECT_EQ(pool.hashCount(1), 2);
}

TEST_F(MediaFilesPoolTest, CountsAreWideAndNeverNegative)
{
    counts({{0, 100000}, {1, 1}});
    EXPECT_EQ(pool.hashCount(0), 100000);
    const MediaFile file = fileAt(kHashA, "/a/", "1.jpg");
    pool.load({itemOf(file), itemOf(file), itemOf(file)});
    pool.remove(file); // three held, one counted
    EXPECT_EQ(pool.hashCount(1), 0);
    EXPECT_TRUE(pool.containsHash(kHashA));
}
