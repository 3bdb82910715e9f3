#include <gtest/gtest.h>

#include <QHash>

#include "FrameworkLib/util/FileNameString.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/MediaFileType.h"

#include <atomic>
#include <thread>
#include <vector>

TEST(MediaFileType, KindFromPath)
{
    struct Case
    {
        const char* path;
        MediaFileType type;
    };
    const Case cases[] = {
        {"/p/IMG_1.CR2", MediaFileType_Raw},
        {"/p/a.jpeg", MediaFileType_JPEG},
        {"/p/a.TIF", MediaFileType_TIFF},
        {"/p/clip.MOV", MediaFileType_Video},
        {"/p/a.r3d", MediaFileType_Raw},
        {"/p/a.R3D", MediaFileType_Raw},
        {"/p/a.dng", MediaFileType_DNG},
        {"/p/a.psd", MediaFileType_PSD},
        {"/p/a.png", MediaFileType_PNG},
        {"/p/a.tar.gz", MediaFileType_Unknown},
        {"/p/noext", MediaFileType_Unknown},
        {"/p/endsindot.", MediaFileType_Unknown},
        {"/p/a.jpg/b", MediaFileType_Unknown},
        {"::PHOTOSHOP_SINGLE_IMAGE::", MediaFileType_HostDocument},
        {"::photoshop_single_image::", MediaFileType_Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaFileTypeFromPath(QString::fromUtf8(c.path)), c.type) << c.path;
}

TEST(MediaFileType, ExtensionTable)
{
    const QStringList exts = supportedExtensions();
    ASSERT_EQ(exts.size(), 52);
    for (const QString& e : exts)
        EXPECT_EQ(e, e.toLower()) << "a set lookup lower-cases the suffix";
    EXPECT_TRUE(kSupportedExtensions.contains("r3d"));
    EXPECT_EQ(kSupportedExtensions.size(), 52);
    EXPECT_EQ(kSupportedExtensions, supportedExtensionSet());

    const QStringList filters = supportedNameFilters();
    ASSERT_EQ(filters.size(), 52);
    EXPECT_EQ(filters.mid(0, 3), QStringList({"*.jpg", "*.jpeg", "*.tif"}));
    EXPECT_EQ(filters.last(), "*.psd");
    EXPECT_TRUE(supportedExtensionsPattern().startsWith("(jpg|jpeg|tif|tiff|png|3fr|"));
    EXPECT_TRUE(supportedExtensionsPattern().endsWith("|qt|psd)"));
    EXPECT_TRUE(supportedExtensionsFilterString().startsWith(" *.jpg *.jpeg"));
    EXPECT_EQ(kMetadataExcludedSuffixes, QStringList({".x3f"}));
}

TEST(MediaFileType, ExtensionsEquivalent)
{
    EXPECT_TRUE(extensionsEquivalent(".JPG", "jpeg"));
    EXPECT_TRUE(extensionsEquivalent("jpeg", ".JPG"));
    EXPECT_TRUE(extensionsEquivalent("tif", "tiff"));
    EXPECT_TRUE(extensionsEquivalent("tiff", "TIF"));
    EXPECT_TRUE(extensionsEquivalent("cr2", ".CR2"));
    EXPECT_FALSE(extensionsEquivalent("jpg", "png"));
}

TEST(FilePathString, SplitsFolderAndName)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/Users/me/photos/photos/x.jpg", "/Users/me/photos/photos/", "x.jpg"},
        {"/a/b/../c.jpg", "/a/", "c.jpg"},
        {"x.jpg", "", "x.jpg"},
        {"/x.jpg", "/", "x.jpg"},
        {"/a//b/./c.jpg", "/a/b/", "c.jpg"},
    };
    for (const Case& c : cases) {
        const FilePathString p{QString::fromUtf8(c.path)};
        EXPECT_EQ(p.folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(p.fileName, QString::fromUtf8(c.name)) << c.path;
    }
    EXPECT_EQ(FilePathString("/a/b.tar.gz").suffix(), "gz");
    EXPECT_EQ(FilePathString("/a/b").suffix(), "");
    FilePathString renamed("/a/photo.cr2");
    EXPECT_EQ(renamed.suffix(), "cr2");
    renamed.fileName = "p.jpeg";
    EXPECT_EQ(renamed.suffix(), "jpeg");
    EXPECT_EQ(FilePathString("/a/b.jpg").filePath(), "/a/b.jpg");
}

TEST(FilePathString, OrderIsNaturalAndCaseOnlyPathsStayTwoFiles)
{
    EXPECT_LT(FilePathString("/p/Photo 2.jpg"), FilePathString("/p/photo 10.jpg"));
    EXPECT_LT(FilePathString("/p/z.jpg"), FilePathString("/p2/a.jpg"));
    const FilePathString upper("/p/IMG.jpg");
    const FilePathString lower("/p/img.JPG");
    EXPECT_NE(upper, lower);
    EXPECT_TRUE((upper < lower) != (lower < upper));
    EXPECT_EQ(qHash(upper), qHash(lower));
    QHash<FilePathString, int> items;
    items.insert(upper, 1);
    items.insert(lower, 2);
    EXPECT_EQ(items.size(), 2);
    EXPECT_EQ(FilePathString("/p/a.jpg"), FilePathString("/p/a.jpg"));
}

TEST(WithTrailingSlash, Cases)
{
    EXPECT_EQ(withTrailingSlash(""), "");
    EXPECT_EQ(withTrailingSlash("/a/"), "/a/");
    EXPECT_EQ(withTrailingSlash("/a"), "/a/");
    EXPECT_EQ(withTrailingSlash("/a//"), "/a//");
}

TEST(FileNameString, SuffixPositionSharedAcrossThreadsAndCopies)
{
    const FileNameString name(QStringLiteral("IMG_0001.tar.CR2"));
    EXPECT_EQ(name.storedSuffixPosition(), -2);
    // Several threads ask one shared name at once; all see the same position.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            if (name.suffixPosition() != 12)
                ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    FileNameString copy = name;
    EXPECT_EQ(copy.storedSuffixPosition(), 12);
    copy = FileNameString(QStringLiteral("x"), -1);
    EXPECT_EQ(copy.suffixPosition(), -1);
    EXPECT_EQ(FileNameString(QStringLiteral("noDot")).suffixPosition(), -1);
}
