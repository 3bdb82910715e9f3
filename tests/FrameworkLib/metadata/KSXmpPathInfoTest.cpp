#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "FrameworkLib/metadata/KSXmpPathInfo.h"

namespace {

using Visit = std::pair<int, QString>;

std::vector<Visit> walk(const FilePathString& media, int stopAt = 99)
{
    std::vector<Visit> visits;
    KSXmpPathInfo::forEachXmpPath(media, [&](const FilePathString& candidate, KSXmpVersion version) {
        visits.emplace_back(int(version), candidate.filePath());
        return int(version) != stopAt;
    });
    return visits;
}

TEST(KSXmpPathInfoTest, CandidatesInOrder)
{
    const std::vector<Visit> raw = {
        {5, "/photos/Strovan Software/Strovan 5/IMG_0001.ORF.strovan5"},
        {4, "/photos/Kessrow/Strovan 4/IMG_0001.ORF.strovan4"},
        {3, "/photos/Kessrow/Strovan 3/IMG_0001.ORF.strovan3"},
        {2, "/photos/Kessrow/Strovan 2/IMG_0001.ORF.strovan2"},
        {1, "/photos/Kessrow/Strovan 1/IMG_0001.ORF.strovan"},
        {0, "/photos/Strovan Software/strovanMigration/IMG_0001.ORF.strovanMigration.xmp"},
        {-1, "/photos/IMG_0001.ORF.xmp"},
        {-2, "/photos/IMG_0001.xmp"},
    };
    EXPECT_EQ(walk(FilePathString(QStringLiteral("/photos/IMG_0001.ORF"))), raw);

    struct Case
    {
        const char* media;
        int stopAt;
        size_t calls;
        Visit last;
    };
    const Case cases[] = {
        {"/photos/IMG_0001.jpg", 99, 7, {-1, "/photos/IMG_0001.jpg.xmp"}},
        {"/photos/IMG_0001.dng", 99, 7, {-1, "/photos/IMG_0001.dng.xmp"}},
        {"/photos/README", 99, 8, {-2, "/photos/README.xmp"}},
        {"/photos/a.b.ORF", 99, 8, {-2, "/photos/a.b.xmp"}},
        {"/photos/IMG_0001.ORF", 5, 1, {5, "/photos/Strovan Software/Strovan 5/IMG_0001.ORF.strovan5"}},
        {"/photos/IMG_0001.ORF",
         0,
         6,
         {0, "/photos/Strovan Software/strovanMigration/IMG_0001.ORF.strovanMigration.xmp"}},
    };
    for (const Case& c : cases) {
        const std::vector<Visit> visits = walk(FilePathString(QString::fromUtf8(c.media)), c.stopAt);
        ASSERT_EQ(visits.size(), c.calls) << c.media;
        EXPECT_EQ(visits.back(), c.last) << c.media;
    }
    EXPECT_EQ(walk(FilePathString(QStringLiteral("/photos/README")))[6].second, QStringLiteral("/photos/README.xmp"));

    // An empty name gives each edition's folder and suffix: what the folder scanner learns.
    const std::vector<Visit> empty = walk(FilePathString(QStringLiteral("/photos/"), QString()));
    const QStringList names
        = {".strovan5", ".strovan4", ".strovan3", ".strovan2", ".strovan", ".strovanMigration.xmp", ".xmp", ".xmp"};
    ASSERT_EQ(empty.size(), 8u);
    for (size_t i = 0; i < empty.size(); ++i)
        EXPECT_TRUE(empty[i].second.endsWith(QLatin1Char('/') + names[int(i)])) << empty[i].second.toStdString();
}

class KSXmpPathInfoFilesTest : public ::testing::Test
{
protected:
    void touch(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
};

TEST_F(KSXmpPathInfoFilesTest, ReadPathPrecedence)
{
    touch(QStringLiteral("a.ORF"));
    touch(QStringLiteral("a.ORF.xmp"));
    touch(QStringLiteral("Strovan Software/Strovan 5/a.ORF.strovan5"));
    touch(QStringLiteral("b.ORF"));
    touch(QStringLiteral("b.xmp"));
    touch(QStringLiteral("Kessrow/Strovan 3/b.ORF.strovan3"));
    touch(QStringLiteral("c.jpg"));
    touch(QStringLiteral("c.xmp"));
    struct Case
    {
        const char* media;
        KSXmpVersion version;
        const char* readPath; // relative; empty: the media file
    };
    const Case cases[] = {
        {"a.ORF", XmpEdition5, "Strovan Software/Strovan 5/a.ORF.strovan5"},
        {"b.ORF", XmpEdition3, "Kessrow/Strovan 3/b.ORF.strovan3"},
        {"c.jpg", XmpNone, ""}, // a JPEG has no base-name sidecar
        {"d.ORF", XmpNone, ""},
    };
    for (const Case& c : cases) {
        const KSXmpPathInfo info(FilePathString(path(QString::fromUtf8(c.media))));
        EXPECT_EQ(info.xmpVersion(), c.version) << c.media;
        EXPECT_EQ(info.IsFromAnyXmp(), c.version != XmpNone) << c.media;
        const QString expected = path(QString::fromUtf8(*c.readPath ? c.readPath : c.media));
        EXPECT_EQ(info.metadataReadPath(), expected) << c.media;
    }
    const KSXmpPathInfo backslashes(FilePathString(QStringLiteral("C:\\photos\\x.ORF")));
    EXPECT_EQ(backslashes.xmpVersion(), XmpNone);
    EXPECT_EQ(backslashes.metadataReadPath(), QStringLiteral("C:\\photos\\x.ORF"));
}

TEST_F(KSXmpPathInfoFilesTest, MediaPathForSidecar)
{
    touch(QStringLiteral("a.CR2"));
    touch(QStringLiteral("a1.CR2"));
    touch(QStringLiteral("b.dng"));
    touch(QStringLiteral("c.jpg"));
    touch(QStringLiteral("e.b.CR2"));
    struct Case
    {
        const char* sidecar;
        const char* media;
    };
    const Case cases[] = {
        {"Strovan Software/Strovan 5/x.ORF.strovan5", "x.ORF"},
        {"Kessrow/Strovan 2/x.ORF.strovan2", "x.ORF"},
        {"x.ORF.xmp", "x.ORF"},
        {"a.xmp", "a.CR2"},
        {"b.xmp", "b.xmp"}, // DNG files have no base-name sidecar
        {"c.xmp", "c.xmp"},
        {"a[1].xmp", "a[1].xmp"}, // the name is compared, not matched: a1.CR2 is not its image
        {"e.xmp", "e.xmp"}, // e.b.CR2 reads e.b.xmp
        {"a.CR2", "a.CR2"},
        {"Strovan Software/strovanMigration/a.CR2.strovanMigration.xmp",
         "Strovan Software/strovanMigration/a.CR2.strovanMigration.xmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KSXmpPathInfo::mediaPathForSidecar(path(QString::fromUtf8(c.sidecar))),
                  path(QString::fromUtf8(c.media)))
            << c.sidecar;
    touch(QStringLiteral("a[1].CR2"));
    EXPECT_EQ(KSXmpPathInfo::mediaPathForSidecar(path(QStringLiteral("a[1].xmp"))), path(QStringLiteral("a[1].CR2")));
}

TEST_F(KSXmpPathInfoFilesTest, CurrentSidecarFolder)
{
    EXPECT_TRUE(KSXmpPathInfo::isInCurrentSidecarFolder(
        FilePathString(QStringLiteral("/p/strovan software/STROVAN 5/a.ORF.strovan5"))));
    EXPECT_TRUE(
        KSXmpPathInfo::isInCurrentSidecarFolder(FilePathString(QStringLiteral("/p/Strovan Software/Strovan 5"))));
    EXPECT_FALSE(
        KSXmpPathInfo::isInCurrentSidecarFolder(FilePathString(QStringLiteral("/p/Kessrow/Strovan 4/a.ORF.strovan4"))));

    QDir().mkpath(path(QStringLiteral("Strovan Software/Strovan 5")));
    QDir().mkpath(path(QStringLiteral("Kessrow/Strovan 5")));
    touch(QStringLiteral("plain/Strovan Software"));
    EXPECT_TRUE(KSXmpPathInfo::isCurrentSidecarFolder(QFileInfo(path(QStringLiteral("Strovan Software/Strovan 5")))));
    EXPECT_FALSE(KSXmpPathInfo::isCurrentSidecarFolder(QFileInfo(path(QStringLiteral("Kessrow/Strovan 5")))));
    EXPECT_FALSE(KSXmpPathInfo::isCurrentSidecarFolder(QFileInfo(path(QStringLiteral("plain/Strovan Software")))));
    EXPECT_EQ(KSXmpPathInfo::editionFolder(5), QStringLiteral("Strovan Software/Strovan 5/"));
    EXPECT_EQ(KSXmpPathInfo::editionFolder(4), QStringLiteral("Kessrow/Strovan 4/"));
}

} // namespace
