#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/RawImageSizeCorrector.h"

namespace {

struct Record
{
    uint16_t tag;
    QByteArray data;
};

QByteArray be16(uint32_t v)
{
    return QByteArray(1, char(v >> 8)) + char(v & 0xFF);
}
QByteArray be32(uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}
QByteArray le32(int32_t value)
{
    const uint32_t v = uint32_t(value);
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// A RAF header with its record directory right after it; claimedLength replaces the
// directory's true length when not 0.
QByteArray rafFile(const std::vector<Record>& records, uint32_t claimedLength = 0)
{
    QByteArray directory = be32(uint32_t(records.size()));
    for (const Record& r : records)
        directory += be16(r.tag) + be16(uint32_t(r.data.size())) + r.data;
    QByteArray header("FUJIFILMCCD-RAW ");
    header.append(QByteArray(100 - header.size(), '\0'));
    header.replace(92, 4, be32(100));
    header.replace(96, 4, be32(claimedLength ? claimedLength : uint32_t(directory.size())));
    return header + directory;
}

Record heightWidth(uint16_t tag, int height, int width)
{
    return {tag, be16(uint32_t(height)) + be16(uint32_t(width))};
}

class RawImageSizeCorrectorTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RawImageSizeCorrector corrector;
    Exiv2::ExifData exif;

    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath("image.raf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    PixelSize fuji(const QByteArray& bytes, const char* model = "X-T3", PixelSize given = {10, 10})
    {
        return corrector.correctedSize(given, exif, write(bytes), QStringLiteral("Fujifilm"),
                                       QString::fromLatin1(model), 1, nullptr);
    }
};

} // namespace

TEST_F(RawImageSizeCorrectorTest, FujifilmHeaderRecords)
{
    const Record c000Large{0xC000, le32(10001) + le32(6000) + le32(4000)};
    const Record c000Small{0xC000, le32(6000) + le32(4000) + le32(0)};
    EXPECT_EQ(fuji(rafFile({heightWidth(0x0121, 2848, 4284)})), PixelSize(4287, 2848));
    EXPECT_EQ(fuji(rafFile({c000Large})), PixelSize(6000, 4000));
    EXPECT_EQ(fuji(rafFile({c000Small})), PixelSize(6000, 4000));
    // Nothing after 0xC000 counts.
    EXPECT_EQ(fuji(rafFile({c000Large, {0x0112, be16(100) + be16(50)}})), PixelSize(6000, 4000));
    // A valid alternative size comes before the main size.
    EXPECT_EQ(fuji(rafFile({heightWidth(0x0121, 2848, 4284), {0x0112, be16(4000) + be16(3000)}})),
              PixelSize(4000, 3000));
    // Full-size models take record 0x0100, compared with case.
    const QByteArray s5600 = rafFile({heightWidth(0x0100, 2800, 4000), {0x0112, be16(3000) + be16(2000)}});
    EXPECT_EQ(fuji(s5600, "FinePix S5600"), PixelSize(4000, 2800));
    EXPECT_EQ(fuji(s5600, "finepix s5600"), PixelSize(3000, 2000));
    // Half-width models with record 0x0130.
    EXPECT_EQ(fuji(rafFile({heightWidth(0x0121, 1000, 2001), {0x0130, QByteArray()}}), "FinePix E900 Zoom"),
              PixelSize(1000, 1000));
    EXPECT_EQ(fuji(rafFile({heightWidth(0x0121, 1000, 2001)}), "FinePix E900 Zoom"), PixelSize(2001, 1000));
    // No magic: the given size goes on.
    EXPECT_EQ(fuji(QByteArray("not a raf file at all").leftJustified(200, ' ')), PixelSize(10, 10));
    // A record cut short by the directory's end reads zeros: no size from it.
    EXPECT_EQ(fuji(rafFile({{0x0121, be16(2848)}})), PixelSize(10, 10));
}

TEST_F(RawImageSizeCorrectorTest, DirectoryLengthFromTheFileIsCapped)
{
    // A header that claims a 4 GiB directory: the read stays at 1 MiB and the records found count.
    const QByteArray bytes = rafFile({heightWidth(0x0121, 3000, 4000)}, 0xFFFFFFFFu);
    EXPECT_EQ(fuji(bytes), PixelSize(4000, 3000));
    EXPECT_EQ(RawImageSizeCorrector::fujifilmHeaderSize(bytes.left(100), bytes.mid(100), QString()),
              PixelSize(4000, 3000));
    // A directory offset past the end of the file.
    QByteArray far = bytes;
    far.replace(92, 4, be32(0x7FFFFFF0));
    EXPECT_EQ(fuji(far), PixelSize(10, 10));
}

TEST_F(RawImageSizeCorrectorTest, MakerAndModelRules)
{
    const auto correct = [&](const char* maker, const char* model, PixelSize size, int orientation) {
        return corrector.correctedSize(size, exif, QString(), QString::fromLatin1(maker), QString::fromLatin1(model),
                                       orientation, nullptr);
    };
    exif["Exif.Photo.PixelXDimension"] = uint32_t(9000);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(10);
    EXPECT_EQ(correct("Phase One", "IQ250", {8000, 6000}, 1), PixelSize(9000, 6000));
    EXPECT_EQ(correct("phase one", "IQ250", {8000, 6000}, 1), PixelSize(8000, 6000));

    exif["Exif.SubImage1.ImageWidth"] = uint32_t(5000);
    exif["Exif.SubImage1.ImageLength"] = uint32_t(4000);
    EXPECT_EQ(correct("Mamiya", "ZD", {4000, 3000}, 1), PixelSize(5000, 4000));

    EXPECT_EQ(correct("Leaf", "Valeo 17", {4000, 5000}, 1), PixelSize(5000, 4000));
    EXPECT_EQ(correct("Leaf", "Valeo 17", {4000, 5000}, 6), PixelSize(5000, 4000));
    EXPECT_EQ(correct("Leaf", "Valeo 17", {5000, 4000}, 6), PixelSize(5000, 4000));
    EXPECT_EQ(correct("LEAF", "Aptus 75S", {5000, 4000}, 6), PixelSize(4000, 5000));
    EXPECT_EQ(correct("Leaf", "Aptus 75S", {5000, 4000}, 1), PixelSize(5000, 4000));
    EXPECT_EQ(correct("Canon", "EOS R5", {5000, 4000}, 6), PixelSize(5000, 4000));
    EXPECT_EQ(correct("Canon", "EOS R5", {0, 0}, 1), PixelSize(0, 0));
}

namespace {

// Snaps every size to 100 x 80 and crops 2 pixels off each dimension.
struct FakeProfileSizes : CameraProfileSizes
{
    PixelSize nearestProfileImageSize(const PixelSize&, const CameraProfile*) override { return {100, 80}; }
    PixelSize nearestProfileImageSizeForCamera(const PixelSize&, const QString&, const QString&) override
    {
        return {100, 80};
    }
    PixelSize defaultCropSize(const CameraProfile*, const PixelSize& s) override { return {s.first - 2, s.second - 2}; }
    PixelSize defaultCropSizeForCamera(const QString&, const QString&, const PixelSize& s) override
    {
        return {s.first - 2, s.second - 2};
    }
};

} // namespace

TEST_F(RawImageSizeCorrectorTest, ProfileSnapAndCropThenExchange)
{
    Service<CameraProfileSizes>::ScopedOverride sizes(std::make_shared<FakeProfileSizes>());
    // Listed for snapping: snapped, cropped, exchanged for orientation 6.
    EXPECT_EQ(corrector.correctedSize({5000, 4000}, exif, QString(), QStringLiteral("Leaf"),
                                      QStringLiteral("Aptus 75S"), 6, nullptr),
              PixelSize(78, 98));
    // Not listed: only the crop.
    EXPECT_EQ(corrector.correctedSize({5000, 4000}, exif, QString(), QStringLiteral("Canon"), QStringLiteral("EOS R5"),
                                      1, nullptr),
              PixelSize(4998, 3998));
    // A crop below one pixel gives back the size before it.
    EXPECT_EQ(
        corrector.correctedSize({2, 2}, exif, QString(), QStringLiteral("Canon"), QStringLiteral("EOS R5"), 1, nullptr),
        PixelSize(2, 2));
}
