#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "JpegTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

class JpegImageIO2Test : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    QString write(const QString& name, const TestJpeg& spec) { return write(name, encodeTestJpeg(spec)); }

    static ReadImageOptions request(int width, int height)
    {
        ReadImageOptions options;
        options.width = width;
        options.height = height;
        return options;
    }
};

// A small JPEG whose frame header claims another size: enough for every check made before
// the pixels are decoded.
QByteArray withClaimedSize(QByteArray bytes, int width, int height)
{
    for (int i = 2; i + 8 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xFF && (uchar(bytes[i + 1]) == 0xC0 || uchar(bytes[i + 1]) == 0xC2)) {
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height & 0xFF);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width & 0xFF);
            break;
        }
    }
    return bytes;
}

void expectFailure(const ReadImageResult& r, int reason, int info)
{
    EXPECT_EQ(r.code, GenericResultCode::Failure);
    EXPECT_EQ(r.failReason, reason);
    EXPECT_EQ(r.failInfo, info);
}

} // namespace

TEST_F(JpegImageIO2Test, ScaleCoversTheRequestWithTheSmallestListedFactor)
{
    struct Case
    {
        int storedW, storedH, askW, askH, outW, outH;
    };
    const Case cases[] = {
        {4000, 3000, 400, 300, 500, 375}, // ratio 0.1: below every factor, 1/8
        {1000, 1000, 1200, 1200, 1250, 1250}, // enlarging: 5/4
        {1000, 1000, 500, 500, 500, 500}, // ratio 0.5 takes 1/2 itself
        {1000, 1000, 125, 125, 125, 125}, // ratio 0.125 takes 1/8 itself
        {640, 480, -1, -1, 640, 480}, // full size
        {640, 480, 640, 480, 640, 480}, // the stored size is full size
    };
    for (const Case& c : cases) {
        TestJpeg spec;
        spec.width = c.storedW;
        spec.height = c.storedH;
        spec.components = 1;
        spec.quality = 50;
        ImageBufferPtr out;
        const ReadImageResult r = decodeJpeg(QVariant(write("scale.jpg", spec)), out, request(c.askW, c.askH), false);
        ASSERT_EQ(r.code, GenericResultCode::SuccessWithInfo) << c.storedW << " " << c.askW;
        EXPECT_EQ(r.successInfo, ReadImageSuccessInfo::Decoded);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->bounds.Width(), c.outW) << c.storedW << " asked " << c.askW;
        EXPECT_EQ(out->bounds.Height(), c.outH) << c.storedW << " asked " << c.askW;
    }
}

TEST_F(JpegImageIO2Test, ExactSizeRefusesEnlargement)
{
    TestJpeg spec;
    spec.width = 1000;
    spec.height = 1000;
    spec.components = 1;
    const QString path = write("exact.jpg", spec);
    ImageBufferPtr out;
    expectFailure(decodeJpeg(QVariant(path), out, request(1200, 1200), true), 35, 57);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(decodeJpeg(QVariant(path), out, request(500, 500), true).Succeeded());
}

TEST_F(JpegImageIO2Test, FullSizePixelsMatchAReferenceDecoder)
{
    TestJpeg spec;
    spec.width = 96;
    spec.height = 80;
    spec.components = 1; // no chroma: the two decoders differ by their DCT only
    const QString path = write("full.jpg", spec);
    ImageBufferPtr out;
    ASSERT_TRUE(decodeJpeg(QVariant(path), out, ReadImageOptions(), false).Succeeded());
    const QImage reference = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(out->bounds.Width(), reference.width());
    EXPECT_EQ(out->organization.colorSpace, kColorSpaceSRGB);
    int worst = 0;
    for (int y = 0; y < reference.height(); ++y) {
        const uchar* ref = reference.constScanLine(y);
        const uchar* got = out->PixelAddress(0, y);
        for (int i = 0; i < reference.width(); ++i)
            worst = std::max(worst, std::abs(int(ref[i]) - int(got[i])));
    }
    // The float DCT and the reference's integer DCT differ by rounding only.
    EXPECT_LE(worst, 1);
}

TEST_F(JpegImageIO2Test, OrientationTurnsTheRequestIntoStoredOrientation)
{
    TestJpeg spec;
    spec.width = 800;
    spec.height = 600;
    const QString path = write("turned.jpg", spec);
    setExifNumbers(path, {{"Exif.Image.Orientation", 6}});
    ImageBufferPtr out;
    // 300 by 400 in display orientation is 400 by 300 stored: half size.
    ASSERT_TRUE(decodeJpeg(QVariant(path), out, request(300, 400), false).Succeeded());
    EXPECT_EQ(out->bounds.Width(), 400);
    EXPECT_EQ(out->bounds.Height(), 300);
    EXPECT_EQ(out->organization.orientation, 6);

    // The member turns the pixels upright.
    JpegImageIO2 reader(path);
    ImageBufferPtr upright;
    ASSERT_TRUE(reader.read(upright, request(300, 400)).Succeeded());
    EXPECT_EQ(upright->bounds.Width(), 300);
    EXPECT_EQ(upright->bounds.Height(), 400);

    QSize size;
    ASSERT_EQ(reader.readImageSize(size, false).code, GenericResultCode::Success);
    EXPECT_EQ(size, QSize(800, 600));
    setExifNumbers(path, {{"Exif.Image.Orientation", 8}});
    ASSERT_EQ(reader.readImageSize(size, true).code, GenericResultCode::Success);
    EXPECT_EQ(size, QSize(600, 800));
}

TEST_F(JpegImageIO2Test, GreyGivesOneChannelAndCmykIsRefused)
{
    TestJpeg grey;
    grey.components = 1;
    ImageBufferPtr out;
    ASSERT_TRUE(decodeJpeg(QVariant(write("grey.jpg", grey)), out, ReadImageOptions(), false).Succeeded());
    EXPECT_EQ(out->organization.colorModel, ColorModelGray);
    EXPECT_EQ(out->organization.channelCount, 1);

    TestJpeg cmyk;
    cmyk.components = 4;
    const QString path = write("cmyk.jpg", cmyk);
    out.reset();
    expectFailure(decodeJpeg(QVariant(path), out, ReadImageOptions(), false), 32, 48);
    EXPECT_EQ(out, nullptr);
    expectFailure(checkJpegDecodable(path, true), 32, 48);
    EXPECT_EQ(checkJpegDecodable(write("ok.jpg", TestJpeg()), true).code, GenericResultCode::Success);
}

TEST_F(JpegImageIO2Test, EmbeddedProfileChunksJoinInSequenceOrder)
{
    const IccBytes srgb = ColorManager::serializeProfile(ColorManager::createSRGBProfile());
    ASSERT_TRUE(srgb && srgb->size() > 30);
    const QByteArray profile(reinterpret_cast<const char*>(srgb->data()), int(srgb->size()));
    const int third = profile.size() / 3;
    const QByteArray parts[3] = {profile.left(third), profile.mid(third, third), profile.mid(2 * third)};

    struct Case
    {
        std::vector<int> sequence; // chunk numbers in file order
        int exifColorSpace; // 0: none
        int32_t expected;
    };
    const Case cases[] = {
        {{2, 3, 1}, 0, kColorSpaceICCProfile}, {{1, 3}, 0, kColorSpaceSRGB}, // a missing chunk drops the profile
        {{1, 3}, 2, kColorSpaceAdobeRGB},      {{}, 2, kColorSpaceAdobeRGB},
        {{1, 2, 2, 3}, 0, kColorSpaceSRGB}, // a repeated chunk too
    };
    for (const Case& c : cases) {
        TestJpeg spec;
        for (int n : c.sequence)
            spec.app2Chunks.push_back(iccChunk(n, 3, parts[n - 1]));
        if (c.exifColorSpace)
            spec.exif = exifSegment({{"Exif.Photo.ColorSpace", c.exifColorSpace}});
        const QString path = write("icc.jpg", spec);
        ImageBufferPtr out;
        const ReadImageResult r = decodeJpeg(QVariant(path), out, ReadImageOptions(), false);
        ASSERT_TRUE(r.Succeeded()) << c.sequence.size() << " " << r.failReason << " " << r.failInfo;
        EXPECT_EQ(out->organization.colorSpace, c.expected) << c.sequence.size();
        if (c.expected == kColorSpaceICCProfile) {
            ASSERT_TRUE(out->organization.iccProfile);
            EXPECT_EQ(*out->organization.iccProfile, *srgb);
        } else {
            EXPECT_FALSE(out->organization.iccProfile);
        }
    }
}

TEST_F(JpegImageIO2Test, MissingDamagedAndEmptySources)
{
    const QString missing = dir.filePath("absent.jpg");
    ImageBufferPtr out;
    expectFailure(decodeJpeg(QVariant(missing), out, ReadImageOptions(), false), 33, 49);
    EXPECT_EQ(checkJpegDecodable(missing, true).code, GenericResultCode::Success);
    QSize size;
    expectFailure(JpegImageIO2(missing).readImageSize(size, true), 0, 0);

    // A marker segment whose length is impossible: the metadata library gives up first.
    const QByteArray damaged = QByteArray::fromHex("FFD8FFE10001") + encodeTestJpeg(TestJpeg()).mid(2);
    expectFailure(decodeJpeg(QVariant(write("damaged.jpg", damaged)), out, ReadImageOptions(), false), 33, 50);
    expectFailure(decodeJpegBytes(damaged, out, ReadImageOptions(), false), 33, 50);
    expectFailure(decodeJpegBytes(QByteArray(), out, ReadImageOptions(), false), 33, 50);

    // Not a JPEG at all: no header.
    expectFailure(decodeJpeg(QVariant(write("text.jpg", QByteArray("hello"))), out, ReadImageOptions(), false), 33, 49);
    expectFailure(checkJpegDecodable(dir.filePath("text.jpg"), false), 33, 49);
    // Cut inside the pixel data: the library pads the rest with a warning; never a crash.
    const QByteArray whole = encodeTestJpeg(TestJpeg());
    const ReadImageResult cut = decodeJpegBytes(whole.left(whole.size() / 2), out, ReadImageOptions(), false);
    EXPECT_EQ(cut.Succeeded(), out != nullptr);
    EXPECT_EQ(decodeJpegBytes(whole, out, ReadImageOptions(), false).code, GenericResultCode::SuccessWithInfo);
    EXPECT_NE(out, nullptr);
}

TEST_F(JpegImageIO2Test, PixelLimitHoldsForEveryOutputBeforeAllocation)
{
    TestJpeg spec;
    spec.width = 16;
    spec.height = 16;
    const QByteArray small = encodeTestJpeg(spec);
    ImageBufferPtr out;
    // 30000 x 30000 at full size, and 20000 x 20000 enlarged 2/1: both beyond the limit.
    expectFailure(decodeJpegBytes(withClaimedSize(small, 30000, 30000), out, ReadImageOptions(), false), 35, 56);
    expectFailure(decodeJpegBytes(withClaimedSize(small, 20000, 20000), out, request(40000, 40000), false), 35, 56);
    EXPECT_EQ(out, nullptr);
    const QString path = write("huge.jpg", withClaimedSize(small, 30000, 30000));
    expectFailure(checkJpegDecodable(path, true), 32, 58);
    EXPECT_EQ(checkJpegDecodable(path, false).code, GenericResultCode::Success);
}

TEST_F(JpegImageIO2Test, AbortLeavesNoBuffer)
{
    TestJpeg spec;
    spec.height = 300;
    const QString path = write("abort.jpg", spec);
    ReadImageOptions options;
    options.progress = std::make_shared<ProgressAbortDelegate>();
    options.progress->setAborted(true);
    ImageBufferPtr out;
    const ReadImageResult decoded = decodeJpeg(QVariant(path), out, options, false);
    EXPECT_EQ(decoded.code, GenericResultCode::Aborted);
    EXPECT_EQ(out, nullptr);
    // Aborted before the member starts: a plain failure.
    EXPECT_EQ(JpegImageIO2(path).read(out, options).code, GenericResultCode::Failure);
    EXPECT_EQ(out, nullptr);
}

TEST_F(JpegImageIO2Test, MemberReadsThroughTheFamilyAndRefusesToWriteNoImage)
{
    const QString path = write("family.jpg", TestJpeg());
    const auto reader = ImageIO2::createReaderForPath(path);
    ASSERT_NE(reader, nullptr);
    ImageBufferPtr out;
    EXPECT_EQ(readImage(path, out).code, GenericResultCode::SuccessWithInfo);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bounds.Width(), 64);
    EXPECT_EQ(reader->readMask(out, ReadImageOptions()).code, GenericResultCode::Failure);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(reader->writeImage(out, dir.filePath("w.jpg"), nullptr).code, GenericResultCode::Failure);
}
