#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FrameworkLib/imageio/ImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

TEST(ImageIO2Test, MemberForPathAndKind)
{
    struct PathCase
    {
        const char* path;
        ImageIOMember member;
    };
    const PathCase paths[] = {
        {"::PHOTOSHOP_SINGLE_IMAGE::", ImageIOMember::HostDocument},
        {"::PHOTOSHOP_SINGLE_IMAGE_MASK::", ImageIOMember::HostDocument},
        {"::photoshop_single_image::", ImageIOMember::None}, // markers are case-sensitive
        {":/x.jpg", ImageIOMember::QImage}, // resources whatever their suffix
        {":/icons/none", ImageIOMember::QImage},
        {"/p/a.png", ImageIOMember::QImage},
        {"/p/a.JPG", ImageIOMember::JPEG},
        {"/p/a.tif", ImageIOMember::TIFF},
        {"/p/a.CR2", ImageIOMember::Raw},
        {"/p/a.dng", ImageIOMember::DNG},
        {"/p/a.psd", ImageIOMember::PSD},
        {"/p/a.mov", ImageIOMember::None},
        {"/p/a.xyz", ImageIOMember::None},
        {"/p/noext", ImageIOMember::None},
    };
    for (const PathCase& c : paths)
        EXPECT_EQ(imageIOMemberForPath(QString::fromUtf8(c.path)), c.member) << c.path;

    struct KindCase
    {
        int kind;
        ImageIOMember member;
    };
    const KindCase kinds[] = {
        {0, ImageIOMember::None},         {1, ImageIOMember::Raw},  {2, ImageIOMember::Raw},
        {3, ImageIOMember::JPEG},         {4, ImageIOMember::TIFF}, {5, ImageIOMember::QImage},
        {6, ImageIOMember::HostDocument}, {7, ImageIOMember::Raw}, // a DNG kind cannot be written
        {8, ImageIOMember::None},         {9, ImageIOMember::PSD},  {10, ImageIOMember::None},
        {-1, ImageIOMember::None},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(imageIOMemberForKind(c.kind), c.member) << c.kind;
}

TEST(ImageIO2Test, ReadersAreMadeForTheirPathsAndKinds)
{
    EXPECT_NE(ImageIO2::createReaderForPath(QStringLiteral(":/x.jpg")), nullptr);
    EXPECT_EQ(ImageIO2::createReaderForPath(QStringLiteral(":/x.jpg"))->path, QStringLiteral(":/x.jpg"));
    EXPECT_EQ(ImageIO2::createReaderForPath(QStringLiteral("/p/a.avi")), nullptr);
    const auto host = ImageIO2::createReaderForKind(6);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->path, QStringLiteral("::PHOTOSHOP_SINGLE_IMAGE::"));
    const auto png = ImageIO2::createReaderForKind(5);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(png->path.isEmpty());
    EXPECT_EQ(ImageIO2::createReaderForKind(8), nullptr);
}

TEST(ImageIO2Test, ReadImageWithoutReaderFailsWithEmptyBuffer)
{
    QTemporaryDir dir;
    for (const char* name : {"clip.mp4", "notes.xyz"}) {
        ImageBufferPtr out = std::make_shared<KSImageBuffer>(PixelOrganization(), IntRect(0, 0, 1, 1), 1, false);
        const ReadImageResult result = readImage(dir.filePath(QString::fromUtf8(name)), out);
        EXPECT_EQ(result.code, GenericResultCode::Failure) << name;
        EXPECT_EQ(result.failReason, 0);
        EXPECT_EQ(result.failInfo, 0);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(ImageIO2Test, SucceededForCodesBelowTwo)
{
    for (int code = 0; code <= 3; ++code) {
        ReadImageResult read;
        read.code = code;
        WriteImageResult write;
        write.code = code;
        EXPECT_EQ(read.Succeeded(), code < 2) << code;
        EXPECT_EQ(write.Succeeded(), code < 2) << code;
    }
}

TEST(ImageIO2Test, ValidityFromReadResult)
{
    struct Case
    {
        int code;
        int failInfo;
        int validity;
    };
    const Case cases[] = {
        {0, 0, 1},   {1, 0, 1},   {2, 48, 6}, {2, 51, 5}, {2, 56, 7},
        {2, 60, 11}, {2, 61, 12}, {2, 53, 4}, {2, 0, 4},  {3, 0, 4},
    };
    for (const Case& c : cases) {
        ReadImageResult result;
        result.code = c.code;
        result.failInfo = c.failInfo;
        EXPECT_EQ(validityForReadResult(result), c.validity) << c.code << " " << c.failInfo;
    }
}

} // namespace
