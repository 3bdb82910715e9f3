#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "JpegTestSupport.h"
#include "TiffTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

ImageBufferPtr testImage(int width, int height, int colours, bool alpha, int sampleBytes, int space = kColorSpaceSRGB,
                         int extraChannels = 0)
{
    PixelOrganization org(colours == 1 ? ColorModelGray : ColorModelRGB, colours, alpha, space);
    if (extraChannels) {
        org = PixelOrganization(ColorModelRGB, colours + extraChannels, false, space);
    }
    auto image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, width, height), sampleBytes, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < org.channelCount; ++c) {
                unsigned char* p = image->PixelAddress(x, y) + c * sampleBytes;
                const uint32_t v = tiffTestSample(x, y, c, 8 * sampleBytes);
                if (sampleBytes == 2)
                    *reinterpret_cast<uint16_t*>(p) = uint16_t(v);
                else
                    *p = uint8_t(v);
            }
    return image;
}

std::string exifText(const Exiv2::Image& image, const char* key)
{
    const auto it = image.exifData().findKey(Exiv2::ExifKey(key));
    return it == image.exifData().end() ? std::string("<absent>") : it->toString();
}

std::string xmpText(const Exiv2::Image& image, const char* key)
{
    const auto it = image.xmpData().findKey(Exiv2::XmpKey(key));
    return it == image.xmpData().end() ? std::string("<absent>") : it->toString();
}

QString softwareName()
{
    const auto shell = ShellServices::instance();
    return QStringLiteral("%1 %2").arg(shell->companyFolderName(), shell->productName());
}

class TiffWriterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    void SetUp() override { static XMPLibInitContainer init; }
    QString file(const QString& name) const { return dir.filePath(name); }

    // A JPEG source with Exif and XMP entries of a camera.
    QString cameraJpeg()
    {
        TestJpeg spec;
        const QString path = file("camera.jpg");
        EXPECT_TRUE(writeFile(path, encodeTestJpeg(spec)));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = "Maker";
        image->exifData()["Exif.Image.Software"] = "Camera firmware";
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->exifData()["Exif.Image.Copyright"] = "Photographer";
        image->xmpData()["Xmp.dc.title"] = "A title";
        image->writeMetadata();
        return path;
    }

    static WriteImageResult write(const ImageBufferPtr& image, const QString& destination, const ExportOptions& options,
                                  const QString& source = QString(), const QList<EmbeddedThumbnail>& thumbnails = {})
    {
        TiffImageIO2 writer(QString{});
        writer.setExportOptions(options);
        if (source.isEmpty())
            return writer.writeImage(image, destination, ProgressPtr());
        return writer.writeImage(image, source, thumbnails, destination, ProgressPtr());
    }
};

TEST_F(TiffWriterTest, CompressionTextsAndPixelsRoundTrip)
{
    struct Case
    {
        const char* text;
        int compression;
    };
    const Case cases[] = {{"zip", COMPRESSION_DEFLATE}, {"Zip", COMPRESSION_DEFLATE}, {"ZIP", COMPRESSION_DEFLATE},
                          {"NONE", COMPRESSION_NONE},   {"", COMPRESSION_NONE},       {"LZW", COMPRESSION_NONE}};
    const ImageBufferPtr image = testImage(9, 5, 3, false, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExportOptions options;
        options.tiffCompression = c.text;
        const QString path = file("out.tif");
        ASSERT_EQ(write(image, path, options).code, GenericResultCode::Success);
        {
            TiffTags tags(path);
            EXPECT_EQ(tags.short16(TIFFTAG_COMPRESSION), c.compression);
            EXPECT_EQ(tags.short16(TIFFTAG_BITSPERSAMPLE), 16);
            EXPECT_EQ(tags.short16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
            EXPECT_EQ(tags.short16(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
            EXPECT_EQ(tags.text(TIFFTAG_SOFTWARE), softwareName().toUtf8());
            // Built profiles carry the time they were made (header bytes 24 to 35).
            const IccBytes srgb = ColorManager::iccDataFor(image->organization);
            const QByteArray written = tags.bytes(TIFFTAG_ICCPROFILE);
            ASSERT_EQ(written.size(), int(srgb->size()));
            EXPECT_EQ(written.mid(36),
                      QByteArray(reinterpret_cast<const char*>(srgb->data()), int(srgb->size())).mid(36));
        }
        ImageBufferPtr back;
        ASSERT_TRUE(TiffImageIO2(path).read(back, ReadImageOptions()).Succeeded());
        for (int y = 0; y < 5; ++y)
            ASSERT_EQ(std::memcmp(back->PixelAddress(0, y), image->PixelAddress(0, y), 9 * 3 * 2), 0);
    }
}

TEST_F(TiffWriterTest, OriginalCompressionFollowsAWritableSourceCompression)
{
    struct Case
    {
        int source;
        int sampleBytes;
        int written;
    };
    const Case cases[] = {
        {COMPRESSION_LZW, 2, COMPRESSION_LZW},
        {COMPRESSION_NONE, 2, COMPRESSION_NONE},
        {COMPRESSION_PACKBITS, 1, COMPRESSION_PACKBITS},
        {COMPRESSION_ADOBE_DEFLATE, 2, COMPRESSION_ADOBE_DEFLATE},
        {COMPRESSION_JPEG, 1, COMPRESSION_JPEG},
        {COMPRESSION_JPEG, 2, COMPRESSION_DEFLATE}, // JPEG holds no 16-bit samples
        {COMPRESSION_OJPEG, 1, COMPRESSION_DEFLATE}, // old JPEG cannot be written
        {0, 1, COMPRESSION_DEFLATE},
        {34713, 1, COMPRESSION_DEFLATE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tiffCompressionFor("original", c.source, c.sampleBytes), c.written) << c.source;

    // From a TIFF source: its compression with strips sized for Deflate. From a JPEG: Deflate.
    TestTiff spec;
    spec.compression = COMPRESSION_LZW;
    const QString tiffSource = file("source.tif");
    ASSERT_TRUE(writeTestTiff(tiffSource, spec));
    ExportOptions options;
    options.tiffCompression = "ORIGINAL";
    const ImageBufferPtr image = testImage(8, 6, 3, false, 2);
    ASSERT_EQ(write(image, file("from-tiff.tif"), options, tiffSource).code, GenericResultCode::Success);
    ASSERT_EQ(write(image, file("from-jpeg.tif"), options, cameraJpeg()).code, GenericResultCode::Success);
    TiffTags fromTiff(file("from-tiff.tif"));
    EXPECT_EQ(fromTiff.short16(TIFFTAG_COMPRESSION), COMPRESSION_LZW);
    EXPECT_EQ(fromTiff.long32(TIFFTAG_ROWSPERSTRIP), tiffRowsPerStrip(8, 6, 3, 2, true));
    EXPECT_EQ(TiffTags(file("from-jpeg.tif")).short16(TIFFTAG_COMPRESSION), COMPRESSION_DEFLATE);
    // An uncompressed source: no compression, strips still sized as asked.
    spec.compression = COMPRESSION_NONE;
    ASSERT_TRUE(writeTestTiff(tiffSource, spec));
    ASSERT_EQ(write(image, file("from-plain.tif"), options, tiffSource).code, GenericResultCode::Success);
    TiffTags fromPlain(file("from-plain.tif"));
    EXPECT_EQ(fromPlain.short16(TIFFTAG_COMPRESSION), COMPRESSION_NONE);
    EXPECT_EQ(fromPlain.long32(TIFFTAG_ROWSPERSTRIP), tiffRowsPerStrip(8, 6, 3, 2, true));

    // An 8-bit JPEG-compressed source whose strips are cut to whole JPEG blocks.
    spec.compression = COMPRESSION_JPEG;
    spec.width = spec.height = 32;
    ASSERT_TRUE(writeTestTiff(tiffSource, spec));
    const ImageBufferPtr wide = testImage(5000, 20, 3, false, 1);
    ASSERT_EQ(write(wide, file("jpeg.tif"), options, tiffSource).code, GenericResultCode::Success);
    TiffTags jpeg(file("jpeg.tif"));
    EXPECT_EQ(jpeg.short16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    ImageBufferPtr back;
    EXPECT_TRUE(TiffImageIO2(file("jpeg.tif")).read(back, ReadImageOptions()).Succeeded());
}

TEST_F(TiffWriterTest, StripsHoldAboutThirtyMebibytesWhenCompressed)
{
    EXPECT_EQ(tiffRowsPerStrip(5472, 4000, 3, 2, true), 958u);
    EXPECT_EQ(tiffRowsPerStrip(5472, 4000, 3, 2, false), 4000u);
    EXPECT_EQ(tiffFlushInterval(5472), 18274u);
    // No width: one strip and no division by zero.
    EXPECT_EQ(tiffRowsPerStrip(0, 7, 3, 2, true), 7u);
    EXPECT_EQ(tiffRowsPerStrip(0, 0, 3, 2, false), 1u);
    EXPECT_EQ(tiffFlushInterval(0), 1000u);
    EXPECT_EQ(tiffFlushInterval(200000000), 1u);
    // Sizes past 32 bits do not wrap.
    EXPECT_EQ(tiffRowsPerStrip(uint64_t(1) << 31, 10, 4, 2, true), 1u);

    ExportOptions options;
    options.tiffCompression = "ZIP";
    ASSERT_EQ(write(testImage(5472, 2, 3, false, 2), file("wide.tif"), options).code, GenericResultCode::Success);
    EXPECT_EQ(TiffTags(file("wide.tif")).long32(TIFFTAG_ROWSPERSTRIP), 958);
}

TEST_F(TiffWriterTest, MetadataCarriesTheResultTagsAndSoftwareOnlyForAllMetadata)
{
    const QString source = cameraJpeg();
    for (const int include : {0, 2}) {
        SCOPED_TRACE(include);
        ExportOptions options;
        options.includeMetadata = include;
        options.resolution = 300;
        options.resolutionUnit = 0;
        const QString path = file(QStringLiteral("meta%1.tif").arg(include));
        ASSERT_EQ(write(testImage(12, 10, 3, false, 1), path, options, source).code, GenericResultCode::Success);
        {
            TiffTags tags(path);
            EXPECT_DOUBLE_EQ(tags.real(TIFFTAG_XRESOLUTION), 300.0);
            EXPECT_EQ(tags.short16(TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
            EXPECT_EQ(tags.short16(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
            EXPECT_EQ(tags.text(TIFFTAG_SOFTWARE), include == 0 ? softwareName().toUtf8() : QByteArray());
        }
        const ExivImagePtr written = MetaDataIO::OpenExiv(path);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(exifText(*written, "Exif.Image.Orientation"), "1");
        EXPECT_EQ(exifText(*written, "Exif.Image.ImageWidth"), "12");
        EXPECT_EQ(exifText(*written, "Exif.Image.ImageLength"), "10");
        EXPECT_EQ(exifText(*written, "Exif.Image.XResolution"), "300/1");
        EXPECT_EQ(exifText(*written, "Exif.Image.ResolutionUnit"), "2");
        EXPECT_EQ(exifText(*written, "Exif.Image.Copyright"), "Photographer");
        EXPECT_EQ(xmpText(*written, "Xmp.xmp.CreatorTool"),
                  include == 0 ? softwareName().toStdString() : std::string("<absent>"));
        EXPECT_EQ(xmpText(*written, "Xmp.crs.AlreadyApplied"), include == 0 ? "True" : "<absent>");
    }

    ExportOptions centimetres;
    centimetres.resolution = 118;
    centimetres.resolutionUnit = 1;
    ASSERT_EQ(write(testImage(4, 4, 3, false, 1), file("cm.tif"), centimetres, source).code,
              GenericResultCode::Success);
    EXPECT_EQ(TiffTags(file("cm.tif")).short16(TIFFTAG_RESOLUTIONUNIT), RESUNIT_CENTIMETER);
    EXPECT_EQ(exifText(*MetaDataIO::OpenExiv(file("cm.tif")), "Exif.Image.ResolutionUnit"), "3");
}

TEST_F(TiffWriterTest, ChannelLayoutsGiveTheirSamplesAndExtraSamples)
{
    struct Case
    {
        const char* name;
        ImageBufferPtr image;
        int samples;
        int photometric;
        bool extraSamples;
    };
    const Case cases[] = {
        {"rgb", testImage(4, 3, 3, false, 2), 3, PHOTOMETRIC_RGB, false},
        {"rgb-alpha", testImage(4, 3, 3, true, 1), 4, PHOTOMETRIC_RGB, true},
        {"four-plain", testImage(4, 3, 3, false, 2, kColorSpaceSRGB, 1), 4, PHOTOMETRIC_RGB, false},
        {"grey", testImage(4, 3, 1, false, 1), 1, PHOTOMETRIC_MINISBLACK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString(c.name) + ".tif");
        ASSERT_EQ(write(c.image, path, ExportOptions()).code, GenericResultCode::Success);
        TiffTags tags(path);
        EXPECT_EQ(tags.short16(TIFFTAG_SAMPLESPERPIXEL), c.samples);
        EXPECT_EQ(tags.short16(TIFFTAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(tags.hasExtraSamples(), c.extraSamples);
    }
}

TEST_F(TiffWriterTest, EmptyImagesAndThumbnailsAreWritten)
{
    ASSERT_EQ(write(testImage(5, 0, 3, false, 1), file("empty.tif"), ExportOptions()).code, GenericResultCode::Success);
    EXPECT_GT(QFileInfo(file("empty.tif")).size(), 0); // libtiff itself reads no file without strips

    // Two thumbnails as image resource blocks: sized reads take the one that serves them.
    const QList<EmbeddedThumbnail> thumbnails = {{160, 120, jpegOfSize(160, 120)}, {400, 300, jpegOfSize(400, 300)}};
    const QString path = file("thumbs.tif");
    ASSERT_EQ(write(testImage(40, 30, 3, false, 1), path, ExportOptions(), cameraJpeg(), thumbnails).code,
              GenericResultCode::Success);
    // Both blocks, in list order: any request takes the first, a large one only the second.
    const QByteArray resources = TiffTags(path).bytes(TIFFTAG_PHOTOSHOP);
    const auto padded = [](QByteArray b) { return b.size() % 2 ? b.append('\0') : b; };
    QByteArray jpeg;
    ASSERT_TRUE(findThumbnailResource(resources, 100, 100, false, jpeg));
    EXPECT_EQ(jpeg, padded(thumbnails[0].jpegBytes));
    ASSERT_TRUE(findThumbnailResource(resources, 300, 200, true, jpeg));
    EXPECT_EQ(jpeg, padded(thumbnails[1].jpegBytes));

    ReadImageOptions options;
    options.width = 300;
    options.height = 200;
    options.allowPreview = true;
    ImageBufferPtr out;
    const ReadImageResult result = TiffImageIO2(path).read(out, options);
    EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::EmbeddedPreview);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bounds, IntRect(0, 0, 300, 225)); // scaled by the JPEG decoder to cover the request
}

TEST_F(TiffWriterTest, AProfilelessOwnSpaceTakesTheSourceProfile)
{
    const IccBytes adobe = ColorManager::iccDataFor(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceAdobeRGB));
    TestTiff spec;
    spec.icc = QByteArray(reinterpret_cast<const char*>(adobe->data()), int(adobe->size()));
    const QString source = file("profiled.tif");
    ASSERT_TRUE(writeTestTiff(source, spec));
    const QString path = file("own.tif");
    ASSERT_EQ(write(testImage(6, 4, 3, false, 2, kColorSpaceICCProfile), path, ExportOptions(), source).code,
              GenericResultCode::Success);
    EXPECT_EQ(TiffTags(path).bytes(TIFFTAG_ICCPROFILE), spec.icc);
}

TEST_F(TiffWriterTest, AbortsAndFailuresLeaveTheDestinationUntouched)
{
    const QString source = cameraJpeg();
    auto progress = std::make_shared<ProgressAbortDelegate>();
    progress->setAborted(true);
    const ImageBufferPtr image = testImage(16, 300, 3, false, 2);
    const ExivImagePtr metadata = MetaDataIO::OpenExiv(source);
    struct Case
    {
        const char* name;
        Exiv2::Image* metadata;
        qint64 inMemoryLimit;
    };
    const Case cases[] = {
        {"direct", nullptr, kTiffInMemoryLimit},
        {"in-memory", metadata.get(), kTiffInMemoryLimit},
        {"direct-with-metadata", metadata.get(), 0},
    };
    const QString path = file("kept.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, "old contents"));
        const WriteImageResult result
            = TiffImageIO2::writeTiff(image, path, source, c.metadata, ExportOptions(), progress, c.inMemoryLimit);
        EXPECT_EQ(result.code, GenericResultCode::Aborted);
        EXPECT_EQ(readFileBytes(path), QByteArray("old contents"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary left behind";
    }

    const WriteImageResult noFolder = write(image, file("missing/out.tif"), ExportOptions());
    EXPECT_EQ(noFolder.code, GenericResultCode::Failure);
    EXPECT_EQ(noFolder.failReason, WriteImageFailReason::FileError);
    EXPECT_EQ(noFolder.failInfo, WriteImageFailInfo::NoDetail);
}

TEST_F(TiffWriterTest, AReadOnlyFolderRefusesTheSaveFile)
{
    const QString source = cameraJpeg();
    const ImageBufferPtr image = testImage(4, 4, 3, false, 1);
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const WriteImageResult denied = write(image, file("locked/out.tif"), ExportOptions(), source);
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(denied.code, GenericResultCode::Failure);
    EXPECT_EQ(denied.failReason, WriteImageFailReason::FileError);
    EXPECT_EQ(denied.failInfo, WriteImageFailInfo::NoDetail);
}

TEST_F(TiffWriterTest, LargeImagesGetTheirMetadataInAFinishedFileBeforeItReplacesTheDestination)
{
    const QString source = cameraJpeg();
    const ExivImagePtr metadata = MetaDataIO::OpenExiv(source);
    const QString path = file("large.tif");
    ASSERT_TRUE(writeFile(path, "old contents"));
    ASSERT_EQ(TiffImageIO2::writeTiff(testImage(16, 8, 3, false, 2), path, source, metadata.get(), ExportOptions(),
                                      nullptr, 0)
                  .code,
              GenericResultCode::Success);
    const ExivImagePtr written = MetaDataIO::OpenExiv(path);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(exifText(*written, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(exifText(*written, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary left behind";
    ImageBufferPtr back;
    EXPECT_TRUE(TiffImageIO2(path).read(back, ReadImageOptions()).Succeeded());
}

} // namespace
