#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QTemporaryDir>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/DngConversions.h"
#include "FrameworkLib/imageio/DngInfoRecord.h"
#include "FrameworkLib/imageio/ImageIODNG.h"
#include "FrameworkLib/imageio/RawImageIO2.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/MetadataReaderChecks.h"
#include "FrameworkLib/metadata/RawImageSizeCorrector.h"
#include "FrameworkLib/raw/DngRawDevelop.h"
#include "FrameworkLib/rawio/RawFileServices.h"
#include "common/TestDng.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngImage.h"

using testutils::buildTestDng;
using testutils::TestDngLayout;
using testutils::TestDngSpec;

namespace {

// Installs the raw services (the DNG reader's raw road among them) and puts back what was
// there before.
class ImageIODNGTest : public ::testing::Test
{
protected:
    ImageIODNGTest()
        : dng_(Service<DngRawServices>::get()), reader_(Service<RawFileReader>::get()),
          names_(Service<RawCameraNameSource>::get()), sizes_(Service<CameraProfileSizes>::get()),
          checks_(Service<MetadataReaderChecks>::get())
    {
        installRawFileServices();
    }
    ~ImageIODNGTest() override
    {
        Service<DngRawServices>::install(dng_);
        Service<RawFileReader>::install(reader_);
        Service<RawCameraNameSource>::install(names_);
        Service<CameraProfileSizes>::install(sizes_);
        Service<MetadataReaderChecks>::install(checks_);
    }

    QString write(const QString& name, const TestDngSpec& spec, const TestDngLayout& layout = TestDngLayout())
    {
        const QString path = dir.filePath(name);
        return testutils::writeBytes(path, buildTestDng(spec, layout)) ? path : QString();
    }

    ReadImageResult read(const QString& path, ImageBufferPtr& out, int width = -1, int height = -1, int orientation = 0)
    {
        ReadImageOptions options;
        options.width = width;
        options.height = height;
        options.orientation = orientation;
        return ImageIODNG(path).read(out, options);
    }

    QTemporaryDir dir;

private:
    std::shared_ptr<DngRawServices> dng_;
    std::shared_ptr<RawFileReader> reader_;
    std::shared_ptr<RawCameraNameSource> names_;
    std::shared_ptr<CameraProfileSizes> sizes_;
    std::shared_ptr<MetadataReaderChecks> checks_;
};

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (!(a.bounds == b.bounds) || a.sampleBytes != b.sampleBytes || a.pixelBytes != b.pixelBytes)
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(b.bounds.left, y),
                        size_t(a.bounds.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    return true;
}

void expectFailure(const ReadImageResult& r, int reason, int info, const char* what)
{
    EXPECT_EQ(r.code, GenericResultCode::Failure) << what;
    EXPECT_EQ(r.successInfo, 0) << what;
    EXPECT_EQ(r.failReason, reason) << what;
    EXPECT_EQ(r.failInfo, info) << what;
}

} // namespace

TEST_F(ImageIODNGTest, BayerMosaicsInEveryPhaseDevelopToLinearRgbWithTheirRecord)
{
    const std::vector<std::vector<uint8_t>> phases = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    for (const auto& phase : phases) {
        TestDngSpec spec;
        spec.cfaPattern = phase;
        const QString path = write(QStringLiteral("phase.dng"), spec);
        const auto member = ImageIO2::createReaderForPath(path);
        ASSERT_TRUE(std::dynamic_pointer_cast<ImageIODNG>(member));
        ImageBufferPtr out;
        const ReadImageResult r = member->read(out, ReadImageOptions());
        ASSERT_EQ(r.code, GenericResultCode::SuccessWithInfo) << r.failReason << " " << r.failInfo;
        EXPECT_EQ(r.successInfo, ReadImageSuccessInfo::Decoded);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->bounds, IntRect(0, 0, 32, 24));
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceLinearCamera);
        EXPECT_EQ(out->organization.colorChannels, 3);
        EXPECT_EQ(out->sampleBytes, 2);
        EXPECT_EQ(out->maxValue, 65535);

        DngInfoRecord record;
        ASSERT_TRUE(record.fromBytes(out->organization.extraData));
        for (const char* name : {"Nega", "WhXY", "BBlk", "BExp", "ISO", "CaPr"})
            EXPECT_TRUE(record.values().contains(QLatin1String(name))) << name;
        // Shadows of 5 thousandths with no shadow scale or stage-3 gain.
        EXPECT_DOUBLE_EQ(record.baselineBlack(), 0.005);
        EXPECT_NE(record.whiteXY(), std::make_pair(0.3324, 0.3474));
    }
    // Without a colour matrix the file embeds no profile: no "CaPr", and the colour
    // description of three channels cannot be made, so nothing is decoded.
    TestDngLayout noProfile;
    noProfile.omitColorMatrix = true;
    ImageBufferPtr out;
    expectFailure(read(write(QStringLiteral("bare.dng"), TestDngSpec(), noProfile), out),
                  ReadImageFailReason::DecodeError, ReadImageFailInfo::DecodeFailed, "no profile");
    EXPECT_EQ(out, nullptr);
}

TEST_F(ImageIODNGTest, EveryCompressionDevelopsLikeTheUncompressedFile)
{
    TestDngSpec spec;
    ImageBufferPtr plain;
    ASSERT_EQ(read(write(QStringLiteral("plain.dng"), spec), plain).code, GenericResultCode::SuccessWithInfo);

    struct Case
    {
        const char* name;
        uint16_t compression;
        uint16_t predictor;
        bool floats;
    };
    const Case cases[] = {
        {"lossless JPEG", 7, 1, false},        {"Deflate", 8, 1, false},
        {"Deflate, horizontal", 8, 2, false},  {"Deflate, float", 8, 1, true},
        {"Deflate, float X2", 8, 34894, true}, {"Deflate, float X4", 8, 34895, true},
    };
    for (const Case& c : cases) {
        TestDngLayout layout;
        layout.compression = c.compression;
        layout.predictor = c.predictor;
        layout.floatSamples = c.floats;
        ImageBufferPtr out;
        const ReadImageResult r = read(write(QStringLiteral("packed.dng"), spec, layout), out);
        ASSERT_EQ(r.code, GenericResultCode::SuccessWithInfo) << c.name << " " << r.failReason;
        EXPECT_TRUE(samePixels(*plain, *out)) << c.name;
    }
}

TEST_F(ImageIODNGTest, TheLinearisationTableAppliesOnce)
{
    // v -> 2v over a file of half values develops like the file of whole values.
    TestDngSpec halves;
    halves.pixel = [](int x, int y) { return uint16_t(testutils::testDngPixel(x, y) / 2); };
    halves.linearizationTable.resize(65536);
    for (size_t v = 0; v < halves.linearizationTable.size(); ++v)
        halves.linearizationTable[v] = uint16_t(std::min<size_t>(2 * v, 65535));
    TestDngSpec wholes;
    wholes.pixel = [](int x, int y) { return uint16_t(testutils::testDngPixel(x, y) / 2 * 2); };

    ImageBufferPtr tabled, plain;
    ASSERT_EQ(read(write(QStringLiteral("tabled.dng"), halves), tabled).code, GenericResultCode::SuccessWithInfo);
    ASSERT_EQ(read(write(QStringLiteral("whole.dng"), wholes), plain).code, GenericResultCode::SuccessWithInfo);
    EXPECT_TRUE(samePixels(*tabled, *plain));

    // The decoder hands over the stored values: the table is the develop's to apply.
    const QString path = dir.filePath(QStringLiteral("tabled.dng"));
    const QByteArray bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    platform::dng::DngFileInfo info;
    ASSERT_TRUE(
        platform::dng::parseDngFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), info));
    const platform::dng::DngImage stage1 = readDngStage1WithDecoder(path, info.raw);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(stage1.data())[5], halves.pixel(5, 0));

    // A directory that is not the one the decoder chose is refused.
    platform::dng::DngRawIfd other = info.raw;
    other.compression = platform::dng::kDngCompressionLosslessJpeg;
    EXPECT_THROW(readDngStage1WithDecoder(path, other), platform::dng::DngException);
}

TEST_F(ImageIODNGTest, SmallRequestsDevelopAtHalfSizeAndSwapForTurnedOrientations)
{
    const QString path = write(QStringLiteral("sized.dng"), TestDngSpec());
    struct Case
    {
        int width, height, orientation;
        IntRect bounds; // upright
    };
    const Case cases[] = {
        {15, 11, 1, IntRect(0, 0, 16, 12)}, // below half of 32 x 24
        {17, 11, 1, IntRect(0, 0, 32, 24)}, // wider than half
        {11, 15, 6, IntRect(0, 0, 12, 16)}, // upright request of a turned image
        {11, 15, 1, IntRect(0, 0, 32, 24)}, // the same request unturned does not fit
        {11, 15, 8, IntRect(0, 0, 12, 16)}, {11, 15, 5, IntRect(0, 0, 12, 16)}, {11, 15, 7, IntRect(0, 0, 12, 16)},
    };
    for (const Case& c : cases) {
        ImageBufferPtr out;
        const ReadImageResult r = read(path, out, c.width, c.height, c.orientation);
        ASSERT_EQ(r.code, GenericResultCode::SuccessWithInfo) << c.orientation;
        EXPECT_EQ(out->bounds, c.bounds) << c.width << "x" << c.height << " orientation " << c.orientation;
    }
}

TEST_F(ImageIODNGTest, OtherFilesFailWithoutACrash)
{
    struct Case
    {
        const char* name;
        void (*change)(TestDngSpec&, TestDngLayout&);
        void (*damage)(std::vector<uint8_t>&);
        int reason, info;
    };
    const Case cases[] = {
        {"CFA of 0 x 2",
         [](TestDngSpec& s, TestDngLayout&) {
             s.cfaRows = 0;
             s.cfaPattern = {}; // a pattern of 0 x 2 cells
         },
         nullptr, 0, 0},
        {"tile past the end", [](TestDngSpec&, TestDngLayout& l) { l.tileWidth = l.tileLength = 16; },
         [](std::vector<uint8_t>& b) { b.resize(b.size() - 64); }, 0, 0},
        {"truncated strips", [](TestDngSpec&, TestDngLayout& l) { l.rowsPerStrip = 4; },
         [](std::vector<uint8_t>& b) { b.resize(b.size() - 300); }, 0, 0},
        {"Deflate strip damaged", [](TestDngSpec&, TestDngLayout& l) { l.compression = 8; },
         [](std::vector<uint8_t>& b) {
             b[b.size() - 40] ^= 0xff;
             b[b.size() - 39] ^= 0x5a;
         },
         33, 50},
        {"32-bit integer samples",
         [](TestDngSpec&, TestDngLayout& l) {
             l.floatSamples = true;
             l.integer32 = true;
         },
         nullptr, 32, 0},
        {"a filter array colour no plane has",
         [](TestDngSpec& s, TestDngLayout&) {
             s.cfaPattern = {0, 1, 3, 2};
         },
         nullptr, 33, 50},
    };
    for (const Case& c : cases) {
        TestDngSpec spec;
        TestDngLayout layout;
        c.change(spec, layout);
        std::vector<uint8_t> bytes = buildTestDng(spec, layout);
        if (c.damage)
            c.damage(bytes);
        const QString path = dir.filePath(QStringLiteral("case.dng"));
        ASSERT_TRUE(testutils::writeBytes(path, bytes));
        ImageBufferPtr out;
        expectFailure(read(path, out), c.reason, c.info, c.name);
        EXPECT_EQ(out, nullptr) << c.name;
    }

    // Not a DNG: nothing decoded, no size, the default white point.
    const QString text = dir.filePath(QStringLiteral("text.dng"));
    ASSERT_TRUE(testutils::writeBytes(text, {'h', 'e', 'l', 'l', 'o'}));
    ImageIODNG member(text);
    ImageBufferPtr out;
    expectFailure(read(text, out), 0, 0, "not a DNG");
    QSize size(7, 9);
    expectFailure(member.readImageSize(size, false), 0, 0, "size of not a DNG");
    EXPECT_EQ(size, QSize(7, 9));
    double x = 0, y = 0;
    EXPECT_FALSE(member.readWhiteXY(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.3457, 0.3585));
}

TEST_F(ImageIODNGTest, SizeAndWhitePointQueries)
{
    TestDngLayout layout;
    layout.cropOrigin[0] = 2;
    layout.cropSize[0] = 26;
    layout.cropSize[1] = 20;
    layout.defaultScale[0] = 1.0;
    layout.defaultScale[1] = 1.5;
    ImageIODNG member(write(QStringLiteral("query.dng"), TestDngSpec(), layout));
    QSize size;
    // Always Failure: the preview cache asks for the image at the size filled in.
    EXPECT_EQ(member.readImageSize(size, true).code, GenericResultCode::Failure);
    EXPECT_EQ(size, QSize(26, 30));
    double x = 0, y = 0;
    EXPECT_TRUE(member.readWhiteXY(x, y));
    EXPECT_NE(std::make_pair(x, y), std::make_pair(0.3457, 0.3585));

    // A colour description that cannot be built throws inside; the query answers D50.
    TestDngLayout bare;
    bare.omitColorMatrix = true;
    ImageIODNG noProfile(write(QStringLiteral("bare.dng"), TestDngSpec(), bare));
    EXPECT_FALSE(noProfile.readWhiteXY(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.3457, 0.3585));
}

TEST_F(ImageIODNGTest, WritesFailAndCreateNothing)
{
    const QString path = write(QStringLiteral("source.dng"), TestDngSpec());
    ImageIODNG member(path);
    ImageBufferPtr image;
    ASSERT_EQ(read(path, image).code, GenericResultCode::SuccessWithInfo);
    const QString target = dir.filePath(QStringLiteral("written.dng"));
    for (const WriteImageResult& w :
         {member.writeImage(image, target, nullptr), member.writeImage(image, path, {}, target, nullptr)}) {
        EXPECT_EQ(w.code, GenericResultCode::Failure);
        EXPECT_EQ(w.failReason, 0);
        EXPECT_EQ(w.failInfo, 0);
    }
    EXPECT_FALSE(QFile::exists(target));
    ImageBufferPtr mask = image;
    EXPECT_EQ(member.readMask(mask, ReadImageOptions()).code, GenericResultCode::Failure);
    EXPECT_EQ(mask, nullptr);
}

TEST(DngImageBuffers, PlaneCountsAndSampleSizes)
{
    using namespace platform::dng;
    EXPECT_EQ(dngPixelTypeForSampleSize(3), 0u);
    EXPECT_EQ(dngPixelTypeForSampleSize(4), uint32_t(kDngPixelTypeFloat));

    struct Case
    {
        uint32_t planes;
        int channels; // 0: no buffer
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 3}, Case{4, 0}}) {
        DngImage image(DngRect{0, 0, 2, 3}, c.planes, kDngPixelTypeShort);
        auto* s = reinterpret_cast<uint16_t*>(image.data());
        for (uint32_t i = 0; i < 6 * c.planes; ++i)
            s[i] = uint16_t(i);
        const ImageBufferPtr b = bufferFromDngImage(image, 6);
        if (!c.channels) {
            EXPECT_EQ(b, nullptr) << c.planes;
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->organization.colorChannels, c.channels);
        EXPECT_EQ(b->organization.orientation, 6);
        EXPECT_EQ(b->bounds, IntRect(0, 0, 3, 2));
        EXPECT_EQ(b->maxValue, 65535);
        // Pixel (2, 1), last channel: sample ((1 * 3 + 2) * planes + channel).
        const int last = c.channels - 1;
        EXPECT_EQ(*reinterpret_cast<const uint16_t*>(b->SampleAddress(2, 1, last)), 5 * c.planes + uint32_t(last));
    }
}
