#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <unistd.h>
#include <vector>

#include "FrameworkLib/imageio/QImageIO2.h"
#include "kslib/KSImageBuffer.h"

namespace {

// A minimal PNG encoder, so that the tests choose colour type, bit depth and palette
// exactly (Qt's own writer picks them itself).
class PngBuilder
{
public:
    static QByteArray build(int width, int height, int bitDepth, int colourType, const QByteArray& rows,
                            const QByteArray& palette = {}, const QByteArray& transparency = {})
    {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        QByteArray header;
        appendU32(header, uint32_t(width));
        appendU32(header, uint32_t(height));
        header.append(char(bitDepth)).append(char(colourType)).append(3, '\0');
        chunk(png, "IHDR", header);
        if (!palette.isEmpty())
            chunk(png, "PLTE", palette);
        if (!transparency.isEmpty())
            chunk(png, "tRNS", transparency);
        chunk(png, "IDAT", qCompress(rows).mid(4)); // qCompress prefixes the length
        chunk(png, "IEND", QByteArray());
        return png;
    }

private:
    static void appendU32(QByteArray& out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    }
    static uint32_t crc(const QByteArray& bytes)
    {
        uint32_t c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= uint8_t(ch);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    }
    static void chunk(QByteArray& png, const char* type, const QByteArray& data)
    {
        appendU32(png, uint32_t(data.size()));
        const QByteArray typed = QByteArray(type) + data;
        png.append(typed);
        appendU32(png, crc(typed));
    }
};

// Rows of width pixels of bytesPerPixel bytes, each row led by filter 0, all set to value.
QByteArray rowsOf(int width, int height, int bytesPerRow, char value)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y)
        rows.append('\0').append(QByteArray(bytesPerRow, value));
    (void)width;
    return rows;
}

class QImageIO2Test : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(QImageIO2Test, PngLayouts)
{
    const QByteArray colourPalette("\xff\x00\x00\x00\x00\xff", 6); // red, blue
    // Qt takes a palette for grey only when entry i is (i, i, i).
    const QByteArray greyPalette("\x00\x00\x00\x01\x01\x01", 6);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int code;
        int failReason;
        int failInfo;
        int channels; // of the buffer read; 0 for none
        ColorModel model;
    };
    const Case cases[] = {
        {"palette.png", PngBuilder::build(2, 2, 8, 3, rowsOf(2, 2, 2, 1), colourPalette), 1, 0, 0, 3, ColorModelRGB},
        {"palette-transparent.png",
         PngBuilder::build(2, 2, 8, 3, rowsOf(2, 2, 2, 1), colourPalette, QByteArray("\x00", 1)), 1, 0, 0, 4,
         ColorModelRGB},
        {"palette-grey.png", PngBuilder::build(2, 2, 8, 3, rowsOf(2, 2, 2, 1), greyPalette), 2, 32, 0, 0,
         ColorModelRGB},
        {"grey.png", PngBuilder::build(3, 2, 8, 0, rowsOf(3, 2, 3, 7)), 1, 0, 0, 1, ColorModelGray},
        {"rgb.png", PngBuilder::build(2, 2, 8, 2, rowsOf(2, 2, 6, 9)), 1, 0, 0, 3, ColorModelRGB},
        {"rgba.png", PngBuilder::build(2, 2, 8, 6, rowsOf(2, 2, 8, 9)), 1, 0, 0, 4, ColorModelRGB},
        {"bilevel.png", PngBuilder::build(8, 2, 1, 0, rowsOf(8, 2, 1, char(0xF0))), 2, 32, 48, 0, ColorModelRGB},
        {"text.png", QByteArray("this is not an image"), 2, 34, 53, 0, ColorModelRGB},
    };
    for (const Case& c : cases) {
        const QString path = write(QString::fromUtf8(c.name), c.bytes);
        QImageIO2 reader(path);
        ImageBufferPtr out;
        const ReadImageResult result = reader.read(out, ReadImageOptions());
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.failReason, c.failReason) << c.name;
        EXPECT_EQ(result.failInfo, c.failInfo) << c.name;
        if (c.channels == 0) {
            EXPECT_EQ(out, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::Decoded);
        EXPECT_EQ(out->organization.channelCount, c.channels) << c.name;
        EXPECT_EQ(out->organization.colorModel, c.model) << c.name;
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceSRGB);
        EXPECT_EQ(out->sampleBytes, 1);
    }

    // Palette entries and their transparency arrive as samples.
    ImageBufferPtr out;
    QImageIO2(dir.filePath(QStringLiteral("palette-transparent.png"))).read(out, ReadImageOptions());
    ASSERT_NE(out, nullptr);
    const uchar* p = out->PixelAddress(0, 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0xFF); // index 1 has no transparency entry: opaque

    QSize size(-1, -1);
    const ReadImageResult sizeResult = QImageIO2(dir.filePath(QStringLiteral("text.png"))).readImageSize(size, true);
    EXPECT_EQ(sizeResult.code, 2);
    EXPECT_EQ(sizeResult.failReason, 34);
    EXPECT_EQ(sizeResult.failInfo, 53);
    EXPECT_EQ(QImageIO2(dir.filePath(QStringLiteral("grey.png"))).readImageSize(size, true).code, 0);
    EXPECT_EQ(size, QSize(3, 2));
}

TEST_F(QImageIO2Test, RequestedOrientationIsRecordedAndApplied)
{
    // 3 x 2 RGB, the top-left pixel red and every other black.
    QByteArray rows = rowsOf(3, 2, 9, 0);
    rows[1] = char(0xFF);
    const QString path = write(QStringLiteral("oriented.png"), PngBuilder::build(3, 2, 8, 2, rows));
    ReadImageOptions options;
    options.orientation = 6;
    ImageBufferPtr out;
    ASSERT_TRUE(QImageIO2(path).read(out, options).Succeeded());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bounds.right - out->bounds.left, 2);
    EXPECT_EQ(out->bounds.bottom - out->bounds.top, 3);
    EXPECT_EQ(out->organization.orientation, 1);
    // Orientation 6 turns the stored image a quarter clockwise: its top-left goes top-right.
    EXPECT_EQ(out->PixelAddress(out->bounds.right - 1, out->bounds.top)[0], 0xFF);
}

TEST_F(QImageIO2Test, MissingResourceFailsToLoad)
{
    const auto reader = ImageIO2::createReaderForPath(QStringLiteral(":/no/such/image.jpg"));
    ASSERT_NE(reader, nullptr);
    ImageBufferPtr out;
    const ReadImageResult result = reader->read(out, ReadImageOptions());
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.failReason, 34);
    EXPECT_EQ(result.failInfo, 53);
    EXPECT_EQ(out, nullptr);
}

ImageBufferPtr greyBuffer16(uint16_t value, int maximum)
{
    auto buffer
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 3, 1), 2, false);
    buffer->maxValue = maximum;
    for (int x = 0; x < 3; ++x)
        reinterpret_cast<uint16_t*>(buffer->PixelAddress(x, 0))[0] = x == 0 ? value : 0;
    return buffer;
}

TEST(ImageBufferToQImageTest, SixteenBitGreyScalesByTheBuffersMaximum)
{
    struct Case
    {
        uint16_t value;
        int maximum;
        int expected;
    };
    const Case cases[]
        = {{32768, 32768, 255}, {16384, 32768, 128}, {65535, 65535, 255}, {0, 65535, 0}, {65535, 32768, 255}};
    for (const Case& c : cases) {
        const auto image = imageBufferToQImage(greyBuffer16(c.value, c.maximum));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format(), QImage::Format_Grayscale8);
        EXPECT_EQ(image->constScanLine(0)[0], c.expected) << c.value << "/" << c.maximum;
    }
}

TEST(ImageBufferToQImageTest, WrappedImageKeepsItsBufferAlive)
{
    auto buffer
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 2), 1, false);
    std::fill(buffer->data, buffer->data + buffer->rowBytes * 2, uchar(77));
    std::weak_ptr<KSImageBuffer> watch = buffer;
    auto image = imageBufferToQImage(buffer);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), QImage::Format_RGB888);
    EXPECT_EQ(image->constBits(), buffer->data); // no copy
    buffer.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(image->pixel(1, 1), qRgb(77, 77, 77));
    image.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ImageBufferToQImageTest, LayoutsWithoutQImageForm)
{
    const ImageBufferPtr rgb16
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 2), 2, false);
    const ImageBufferPtr greyAlpha
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, true), IntRect(0, 0, 2, 2), 1, false);
    const ImageBufferPtr cmyk
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelCMYK, 4, false), IntRect(0, 0, 2, 2), 1, false);
    EXPECT_EQ(imageBufferToQImage(nullptr), nullptr);
    EXPECT_EQ(imageBufferToQImage(rgb16), nullptr);
    EXPECT_EQ(imageBufferToQImage(greyAlpha), nullptr);
    EXPECT_EQ(imageBufferToQImage(cmyk), nullptr);
}

TEST_F(QImageIO2Test, PngWriteRoundTripsAndFailsWithoutLeavingAFile)
{
    auto buffer
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, true), IntRect(0, 0, 2, 2), 1, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uchar* p = buffer->PixelAddress(x, y);
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 40;
        }
    const auto writer = ImageIO2::createReaderForKind(5);
    const QString good = dir.filePath(QStringLiteral("out.png"));
    ASSERT_EQ(writer->writeImage(buffer, good, nullptr).code, 0);
    EXPECT_EQ(QImage(good).pixel(1, 1), qRgba(10, 20, 30, 40));

    // A 16-bit RGB buffer has no QImage form.
    const ImageBufferPtr rgb16
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 2), 2, false);
    EXPECT_EQ(writer->writeImage(rgb16, dir.filePath(QStringLiteral("wide.png")), nullptr).code, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("wide.png"))));

    QStringList unwritable = {dir.filePath(QStringLiteral("missing/out.png")), QStringLiteral("/proc/strovan-out.png")};
    const QString readOnly = dir.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    if (geteuid() != 0) // permissions do not stop the super-user
        unwritable.append(readOnly + QStringLiteral("/out.png"));
    for (const QString& path : unwritable) {
        const WriteImageResult result = writer->writeImage(buffer, path, nullptr);
        EXPECT_EQ(result.code, 2) << path.toStdString();
        EXPECT_EQ(result.failReason, WriteImageFailReason::FileError);
        EXPECT_EQ(result.failInfo, WriteImageFailInfo::WriteFailed);
        EXPECT_FALSE(QFile::exists(path));
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
