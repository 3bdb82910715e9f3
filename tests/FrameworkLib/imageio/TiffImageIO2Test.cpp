#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/imageio/EmbeddedPreviewReader.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "FrameworkLib/metadata/ImageResourceBlocks.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "JpegTestSupport.h"
#include "TiffTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

class TiffImageIO2Test : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString write(const QString& name, const TestTiff& spec)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeTestTiff(path, spec)) << name.toStdString();
        return path;
    }

    static ReadImageResult read(const QString& path, ImageBufferPtr& out,
                                const ReadImageOptions& options = ReadImageOptions())
    {
        TiffImageIO2 reader(path);
        return reader.read(out, options);
    }

    static ReadImageOptions request(int width, int height)
    {
        ReadImageOptions options;
        options.width = width;
        options.height = height;
        options.allowPreview = true;
        return options;
    }
};

uint32_t sampleOf(const KSImageBuffer& image, int x, int y, int c)
{
    const unsigned char* p = image.PixelAddress(x, y) + c * image.sampleBytes;
    return image.sampleBytes == 2 ? *reinterpret_cast<const uint16_t*>(p) : *p;
}

enum class Pixels
{
    Stored, // channel c holds stored sample c
    Grey, // three channels hold stored sample 0
    Unchecked, // lossy
};

TEST_F(TiffImageIO2Test, LayoutsDecodeThroughScanlinesOrTheRgbaInterface)
{
    struct Case
    {
        const char* name;
        TestTiff spec;
        int successInfo;
        int channels;
        int sampleBytes;
        bool alpha;
        ColorModel model;
        int maxValue;
        Pixels pixels;
    };
    const auto tiff = [](int samples, int bits, int photometric) {
        TestTiff t;
        t.samples = samples;
        t.bits = bits;
        t.photometric = photometric;
        return t;
    };
    TestTiff tiled = tiff(3, 8, PHOTOMETRIC_RGB);
    tiled.tiled = true;
    TestTiff max4095 = tiff(3, 16, PHOTOMETRIC_RGB);
    max4095.maxSampleValue = 4095;
    TestTiff max0 = tiff(3, 16, PHOTOMETRIC_RGB);
    max0.maxSampleValue = 0;
    TestTiff unspecified = tiff(4, 8, PHOTOMETRIC_RGB);
    unspecified.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    TestTiff unassociated = tiff(4, 8, PHOTOMETRIC_RGB);
    unassociated.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    TestTiff five = tiff(5, 8, PHOTOMETRIC_RGB);
    five.extraSamples = {EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNSPECIFIED}; // unassociated would be premultiplied
    TestTiff greyTiled = tiff(1, 8, PHOTOMETRIC_MINISBLACK);
    greyTiled.tiled = true;
    TestTiff ycbcr = tiff(3, 8, PHOTOMETRIC_YCBCR);
    ycbcr.compression = COMPRESSION_JPEG;
    ycbcr.width = ycbcr.height = 32;
    TestTiff lzw = tiff(3, 16, PHOTOMETRIC_RGB);
    lzw.compression = COMPRESSION_LZW;

    const Case cases[] = {
        {"rgb8", tiff(3, 8, PHOTOMETRIC_RGB), 17, 3, 1, false, ColorModelRGB, 255, Pixels::Stored},
        {"tiled", tiled, 17, 4, 1, true, ColorModelRGB, 255, Pixels::Stored},
        {"rgb16", tiff(3, 16, PHOTOMETRIC_RGB), 17, 3, 2, false, ColorModelRGB, 65535, Pixels::Stored},
        {"lzw16", lzw, 17, 3, 2, false, ColorModelRGB, 65535, Pixels::Stored},
        {"max4095", max4095, 17, 3, 2, false, ColorModelRGB, 4095, Pixels::Stored},
        // A white value of 0 would later divide: the default stands.
        {"max0", max0, 17, 3, 2, false, ColorModelRGB, 65535, Pixels::Stored},
        {"extra-unspecified", unspecified, 17, 3, 1, false, ColorModelRGB, 255, Pixels::Stored},
        {"extra-alpha", unassociated, 17, 4, 1, true, ColorModelRGB, 255, Pixels::Stored},
        {"five-samples", five, 17, 4, 1, true, ColorModelRGB, 255, Pixels::Stored},
        {"grey", tiff(1, 8, PHOTOMETRIC_MINISBLACK), 17, 1, 1, false, ColorModelGray, 255, Pixels::Stored},
        {"grey-tiled", greyTiled, 17, 4, 1, true, ColorModelRGB, 255, Pixels::Grey},
        {"ycbcr-jpeg", ycbcr, 18, 4, 1, true, ColorModelRGB, 255, Pixels::Unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBufferPtr out;
        const ReadImageResult result = read(write(QString(c.name) + ".tif", c.spec), out);
        ASSERT_EQ(result.code, GenericResultCode::SuccessWithInfo) << result.failReason << "/" << result.failInfo;
        EXPECT_EQ(result.successInfo, c.successInfo);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->bounds, IntRect(0, 0, c.spec.width, c.spec.height));
        EXPECT_EQ(out->organization.channelCount, c.channels);
        EXPECT_EQ(out->organization.hasOpacity, c.alpha);
        EXPECT_EQ(out->organization.colorModel, c.model);
        EXPECT_EQ(out->sampleBytes, c.sampleBytes);
        EXPECT_EQ(out->maxValue, c.maxValue);
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceSRGB);
        EXPECT_EQ(out->isEmbeddedPreview, c.successInfo == 18);
        if (c.pixels == Pixels::Unchecked)
            continue;
        const int colours = std::min(out->organization.colorChannels, 3);
        const int bits = 8 * c.sampleBytes;
        for (int y = 0; y < c.spec.height; ++y)
            for (int x = 0; x < c.spec.width; ++x)
                for (int k = 0; k < colours; ++k)
                    ASSERT_EQ(sampleOf(*out, x, y, k), tiffTestSample(x, y, c.pixels == Pixels::Grey ? 0 : k, bits))
                        << x << "," << y << "," << k;
    }
}

TEST_F(TiffImageIO2Test, RefusedLayoutsAnswerTheirReasons)
{
    struct Case
    {
        const char* name;
        int samples;
        int bits;
        int photometric;
        int planar;
        int reason;
        int info;
    };
    const Case cases[] = {
        {"bits1", 1, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, 32, 59},
        {"bits4", 1, 4, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, 32, 59},
        {"bits32", 1, 32, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, 32, 59},
        {"palette", 1, 8, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, 32, 48},
        {"cmyk", 4, 8, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, 32, 48},
        {"lab", 3, 8, PHOTOMETRIC_CIELAB, PLANARCONFIG_CONTIG, 32, 48},
        {"white-is-zero", 1, 8, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, 32, 48},
        {"grey-with-three-samples", 3, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, 32, 48},
        {"planar", 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTiff spec;
        spec.samples = c.samples;
        spec.bits = c.bits;
        spec.photometric = c.photometric;
        spec.planar = c.planar;
        ImageBufferPtr out;
        const ReadImageResult result = read(write(QString(c.name) + ".tif", spec), out);
        EXPECT_EQ(result.code, GenericResultCode::Failure);
        EXPECT_EQ(result.failReason, c.reason);
        EXPECT_EQ(result.failInfo, c.info);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(TiffImageIO2Test, UsableProfilesAreAttachedOthersGiveSrgb)
{
    PixelOrganization adobe(ColorModelRGB, 3, false, kColorSpaceAdobeRGB);
    const IccBytes profile = ColorManager::iccDataFor(adobe);
    ASSERT_TRUE(profile && !profile->empty());
    TestTiff spec;
    spec.icc = QByteArray(reinterpret_cast<const char*>(profile->data()), int(profile->size()));
    ImageBufferPtr out;
    ASSERT_TRUE(read(write("profile.tif", spec), out).Succeeded());
    EXPECT_EQ(out->organization.colorSpace, kColorSpaceICCProfile);
    ASSERT_NE(out->organization.iccProfile, nullptr);
    EXPECT_EQ(*out->organization.iccProfile, *profile);

    spec.icc = QByteArray("not a profile at all, just some bytes");
    ASSERT_TRUE(read(write("garbage.tif", spec), out).Succeeded());
    EXPECT_EQ(out->organization.colorSpace, kColorSpaceSRGB);
    EXPECT_EQ(out->organization.iccProfile, nullptr);
}

TEST_F(TiffImageIO2Test, OrientationIsAppliedOnceOnEitherPath)
{
    // The RGBA interface would turn the pixels itself if asked for top-left; both paths must
    // give the same upright image.
    for (const int orientation : {3, 6}) {
        SCOPED_TRACE(orientation);
        TestTiff strips;
        strips.orientation = orientation;
        strips.samples = 4;
        strips.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
        TestTiff tiles = strips;
        tiles.tiled = true;
        ImageBufferPtr fromStrips;
        ImageBufferPtr fromTiles;
        ASSERT_TRUE(read(write("strips.tif", strips), fromStrips).Succeeded());
        ASSERT_TRUE(read(write("tiles.tif", tiles), fromTiles).Succeeded());
        const bool transposed = orientation == 6;
        EXPECT_EQ(fromStrips->bounds.Width(), transposed ? strips.height : strips.width);
        ASSERT_EQ(fromTiles->bounds, fromStrips->bounds);
        // Stored pixel (0, 0) lands in the bottom-right corner (3) or the top-right one (6).
        const int x = fromStrips->bounds.Width() - 1;
        const int y = orientation == 3 ? fromStrips->bounds.Height() - 1 : 0;
        EXPECT_EQ(sampleOf(*fromStrips, x, y, 1), tiffTestSample(0, 0, 1, 8));
        for (int yy = 0; yy < fromStrips->bounds.Height(); ++yy)
            for (int xx = 0; xx < fromStrips->bounds.Width(); ++xx)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(sampleOf(*fromTiles, xx, yy, k), sampleOf(*fromStrips, xx, yy, k));
    }
}

TEST_F(TiffImageIO2Test, SizedReadsTakeAPhotoshopThumbnailThatServesThem)
{
    const QByteArray jpeg = jpegOfSize(400, 300);
    TestTiff spec;
    spec.width = 40;
    spec.height = 30;
    encodeThumbnailResource(jpeg, 400, 300, spec.photoshop);
    const QString path = write("thumbnail.tif", spec);

    ImageBufferPtr out;
    ReadImageResult result = read(path, out, request(300, 200));
    EXPECT_EQ(result.code, GenericResultCode::SuccessWithInfo);
    EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::EmbeddedPreview);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isEmbeddedPreview);
    EXPECT_GE(out->bounds.Width(), 300);

    // Large requests take only a thumbnail at least that large.
    result = read(path, out, request(600, 600));
    EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::Decoded);
    EXPECT_EQ(out->bounds, IntRect(0, 0, 40, 30));

    // Without the permission, or at full size, the image itself is decoded.
    ReadImageOptions noPreview = request(300, 200);
    noPreview.allowPreview = false;
    EXPECT_EQ(read(path, out, noPreview).successInfo, ReadImageSuccessInfo::Decoded);
    EXPECT_EQ(read(path, out, request(-1, -1)).successInfo, ReadImageSuccessInfo::Decoded);
}

TEST_F(TiffImageIO2Test, TiffPreviewsServeOnlyReadersThatAllowThem)
{
    // A reduced-resolution first directory is listed as a TIFF preview of the file.
    TestTiff spec;
    spec.width = 40;
    spec.height = 30;
    spec.subfileType = FILETYPE_REDUCEDIMAGE;
    const QString path = write("preview.tif", spec);

    ImageBufferPtr out;
    const ReadImageResult result = read(path, out, request(20, 15));
    EXPECT_EQ(result.code, GenericResultCode::SuccessWithInfo);
    EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::EmbeddedPreview);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isEmbeddedPreview);
    EXPECT_EQ(out->bounds, IntRect(0, 0, 40, 30));
    EXPECT_EQ(sampleOf(*out, 5, 7, 2), tiffTestSample(5, 7, 2, 8));

    MetaDataIO io;
    ReadImageOptions options = request(20, 15);
    EXPECT_FALSE(readPreviewImage(io, path, out, options));
    options.allowTiffPreview = true;
    EXPECT_TRUE(readPreviewImage(io, path, out, options));
}

TEST_F(TiffImageIO2Test, MissingDamagedAndAbsurdFilesFailWithoutCrashing)
{
    ImageBufferPtr out;
    ReadImageResult result = read(dir.filePath("missing.tif"), out);
    EXPECT_EQ(result.failReason, ReadImageFailReason::ReadError);
    EXPECT_EQ(result.failInfo, ReadImageFailInfo::FileMissing);
    QSize size;
    result = TiffImageIO2(dir.filePath("missing.tif")).readImageSize(size, false);
    EXPECT_EQ(result.code, GenericResultCode::Failure);
    EXPECT_EQ(result.failReason, ReadImageFailReason::ReadError);
    EXPECT_EQ(result.failInfo, 0);

    TestTiff spec;
    spec.width = 64;
    spec.height = 64;
    spec.rowsPerStrip = -1;
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    const QString whole = write("whole.tif", spec);
    ASSERT_EQ(TiffImageIO2(whole).readImageSize(size, true).code, GenericResultCode::Success);
    EXPECT_EQ(size, QSize(64, 64));
    const QByteArray bytes = readFileBytes(whole);
    const int offsets = inlineEntry(bytes, TIFFTAG_STRIPOFFSETS);
    const int counts = inlineEntry(bytes, TIFFTAG_STRIPBYTECOUNTS);
    ASSERT_GE(offsets, 0);
    ASSERT_GE(counts, 0);

    // Strip data overwritten: the codec meets garbage.
    QByteArray garbage = bytes;
    const uint32_t start = inlineValue(bytes, offsets);
    for (uint32_t i = start + 2; i < start + inlineValue(bytes, counts); ++i)
        garbage[int(i)] = char(0xA5);
    // The strip runs past the end of the file.
    QByteArray truncated = bytes;
    setInlineValue(truncated, offsets, uint32_t(bytes.size() - 16));
    // 65535 x 65535 pixels claimed: refused before anything is allocated.
    QByteArray absurd = bytes;
    setInlineValue(absurd, inlineEntry(bytes, TIFFTAG_IMAGEWIDTH), 65535);
    setInlineValue(absurd, inlineEntry(bytes, TIFFTAG_IMAGELENGTH), 65535);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int reason;
        int info;
    };
    const Case cases[] = {
        {"garbage", garbage, ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed},
        {"truncated", truncated, ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed},
        {"absurd", absurd, ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge},
        {"cut", bytes.left(bytes.size() / 2), ReadImageFailReason::ReadError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString(c.name) + ".tif");
        ASSERT_TRUE(writeFile(path, c.bytes));
        for (const bool fromBytes : {false, true}) {
            out.reset();
            result = fromBytes ? TiffImageIO2::readTiffData(c.bytes, out, ReadImageOptions()) : read(path, out);
            EXPECT_EQ(result.code, GenericResultCode::Failure);
            EXPECT_EQ(result.failReason, c.reason);
            EXPECT_EQ(result.failInfo, c.info);
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(TiffImageIO2Test, BytesDecodeWithoutOrientingAndAbortsStopTheRows)
{
    TestTiff spec;
    spec.orientation = 6;
    const QString path = write("bytes.tif", spec);
    ImageBufferPtr out;
    const ReadImageResult result = TiffImageIO2::readTiffData(readFileBytes(path), out, ReadImageOptions());
    ASSERT_EQ(result.code, GenericResultCode::SuccessWithInfo);
    EXPECT_EQ(out->bounds, IntRect(0, 0, spec.width, spec.height));
    EXPECT_EQ(out->organization.orientation, 6);

    ReadImageOptions aborting;
    auto progress = std::make_shared<ProgressAbortDelegate>();
    progress->setAborted(true);
    aborting.progress = progress;
    out.reset();
    EXPECT_EQ(read(path, out, aborting).code, GenericResultCode::Aborted);
    EXPECT_EQ(out, nullptr);
}

} // namespace
