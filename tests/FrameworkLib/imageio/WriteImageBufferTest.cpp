#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/imageio/JpegImageIO2.h"
#include "FrameworkLib/imageio/TiffImageIO2.h"
#include "FrameworkLib/imageio/WriteImageBuffer.h"
#include "TiffTestSupport.h"
#include "kslib/KSImageBuffer.h"

namespace {

// A one-row buffer whose pixels hold the given values in every channel.
template <typename T>
std::shared_ptr<KSImageBuffer> rowOf(const std::vector<T>& values, int colours, bool alpha, int maxValue = 0)
{
    PixelOrganization org(colours == 1 ? ColorModelGray : ColorModelRGB, colours, alpha, kColorSpaceSRGB);
    auto image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, int(values.size()), 1), int(sizeof(T)), false);
    if (maxValue)
        image->maxValue = maxValue;
    for (size_t x = 0; x < values.size(); ++x)
        for (int c = 0; c < org.channelCount; ++c)
            std::memcpy(image->PixelAddress(int(x), 0) + c * sizeof(T), &values[x], sizeof(T));
    return image;
}

class WriteImageBufferTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Sample c of every pixel of the written TIFF's first row.
    std::vector<uint32_t> tiffRow(const KSImageBuffer& image, int c, int* channels = nullptr)
    {
        const QString path = dir.filePath("out.tif");
        EXPECT_EQ(writeImage(image, path, MediaFileType_TIFF).code, GenericResultCode::Success);
        ImageBufferPtr back;
        EXPECT_TRUE(TiffImageIO2(path).read(back, ReadImageOptions()).Succeeded());
        if (!back)
            return {};
        EXPECT_EQ(back->sampleBytes, 2);
        if (channels)
            *channels = back->organization.channelCount;
        std::vector<uint32_t> values;
        for (int x = 0; x < back->bounds.Width(); ++x)
            values.push_back(reinterpret_cast<const uint16_t*>(back->PixelAddress(x, 0))[c]);
        return values;
    }

    // Channel c of every pixel of the written PNG's first row.
    std::vector<uint32_t> pngRow(const KSImageBuffer& image, int c)
    {
        const QString path = dir.filePath("out.png");
        EXPECT_EQ(writeImage(image, path, MediaFileType_PNG).code, GenericResultCode::Success);
        const QImage back(path);
        EXPECT_FALSE(back.hasAlphaChannel());
        std::vector<uint32_t> values;
        for (int x = 0; x < back.width(); ++x) {
            const QRgb p = back.pixel(x, 0);
            values.push_back(uint32_t(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p)));
        }
        return values;
    }
};

using Values = std::vector<uint32_t>;

TEST_F(WriteImageBufferTest, IntegerSamplesAreScaledFromTheirMaximum)
{
    // 8-bit RGBA: PNG drops the alpha; TIFF keeps four plain channels times 257.
    const auto rgba = rowOf<uint8_t>({0, 1, 128, 255}, 3, true);
    int channels = 0;
    EXPECT_EQ(tiffRow(*rgba, 3, &channels), (Values{0, 257, 32896, 65535}));
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(pngRow(*rgba, 2), (Values{0, 1, 128, 255}));

    // Grey spreads to three channels.
    const auto grey = rowOf<uint8_t>({0, 255}, 1, false);
    EXPECT_EQ(tiffRow(*grey, 0, &channels), (Values{0, 65535}));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(tiffRow(*grey, 2), (Values{0, 65535}));

    // The program's 16-bit scale.
    const auto half = rowOf<uint16_t>({0, 16384, 32768}, 3, false);
    EXPECT_EQ(tiffRow(*half, 1), (Values{0, 32768, 65535}));
    EXPECT_EQ(pngRow(*half, 1), (Values{0, 128, 255}));

    // Files' full 16-bit scale: no product wraps and no byte overflows.
    const auto full = rowOf<uint16_t>({40000, 65535}, 3, false, 65535);
    EXPECT_EQ(tiffRow(*full, 0), (Values{40000, 65535}));
    EXPECT_EQ(pngRow(*full, 0), (Values{156, 255}));
    const auto fullGrey = rowOf<uint16_t>({40000, 65535}, 1, false, 65535);
    EXPECT_EQ(tiffRow(*fullGrey, 1), (Values{40000, 65535}));
    EXPECT_EQ(pngRow(*fullGrey, 1), (Values{156, 255}));
}

TEST_F(WriteImageBufferTest, FloatsAreClampedAndScaled)
{
    const auto floats = rowOf<float>({-0.5f, 0.5f, 1.5f, std::nanf("")}, 3, false);
    EXPECT_EQ(pngRow(*floats, 0), (Values{0, 127, 255, 0}));
    EXPECT_EQ(tiffRow(*floats, 2), (Values{0, 32768, 65535, 0}));
    const auto grey = rowOf<float>({0.25f}, 1, false);
    EXPECT_EQ(tiffRow(*grey, 2), (Values{16384}));
}

TEST_F(WriteImageBufferTest, ABufferOfTheTargetLayoutIsWrittenAsItIs)
{
    // Only the buffer itself carries its profile bytes: a converted copy names the code alone.
    const IccBytes adobe = ColorManager::iccDataFor(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceAdobeRGB));
    for (const int sampleBytes : {1, 2}) {
        SCOPED_TRACE(sampleBytes);
        PixelOrganization org(ColorModelRGB, 3, false, kColorSpaceICCProfile);
        org.iccProfile = adobe;
        KSImageBuffer image(org, IntRect(0, 0, 16, 16), sampleBytes, false);
        std::memset(image.data, 0, size_t(image.rowBytes) * 16);
        const QString path = dir.filePath("own.jpg");
        ASSERT_EQ(writeImage(image, path, MediaFileType_JPEG).code, GenericResultCode::Success);
        ImageBufferPtr back;
        ASSERT_TRUE(decodeJpeg(QVariant(path), back, ReadImageOptions(), false).Succeeded());
        if (sampleBytes == 1) {
            EXPECT_EQ(back->organization.colorSpace, kColorSpaceICCProfile);
            ASSERT_NE(back->organization.iccProfile, nullptr);
            EXPECT_EQ(*back->organization.iccProfile, *adobe);
        } else {
            EXPECT_EQ(back->organization.iccProfile, nullptr);
        }
    }
}

TEST_F(WriteImageBufferTest, PlanarBuffersWriteAsTheirInterleavedEquivalent)
{
    const int width = 5;
    KSImageBuffer planar(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, width, 2), 1, false);
    KSImageBuffer interleaved(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, width, 2), 1, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto v = uint8_t(tiffTestSample(x, y, c, 8));
                *planar.SampleAddress(x, y, c) = v;
                interleaved.PixelAddress(x, y)[c] = v;
            }
    const QString a = dir.filePath("planar.tif");
    const QString b = dir.filePath("interleaved.tif");
    ASSERT_EQ(writeImage(planar, a, MediaFileType_TIFF).code, GenericResultCode::Success);
    ASSERT_EQ(writeImage(interleaved, b, MediaFileType_TIFF).code, GenericResultCode::Success);
    ImageBufferPtr fromPlanar;
    ImageBufferPtr fromInterleaved;
    ASSERT_TRUE(TiffImageIO2(a).read(fromPlanar, ReadImageOptions()).Succeeded());
    ASSERT_TRUE(TiffImageIO2(b).read(fromInterleaved, ReadImageOptions()).Succeeded());
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(fromPlanar->PixelAddress(0, y), fromInterleaved->PixelAddress(0, y), width * 3 * 2), 0);
}

TEST_F(WriteImageBufferTest, UnwritableBuffersAndKindsAreRefused)
{
    const QString path = dir.filePath("refused");
    KSImageBuffer doubles(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 2), 8, false);
    auto zeroMax = rowOf<uint16_t>({1, 2}, 3, false);
    zeroMax->maxValue = 0;
    const auto fine = rowOf<uint8_t>({1, 2}, 3, false);
    struct Case
    {
        const char* name;
        const KSImageBuffer& image;
        int kind;
    };
    const Case cases[] = {
        {"8-byte samples", doubles, MediaFileType_TIFF},
        {"maximum 0", *zeroMax, MediaFileType_TIFF},
        {"no writer", *fine, 0},
        {"raw", *fine, MediaFileType_Raw},
        {"dng", *fine, MediaFileType_DNG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeImage(c.image, path, c.kind).code, GenericResultCode::Failure);
        EXPECT_FALSE(QFile::exists(path));
    }
}

} // namespace
