#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/QPSDImageIO.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "JpegTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

uint32_t sampleAt(int c, int x, int y, int sampleBytes)
{
    const uint32_t v = uint32_t(c * 61 + y * 17 + x * 5) & 0xFF;
    return sampleBytes == 1 ? v : v * 257 + uint32_t(c);
}

ImageBufferPtr testImage(int width, int height, ColorModel model, int colours, bool alpha, int sampleBytes)
{
    const PixelOrganization org(model, colours, alpha, kColorSpaceSRGB);
    auto image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, width, height), sampleBytes, false);
    image->maxValue = sampleBytes == 1 ? 255 : 65535;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < org.channelCount; ++c) {
                unsigned char* p = image->PixelAddress(x, y) + c * sampleBytes;
                const uint32_t v = sampleAt(c, x, y, sampleBytes);
                if (sampleBytes == 1)
                    *p = uint8_t(v);
                else if (sampleBytes == 2)
                    *reinterpret_cast<uint16_t*>(p) = uint16_t(v);
                else
                    *reinterpret_cast<float*>(p) = float(v) / 255.0f;
            }
    return image;
}

uint32_t sampleOf(const KSImageBuffer& image, int x, int y, int c)
{
    const unsigned char* p = image.PixelAddress(x, y) + c * image.sampleBytes;
    return image.sampleBytes == 1 ? *p : *reinterpret_cast<const uint16_t*>(p);
}

void put16(QByteArray& out, uint32_t v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}

void put32(QByteArray& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

QByteArray resource(uint16_t id, const QByteArray& data)
{
    QByteArray out("8BIM");
    put16(out, id);
    put16(out, 0);
    put32(out, uint32_t(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray versionInfo(bool realMergedData)
{
    QByteArray data;
    put32(data, 1);
    data.append(char(realMergedData ? 1 : 0));
    put32(data, 0);
    put32(data, 0);
    put32(data, 1);
    return resource(1057, data);
}

// A document built byte by byte with a raw composite of sampleAt values.
struct DocumentBytes
{
    uint16_t mode = 3;
    uint16_t depth = 8;
    uint16_t channels = 3;
    uint32_t width = 4;
    uint32_t height = 3;
    QByteArray resources;
    int layerCount = 0; // 0: no layer section; else the stored count
    bool packBits = false; // one PackBits row per plane instead of raw planes (height 1)
    QByteArray packedRow;

    QByteArray build() const
    {
        QByteArray out("8BPS");
        put16(out, 1);
        out.append(QByteArray(6, '\0'));
        put16(out, channels);
        put32(out, height);
        put32(out, width);
        put16(out, depth);
        put16(out, mode);
        put32(out, 0);
        put32(out, uint32_t(resources.size()));
        out.append(resources);
        if (layerCount == 0) {
            put32(out, 0);
        } else {
            put32(out, 10);
            put32(out, 2);
            put16(out, uint32_t(uint16_t(int16_t(layerCount))));
            put32(out, 0);
        }
        if (packBits) {
            put16(out, 1);
            for (int c = 0; c < channels; ++c)
                put16(out, uint32_t(packedRow.size()));
            for (int c = 0; c < channels; ++c)
                out.append(packedRow);
            return out;
        }
        put16(out, 0);
        const int bytes = depth / 8;
        for (int c = 0; c < channels; ++c)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t v = sampleAt(c, int(x), int(y), std::max(bytes, 1));
                    if (bytes == 2)
                        put16(out, v);
                    else if (bytes == 4)
                        put32(out, v);
                    else
                        out.append(char(v));
                }
        return out;
    }
};

// The channel count of the first layer record of a document.
int firstLayerChannels(const QByteArray& file)
{
    auto big32 = [&](int at) {
        return int((uint8_t(file[at]) << 24) | (uint8_t(file[at + 1]) << 16) | (uint8_t(file[at + 2]) << 8)
                   | uint8_t(file[at + 3]));
    };
    int at = 26;
    at += 4 + big32(at); // colour mode data
    at += 4 + big32(at); // resources
    at += 4 + 4 + 2 + 16; // section and info lengths, count, rectangle
    return (uint8_t(file[at]) << 8) | uint8_t(file[at + 1]);
}

// Records the progress it is given and asks for an abort once it reaches a threshold.
class AbortingProgress : public ProgressAbortDelegate
{
public:
    explicit AbortingProgress(double threshold) : threshold_(threshold) {}
    void SetProgress(double value) override
    {
        values.push_back(value);
        if (value >= threshold_)
            setAborted(true);
    }
    std::vector<double> values;

private:
    double threshold_;
};

class FixedLaunchMode : public HostLaunchMode
{
public:
    explicit FixedLaunchMode(int mode) : mode_(mode) {}
    int launchMode() const override { return mode_; }

private:
    int mode_;
};

class QPSDImageIOTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    void SetUp() override { static XMPLibInitContainer init; }
    QString file(const QString& name) const { return dir.filePath(name); }

    QString store(const QString& name, const QByteArray& bytes) const
    {
        const QString path = file(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    static ReadImageResult read(const QString& path, ImageBufferPtr& out, const ReadImageOptions& options = {})
    {
        QPSDImageIO reader(path);
        return reader.read(out, options);
    }

    static WriteImageResult write(const ImageBufferPtr& image, const QString& destination,
                                  const QString& source = QString(), const ExportOptions& options = {},
                                  const ProgressPtr& progress = nullptr)
    {
        QPSDImageIO writer(QString{});
        writer.setExportOptions(options);
        if (source.isEmpty())
            return writer.writeImage(image, destination, progress);
        return writer.writeImage(image, source, {}, destination, progress);
    }

    // A JPEG with Exif and XMP entries of a camera, the metadata source of a write.
    QString cameraJpeg() const
    {
        TestJpeg spec;
        const QString source = file(QStringLiteral("camera.jpg"));
        EXPECT_TRUE(writeFile(source, encodeTestJpeg(spec)));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = "Maker";
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->exifData()["Exif.Image.Copyright"] = "Photographer";
        image->xmpData()["Xmp.dc.title"] = "A title";
        image->writeMetadata();
        return source;
    }

    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(QPSDImageIOTest, BuffersRoundTripThroughTheWrittenDocument)
{
    struct Case
    {
        const char* what;
        ColorModel model;
        int colours;
        bool alpha;
        int sampleBytes;
        int layerChannels;
        int readChannels; // the composite's
    };
    const Case cases[] = {
        {"8-bit RGB", ColorModelRGB, 3, false, 1, 3, 3},
        {"8-bit RGBA: alpha in the layer only", ColorModelRGB, 3, true, 1, 4, 3},
        {"16-bit RGBA: alpha in both", ColorModelRGB, 3, true, 2, 4, 4},
        {"8-bit grey as RGB", ColorModelGray, 1, false, 1, 3, 3},
        {"16-bit grey with alpha as RGBA", ColorModelGray, 1, true, 2, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageBufferPtr image = testImage(9, 6, c.model, c.colours, c.alpha, c.sampleBytes);
        const QString path = file(QStringLiteral("round.psd"));
        ASSERT_EQ(write(image, path).code, GenericResultCode::Success);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(firstLayerChannels(written.readAll()), c.layerChannels);

        ImageBufferPtr out;
        const ReadImageResult result = read(path, out);
        ASSERT_EQ(result.code, GenericResultCode::SuccessWithInfo);
        EXPECT_EQ(result.successInfo, 0);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->organization.colorModel, ColorModelRGB);
        EXPECT_EQ(out->organization.channelCount, c.readChannels);
        EXPECT_EQ(out->sampleBytes, c.sampleBytes);
        EXPECT_EQ(out->maxValue, c.sampleBytes == 1 ? 255 : 65535);
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceICCProfile); // the sRGB profile travelled
        EXPECT_EQ(out->bounds, image->bounds);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x)
                for (int k = 0; k < c.readChannels; ++k) {
                    const int source = k < 3 ? (c.colours == 1 ? 0 : k) : c.colours;
                    ASSERT_EQ(sampleOf(*out, x, y, k), sampleOf(*image, x, y, source)) << x << "," << y << "," << k;
                }
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("round.psd")});
}

TEST_F(QPSDImageIOTest, BuffersTheDocumentCannotHoldAreRefused)
{
    const QString path = file(QStringLiteral("refused.psd"));
    ImageBufferPtr planar = testImage(4, 4, ColorModelRGB, 3, false, 1);
    planar->organization.colorModel = ColorModelPlanar;
    const ImageBufferPtr buffers[] = {
        testImage(4, 4, ColorModelRGB, 3, false, 4), // float samples: callers convert first
        testImage(4, 4, ColorModelCMYK, 4, false, 1),
        planar,
        nullptr,
    };
    for (const ImageBufferPtr& image : buffers) {
        EXPECT_EQ(write(image, path).code, GenericResultCode::Failure);
        EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(QPSDImageIOTest, DocumentsBuiltAsBytesAreReadOrRefused)
{
    DocumentBytes cmyk;
    cmyk.mode = 4;
    cmyk.channels = 4;
    DocumentBytes lab;
    lab.mode = 9;
    DocumentBytes deep;
    deep.depth = 32;
    DocumentBytes layeredWithoutComposite;
    layeredWithoutComposite.resources = versionInfo(false);
    layeredWithoutComposite.layerCount = 1;
    DocumentBytes manyChannels;
    manyChannels.channels = 57;
    DocumentBytes overrunningRow;
    overrunningRow.height = 1;
    overrunningRow.packBits = true;
    overrunningRow.packedRow = QByteArray("\xFB\x07", 2); // six bytes into a row of four
    DocumentBytes resourcePastSection;
    resourcePastSection.resources = versionInfo(true);
    resourcePastSection.resources[11] = char(0x7F); // its data length now runs past the section
    const QByteArray fine = DocumentBytes().build();

    struct Case
    {
        const char* what;
        QByteArray bytes;
        int reason;
        int info;
    };
    const Case cases[] = {
        {"CMYK", cmyk.build(), ReadImageFailReason::Unsupported, 0},
        {"Lab", lab.build(), ReadImageFailReason::Unsupported, 0},
        {"32 bits", deep.build(), ReadImageFailReason::ReadError, 0},
        {"layered without a real composite", layeredWithoutComposite.build(), ReadImageFailReason::ReadError,
         ReadImageFailInfo::UnsupportedDocument},
        {"57 channels", manyChannels.build(), ReadImageFailReason::ReadError, 0},
        {"overrunning PackBits row", overrunningRow.build(), ReadImageFailReason::ReadError, 0},
        {"resource past its section", resourcePastSection.build(), ReadImageFailReason::ReadError, 0},
        {"cut in the composite", fine.left(fine.size() - 5), ReadImageFailReason::ReadError, 0},
        {"cut before the composite", fine.left(26 + 12), ReadImageFailReason::ReadError, 0},
        {"garbage", QByteArray(100, 'x'), ReadImageFailReason::ReadError, 0},
        {"empty", QByteArray(), ReadImageFailReason::ReadError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBufferPtr out;
        const ReadImageResult result = read(store(QStringLiteral("case.psd"), c.bytes), out);
        EXPECT_EQ(result.code, GenericResultCode::Failure);
        EXPECT_EQ(result.failReason, c.reason);
        EXPECT_EQ(result.failInfo, c.info);
        EXPECT_FALSE(out);
    }
    ImageBufferPtr out;
    EXPECT_EQ(read(file(QStringLiteral("missing.psd")), out).code, GenericResultCode::Failure);
}

TEST_F(QPSDImageIOTest, CompositeLayoutFollowsModeDepthAndLayerCount)
{
    struct Case
    {
        const char* what;
        uint16_t mode;
        uint16_t depth;
        uint16_t channels;
        int layerCount;
        QByteArray resources;
        ColorModel model;
        int readChannels;
    };
    const Case cases[] = {
        {"no layer section: composite whatever the resources say", 3, 8, 3, 0, versionInfo(false), ColorModelRGB, 3},
        {"grey with transparency", 1, 8, 2, -1, QByteArray(), ColorModelGray, 2},
        {"grey with an extra plane that is no transparency", 1, 8, 2, 1, QByteArray(), ColorModelGray, 1},
        {"16-bit RGB, big-endian in the file", 3, 16, 3, 0, QByteArray(), ColorModelRGB, 3},
        {"RGB with transparency and a spot plane", 3, 16, 5, -2, versionInfo(true), ColorModelRGB, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentBytes doc;
        doc.mode = c.mode;
        doc.depth = c.depth;
        doc.channels = c.channels;
        doc.layerCount = c.layerCount;
        doc.resources = c.resources;
        ImageBufferPtr out;
        ReadImageOptions options;
        options.orientation = 1;
        const ReadImageResult result = read(store(QStringLiteral("layout.psd"), doc.build()), out, options);
        ASSERT_EQ(result.code, GenericResultCode::SuccessWithInfo);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->organization.colorModel, c.model);
        EXPECT_EQ(out->organization.channelCount, c.readChannels);
        EXPECT_EQ(out->organization.hasOpacity, c.readChannels > (c.model == ColorModelRGB ? 3 : 1));
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceSRGB);
        for (int k = 0; k < c.readChannels; ++k)
            EXPECT_EQ(sampleOf(*out, 3, 2, k), sampleAt(k, 3, 2, c.depth / 8));
    }
}

TEST_F(QPSDImageIOTest, SizedPreviewReadsTakeTheThumbnail)
{
    const QString path = file(QStringLiteral("thumb.psd"));
    ASSERT_EQ(write(testImage(400, 200, ColorModelRGB, 3, false, 2), path).code, GenericResultCode::Success);
    ReadImageOptions sized;
    sized.width = 60;
    sized.height = 30;
    sized.allowPreview = true;
    ImageBufferPtr out;
    ReadImageResult result = read(path, out, sized);
    ASSERT_LT(result.code, GenericResultCode::Failure);
    EXPECT_EQ(result.successInfo, ReadImageSuccessInfo::EmbeddedPreview);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->isEmbeddedPreview);
    EXPECT_LE(out->bounds.Width(), kPsdThumbnailSize);

    sized.allowPreview = false;
    result = read(path, out, sized);
    ASSERT_EQ(result.code, GenericResultCode::SuccessWithInfo);
    EXPECT_EQ(result.successInfo, 0);
    EXPECT_EQ(out->bounds.Width(), 400);
    EXPECT_FALSE(out->isEmbeddedPreview);
}

TEST_F(QPSDImageIOTest, ExternalEditorLaunchRefusesDocuments)
{
    const QString path = store(QStringLiteral("doc.psd"), DocumentBytes().build());
    ImageBufferPtr out;
    {
        Service<HostLaunchMode>::ScopedOverride mode(std::make_shared<FixedLaunchMode>(2));
        const ReadImageResult result = read(path, out);
        EXPECT_EQ(result.code, GenericResultCode::Failure);
        EXPECT_EQ(result.failReason, ReadImageFailReason::ReadError);
        EXPECT_EQ(result.failInfo, ReadImageFailInfo::DocumentRefused);
    }
    Service<HostLaunchMode>::ScopedOverride mode(std::make_shared<FixedLaunchMode>(1));
    EXPECT_EQ(read(path, out).code, GenericResultCode::SuccessWithInfo);
}

TEST_F(QPSDImageIOTest, SizeComesFromTheHeader)
{
    DocumentBytes doc;
    doc.width = 7;
    doc.height = 5;
    QPSDImageIO reader(store(QStringLiteral("size.psd"), doc.build()));
    QSize size;
    EXPECT_LT(reader.readImageSize(size, true).code, GenericResultCode::Failure);
    EXPECT_EQ(size, QSize(7, 5));
    QPSDImageIO other(store(QStringLiteral("other.psd"), QByteArray(40, 'x')));
    EXPECT_EQ(other.readImageSize(size, true).code, GenericResultCode::Failure);
}

TEST_F(QPSDImageIOTest, ConcurrentWritesToOneDestinationDoNotCollide)
{
    const QString path = file(QStringLiteral("same.psd"));
    const ImageBufferPtr a = testImage(64, 48, ColorModelRGB, 3, false, 1);
    const ImageBufferPtr b = testImage(64, 48, ColorModelRGB, 3, true, 2);
    WriteImageResult ra;
    WriteImageResult rb;
    std::thread first([&] {
        for (int i = 0; i < 5; ++i)
            ra = write(a, path);
    });
    std::thread second([&] {
        for (int i = 0; i < 5; ++i)
            rb = write(b, path);
    });
    first.join();
    second.join();
    EXPECT_EQ(ra.code, GenericResultCode::Success);
    EXPECT_EQ(rb.code, GenericResultCode::Success);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("same.psd")});
    ImageBufferPtr out;
    EXPECT_EQ(read(path, out).code, GenericResultCode::SuccessWithInfo);
}

TEST_F(QPSDImageIOTest, FailedReplaceLeavesNoTemporary)
{
    const QString blocked = file(QStringLiteral("blocked.psd"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("blocked.psd/inner")));
    EXPECT_EQ(write(testImage(8, 8, ColorModelRGB, 3, false, 1), blocked).code, GenericResultCode::Failure);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
}

TEST_F(QPSDImageIOTest, SourceMetadataIsFilteredIntoTheDocument)
{
    const QString source = cameraJpeg();
    const ImageBufferPtr image = testImage(30, 20, ColorModelRGB, 3, false, 1);
    struct Case
    {
        int includeMetadata;
        bool softwareTags;
    };
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.includeMetadata);
        const QString path = file(QStringLiteral("meta%1.psd").arg(c.includeMetadata));
        ExportOptions options;
        options.includeMetadata = c.includeMetadata;
        options.resolution = 240;
        ASSERT_EQ(write(image, path, source, options).code, GenericResultCode::Success);
        const ExivImagePtr meta = MetaDataIO::OpenExiv(path, MetaDataIO::Access::PlainFile);
        ASSERT_TRUE(meta);
        const Exiv2::ExifData& exif = meta->exifData();
        const auto has = [&](const char* key) { return exif.findKey(Exiv2::ExifKey(key)) != exif.end(); };
        EXPECT_EQ(has("Exif.Image.Software"), c.softwareTags);
        EXPECT_EQ(has("Exif.Image.ProcessingSoftware"), c.softwareTags);
        EXPECT_EQ(meta->xmpData().findKey(Exiv2::XmpKey("Xmp.crs.AlreadyApplied")) != meta->xmpData().end(),
                  c.softwareTags);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.ImageWidth"))->toLong(), 30);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.ImageLength"))->toLong(), 20);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"))->toRational().first, 240);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"))->toLong(), 2);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Copyright"))->toString(), "Photographer");
        if (c.includeMetadata == 0) {
            EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Maker");
        }

        // The document's own resources survive the metadata update.
        ImageBufferPtr out;
        ASSERT_EQ(read(path, out).code, GenericResultCode::SuccessWithInfo);
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceICCProfile);
        EXPECT_EQ(sampleOf(*out, 4, 3, 1), sampleAt(1, 4, 3, 1));
        ReadImageOptions sized;
        sized.width = sized.height = 10;
        sized.allowPreview = true;
        EXPECT_EQ(read(path, out, sized).successInfo, ReadImageSuccessInfo::EmbeddedPreview);
    }

    // A source that does not open still gives the document, without the result tags.
    const QString plain = file(QStringLiteral("plain.psd"));
    ASSERT_EQ(write(image, plain, file(QStringLiteral("absent.jpg"))).code, GenericResultCode::Success);
    const ExivImagePtr meta = MetaDataIO::OpenExiv(plain, MetaDataIO::Access::PlainFile);
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->exifData().empty());
}

TEST_F(QPSDImageIOTest, StoppedWritesLeaveTheDestinationAndNoTemporary)
{
    const QString source = cameraJpeg();
    const QString path = store(QStringLiteral("kept.psd"), QByteArray("the earlier file"));
    const ImageBufferPtr image = testImage(40, 30, ColorModelRGB, 3, true, 2);
    for (const double threshold : {0.15, 0.45, 0.9}) {
        SCOPED_TRACE(threshold);
        const auto progress = std::make_shared<AbortingProgress>(threshold);
        EXPECT_EQ(write(image, path, source, {}, progress).code, GenericResultCode::Aborted);
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the earlier file"));
        QStringList expected{QStringLiteral("camera.jpg"), QStringLiteral("kept.psd")};
        EXPECT_EQ(entries(), expected);
    }
    const auto progress = std::make_shared<AbortingProgress>(2.0);
    ASSERT_EQ(write(image, path, source, {}, progress).code, GenericResultCode::Success);
    EXPECT_TRUE(std::is_sorted(progress->values.begin(), progress->values.end()));
    ASSERT_FALSE(progress->values.empty());
    EXPECT_EQ(progress->values.back(), 1.0);
}
