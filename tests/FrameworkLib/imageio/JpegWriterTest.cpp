#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/JpegWriter.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "JpegTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

ImageBufferPtr rgbImage(int width = 16, int height = 8, int space = kColorSpaceSRGB)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, space),
                                                 IntRect(0, 0, width, height), 1, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image->PixelAddress(x, y)[c] = testSample(x, y, c);
    return image;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The payloads of every marker segment of one kind before the scan, in file order.
std::vector<QByteArray> segments(const QByteArray& jpeg, int marker)
{
    std::vector<QByteArray> found;
    int i = 2;
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        const int kind = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (kind == marker)
            found.push_back(jpeg.mid(i + 4, length - 2));
        if (kind == 0xDA)
            break;
        i += 2 + length;
    }
    return found;
}

QByteArray quantTables(const QByteArray& jpeg)
{
    QByteArray all;
    for (const QByteArray& s : segments(jpeg, 0xDB))
        all += s;
    return all;
}

struct Header
{
    int components = 0;
    int densityUnit = 0;
    int xDensity = 0;
};

Header headerOf(const QByteArray& jpeg)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    const Header header{info.num_components, info.density_unit, info.X_density};
    jpeg_destroy_decompress(&info);
    return header;
}

class JpegWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { static XMPLibInitContainer init; }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(JpegWriterTest, ProfileIsSplitIntoNumberedChunks)
{
    auto image = rgbImage(8, 8, kColorSpaceICCProfile);
    std::vector<unsigned char> profile(150000);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<unsigned char>(i * 7);
    image->organization.iccProfile = std::make_shared<const std::vector<unsigned char>>(profile);
    QByteArray jpeg;
    ASSERT_EQ(encodeJpegToMemory(jpeg, image, 90).code, GenericResultCode::Success);
    const std::vector<QByteArray> chunks = segments(jpeg, 0xE2);
    ASSERT_EQ(chunks.size(), 3u);
    const int sizes[] = {65519, 65519, 18962};
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(chunks[size_t(i)].startsWith(QByteArray("ICC_PROFILE", 12)));
        EXPECT_EQ(int(uchar(chunks[size_t(i)][12])), i + 1);
        EXPECT_EQ(int(uchar(chunks[size_t(i)][13])), 3);
        EXPECT_EQ(chunks[size_t(i)].size() - 14, sizes[i]);
        joined += chunks[size_t(i)].mid(14);
    }
    EXPECT_EQ(joined, QByteArray(reinterpret_cast<const char*>(profile.data()), int(profile.size())));

    // A profile whose chunks a one-byte count cannot number is left out.
    profile.assign(255 * 65519 + 1, 0x55);
    image->organization.iccProfile = std::make_shared<const std::vector<unsigned char>>(profile);
    ASSERT_EQ(encodeJpegToMemory(jpeg, image, 90).code, GenericResultCode::Success);
    EXPECT_TRUE(segments(jpeg, 0xE2).empty());

    // An unset colour space embeds nothing in memory; the file writer falls back to sRGB.
    ASSERT_EQ(encodeJpegToMemory(jpeg, rgbImage(8, 8, kColorSpaceNone), 90).code, GenericResultCode::Success);
    EXPECT_TRUE(segments(jpeg, 0xE2).empty());
    ExportOptions options;
    ASSERT_EQ(
        writeJpegFile(rgbImage(8, 8, kColorSpaceNone), file("out.jpg"), QString(), nullptr, options, nullptr).code,
        GenericResultCode::Success);
    EXPECT_EQ(segments(readAll(file("out.jpg")), 0xE2).size(), 1u);
}

TEST_F(JpegWriterTest, OnlyPackedEightBitRgbIsWrittenAndARefusalLeavesTheDestination)
{
    ASSERT_TRUE(writeFile(file("out.jpg"), "old contents"));
    struct Case
    {
        const char* name;
        PixelOrganization organization;
        int sampleBytes;
    };
    const Case cases[] = {
        {"gray", PixelOrganization(ColorModelGray, 1, false, kColorSpaceSRGB), 1},
        {"rgba", PixelOrganization(ColorModelRGB, 3, true, kColorSpaceSRGB), 1},
        {"16-bit rgb", PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), 2},
        {"planar", PixelOrganization(ColorModelPlanar, 3, false, kColorSpaceSRGB), 1},
    };
    ExportOptions options;
    for (const Case& c : cases) {
        auto image = std::make_shared<KSImageBuffer>(c.organization, IntRect(0, 0, 8, 8), c.sampleBytes, false);
        const WriteImageResult written = writeJpegFile(image, file("out.jpg"), QString(), nullptr, options, nullptr);
        EXPECT_EQ(written.code, GenericResultCode::Failure) << c.name;
        EXPECT_EQ(written.failReason, 0) << c.name;
        EXPECT_EQ(written.failInfo, 0) << c.name;
        QByteArray memory("kept");
        EXPECT_EQ(encodeJpegToMemory(memory, image, 90).code, GenericResultCode::Failure) << c.name;
        EXPECT_EQ(memory, QByteArray("kept")) << c.name;
    }
    EXPECT_EQ(readAll(file("out.jpg")), QByteArray("old contents"));
}

TEST_F(JpegWriterTest, KeptSourceLayoutOnlyForJpegSourcesWithFileTypeZero)
{
    TestJpeg colour;
    colour.quality = 35;
    TestJpeg grey = colour;
    grey.components = 1;
    ASSERT_TRUE(writeFile(file("colour.jpg"), encodeTestJpeg(colour)));
    ASSERT_TRUE(writeFile(file("grey.jpg"), encodeTestJpeg(grey)));
    ASSERT_TRUE(writeFile(file("broken.jpg"), "not a jpeg at all"));
    TestJpeg cmyk = colour;
    cmyk.components = 4;
    ASSERT_TRUE(writeFile(file("cmyk.jpg"), encodeTestJpeg(cmyk)));
    const QByteArray colourTables = quantTables(encodeTestJpeg(colour));
    TestJpeg atLevel = colour;
    atLevel.quality = 95;
    const QByteArray levelTables = quantTables(encodeTestJpeg(atLevel));
    ASSERT_NE(colourTables, levelTables);

    struct Case
    {
        const char* source;
        int fileType;
        QByteArray tables;
        int components;
    };
    const Case cases[] = {
        {"colour.jpg", 0, colourTables, 3},
        {"colour.jpg", 3, levelTables, 3},
        {"grey.jpg", 0, quantTables(encodeTestJpeg(grey)), 1},
        {"broken.jpg", 0, levelTables, 3},
        {"cmyk.jpg", 0, levelTables, 3}, // a CMYK layout cannot take RGB input
    };
    for (const Case& c : cases) {
        ExportOptions options;
        options.fileType = c.fileType;
        options.jpegCompressionLevel = 95;
        const WriteImageResult written
            = writeJpegFile(rgbImage(), file("out.jpg"), file(c.source), nullptr, options, nullptr);
        ASSERT_EQ(written.code, GenericResultCode::Success) << c.source << c.fileType;
        const QByteArray out = readAll(file("out.jpg"));
        EXPECT_EQ(quantTables(out), c.tables) << c.source << c.fileType;
        EXPECT_EQ(headerOf(out).components, c.components) << c.source << c.fileType;
    }

    // Writing to a path never takes a source's tables.
    JpegImageIO2 writer(file("colour.jpg"));
    ExportOptions options;
    options.jpegCompressionLevel = 95;
    writer.setExportOptions(options);
    ASSERT_EQ(writer.writeImage(rgbImage(), file("plain.jpg"), nullptr).code, GenericResultCode::Success);
    EXPECT_EQ(quantTables(readAll(file("plain.jpg"))), levelTables);
}

TEST_F(JpegWriterTest, ResultTagsFollowTheOptions)
{
    ASSERT_TRUE(writeFile(file("source.jpg"), encodeTestJpeg(TestJpeg())));
    setExifNumbers(file("source.jpg"), {{"Exif.Image.Orientation", 6}});
    struct Case
    {
        int includeMetadata;
        int resolution;
        int unit;
        bool software;
        int jfifUnit;
        const char* xmpUnit;
    };
    const Case cases[] = {{0, 300, 0, true, 1, "2"}, {2, 240, 1, false, 2, "3"}};
    for (const Case& c : cases) {
        ExportOptions options;
        options.includeMetadata = c.includeMetadata;
        options.resolution = c.resolution;
        options.resolutionUnit = c.unit;
        JpegImageIO2 writer(file("source.jpg"));
        writer.setExportOptions(options);
        ASSERT_EQ(writer.writeImage(rgbImage(20, 10), file("source.jpg"), {}, file("out.jpg"), nullptr).code,
                  GenericResultCode::Success);
        const QByteArray out = readAll(file("out.jpg"));
        const Header header = headerOf(out);
        EXPECT_EQ(header.densityUnit, c.jfifUnit);
        EXPECT_EQ(header.xDensity, c.resolution);

        auto written = Exiv2::ImageFactory::open(QFile::encodeName(file("out.jpg")).toStdString());
        written->readMetadata();
        Exiv2::ExifData& exif = written->exifData();
        Exiv2::XmpData& xmp = written->xmpData();
        EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
        EXPECT_EQ(exif["Exif.Image.ImageWidth"].toLong(), 20);
        EXPECT_EQ(exif["Exif.Image.ImageLength"].toLong(), 10);
        EXPECT_EQ(exif["Exif.Image.XResolution"].toString(), std::to_string(c.resolution) + "/1");
        EXPECT_EQ(xmp["Xmp.tiff.ResolutionUnit"].toString(), c.xmpUnit);
        const bool software = exif.findKey(Exiv2::ExifKey("Exif.Image.Software")) != exif.end();
        EXPECT_EQ(software, c.software) << c.includeMetadata;
        EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.xmp.CreatorTool")) != xmp.end(), c.software);
    }
}

TEST_F(JpegWriterTest, OversizedXmpLosesRawSettingsThenRenderParametersThenEverything)
{
    const std::string filler(1000, 'x');
    struct Case
    {
        int crsEntries;
        int renderParamsBytes;
        bool crsKept;
        bool renderParamsKept;
        bool anyXmp;
    };
    const Case cases[] = {
        {10, 0, true, true, true}, // small enough: unchanged
        {70, 1000, false, true, true},
        {70, 65000, false, false, true},
    };
    for (const Case& c : cases) {
        const QByteArray small = encodeTestJpeg(TestJpeg());
        ExivImagePtr metadata
            = MetaDataIO::OpenExivFromMemory(reinterpret_cast<const unsigned char*>(small.constData()), small.size());
        ASSERT_NE(metadata, nullptr);
        Exiv2::XmpData& xmp = metadata->xmpData();
        xmp["Xmp.crs.AlreadyApplied"] = "True";
        for (int i = 0; i < c.crsEntries; ++i)
            xmp["Xmp.crs.Setting" + std::to_string(i)] = filler;
        if (c.renderParamsBytes)
            xmp["Xmp.kessrowstrovan.renderparams"] = std::string(size_t(c.renderParamsBytes), 'p');
        xmp["Xmp.dc.format"] = "image/jpeg";
        limitXmpForJpeg(*metadata);
        EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.crs.Setting0")) != xmp.end(), c.crsKept);
        EXPECT_EQ(xmp["Xmp.crs.AlreadyApplied"].toString(), "True");
        EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.kessrowstrovan.renderparams")) != xmp.end(),
                  c.renderParamsKept && c.renderParamsBytes > 0);
        EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.dc.format")) != xmp.end(), c.anyXmp);
    }
    // Even without render parameters, XMP that stays too large goes altogether.
    const QByteArray small = encodeTestJpeg(TestJpeg());
    ExivImagePtr metadata
        = MetaDataIO::OpenExivFromMemory(reinterpret_cast<const unsigned char*>(small.constData()), small.size());
    ASSERT_NE(metadata, nullptr);
    for (int i = 0; i < 70; ++i)
        metadata->xmpData()["Xmp.dc.Other" + std::to_string(i)] = filler;
    limitXmpForJpeg(*metadata);
    EXPECT_TRUE(metadata->xmpData().empty());
}

TEST_F(JpegWriterTest, FailedOrAbortedWritesLeaveTheDestination)
{
    ExportOptions options;
    const WriteImageResult noFolder
        = writeJpegFile(rgbImage(), file("missing/out.jpg"), QString(), nullptr, options, nullptr);
    EXPECT_EQ(noFolder.code, GenericResultCode::Failure);
    EXPECT_EQ(noFolder.failInfo, WriteImageFailInfo::NoDetail);

    ASSERT_TRUE(writeFile(file("out.jpg"), "old contents"));
    auto progress = std::make_shared<ProgressAbortDelegate>();
    progress->setAborted(true);
    EXPECT_EQ(writeJpegFile(rgbImage(), file("out.jpg"), QString(), nullptr, options, progress).code,
              GenericResultCode::Aborted);
    EXPECT_EQ(readAll(file("out.jpg")), QByteArray("old contents"));

    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const WriteImageResult denied
        = writeJpegFile(rgbImage(), file("locked/out.jpg"), QString(), nullptr, options, nullptr);
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(denied.code, GenericResultCode::Failure);
    EXPECT_EQ(denied.failReason, WriteImageFailReason::FileError);
    EXPECT_EQ(denied.failInfo, WriteImageFailInfo::WriteFailed);
}
