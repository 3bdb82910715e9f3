#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/raw/ColorConversionContext.h"
#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/rawdevelop/RawDevelopEntries.h"
#include "FrameworkLib/rawdevelop/RawReaderContext.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "RawDevelopFixtures.h"
#include "common/TestDng.h"
#include "common/TestUtils.h"

using namespace develop;

namespace {

// A grey scene: every sample 20000 whatever its colour.
uint16_t greyPixel(int, int)
{
    return 20000;
}

// Writes a grey DNG with the given CFA and opens and unpacks it.
std::shared_ptr<RawDecoder> openGreyDng(const testutils::TempDir& dir, int cfaSize)
{
    testutils::TestDngSpec spec;
    spec.width = 48;
    spec.height = 36;
    spec.pixel = greyPixel;
    if (cfaSize == 6) {
        spec.cfaRows = spec.cfaCols = 6;
        spec.cfaPattern.clear();
        for (const auto& row : xtrans())
            for (int c : row)
                spec.cfaPattern.push_back(uint8_t(c));
    }
    const QString path = dir.filePath(QStringLiteral("grey%1.dng").arg(cfaSize));
    if (!testutils::writeTestDng(path, spec))
        return nullptr;
    auto decoder = createLibRaw();
    if (decoder->open_file(path.toLocal8Bit().constData()) != LIBRAW_SUCCESS || decoder->unpack() != LIBRAW_SUCCESS)
        return nullptr;
    return decoder;
}

// The unpacked mosaic as a three-channel image, each sample in the channel of its colour.
std::shared_ptr<KSImageBuffer> mosaicOf(RawDecoder& decoder, const CfaPattern& pattern)
{
    const auto& s = decoder.imgdata.sizes;
    const uint16_t* raw = decoder.imgdata.rawdata.raw_image;
    if (!raw)
        return nullptr;
    return mosaicImage(IntRect(0, 0, s.width, s.height), pattern, [&](int x, int y, int) {
        return raw[size_t(y + s.top_margin) * s.raw_pitch / 2 + size_t(x + s.left_margin)];
    });
}

const std::array<std::array<float, 4>, 3> kIdentity
    = {{{1.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}}};

TiledDevelopRequest greyRequest(const CfaPattern& pattern)
{
    TiledDevelopRequest r;
    r.pattern = pattern;
    r.channelLevels = {1.f, 1.f, 1.f, 1.f};
    r.cameraMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    r.outputColorSpace = 1000;
    r.demosaicLevel = 1;
    return r;
}

TEST(RawDevelopEntries, TiledDevelopOfASyntheticDng)
{
    testutils::TempDir dir;
    for (int cfa : {2, 6}) {
        SCOPED_TRACE(cfa);
        auto decoder = openGreyDng(dir, cfa);
        ASSERT_NE(decoder, nullptr);
        const CfaPattern pattern = cfa == 6 ? xtrans() : rggb4();
        auto source = mosaicOf(*decoder, pattern);
        ASSERT_NE(source, nullptr);
        auto destination = rgb16(source->bounds);
        RawReaderContext record;
        ASSERT_TRUE(DevelopRawTiled(record, source, destination, greyRequest(pattern), nullptr));
        // Grey in, grey out: the 1/2.2 gamma of 20000.
        const int expected = int(std::floor(std::pow(20000 / 65535.0, 1 / 2.2) * 65535.0));
        for (int y = 4; y < 32; y += 5)
            for (int x = 4; x < 44; x += 5)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(at(*destination, x, y)[c], expected, 40) << x << "," << y << " " << c;

        // Conversion mode 1 never demosaics: the other channels stay empty.
        TiledDevelopRequest linear = greyRequest(pattern);
        linear.conversionMode = 1;
        auto undeveloped = rgb16(source->bounds);
        ASSERT_TRUE(DevelopRawTiled(record, source, undeveloped, linear, nullptr));
        const int own = colourOf(pattern, 10, 10);
        EXPECT_EQ(at(*undeveloped, 10, 10)[(own + 1) % 3], 0);
        EXPECT_NEAR(at(*undeveloped, 10, 10)[own], expected, 2);
    }
}

TEST(RawDevelopEntries, DirectDevelopOfASyntheticDng)
{
    testutils::TempDir dir;
    RawReaderContext record;
    const float values[3] = {1.f, 1.f, 1.f};
    // X-Trans also through its workspace method (3).
    for (const std::pair<int, int>& cfaAndMethod : {std::make_pair(2, 1), std::make_pair(6, 1), std::make_pair(6, 3)}) {
        const int cfa = cfaAndMethod.first;
        SCOPED_TRACE(cfa * 10 + cfaAndMethod.second);
        auto decoder = openGreyDng(dir, cfa);
        ASSERT_NE(decoder, nullptr);
        const CfaPattern pattern = cfa == 6 ? xtrans() : rggb4();
        auto image = mosaicOf(*decoder, pattern);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(DevelopRawDirect(record, *image, pattern, 0, 0, 0, 0.f, values, kIdentity, cfaAndMethod.second));
        for (int y = 6; y < 30; y += 4)
            for (int x = 6; x < 42; x += 4)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(at(*image, x, y)[c], 20000, 8) << x << "," << y << " " << c;
    }
    auto image = mosaicImage(IntRect(0, 0, 16, 16), rggb4(), [](int, int, int) { return 1000; });
    EXPECT_FALSE(DevelopRawDirect(record, *image, rggb4(), 0, 0, 1, 0.f, values, kIdentity, 1)); // kind 1, 4 rows
    EXPECT_FALSE(DevelopRawDirect(record, *image, rggb4(), 0, 0, 0, 0.f, values, kIdentity, 0)); // method 0
    EXPECT_FALSE(DevelopRawDirect(record, *image, rggb4(), 0, 0, 2, 0.f, values, kIdentity, 1)); // kind 2
    EXPECT_FALSE(DevelopRawDirect(record, *image, {{0, 1}, {1, 2}}, 0, 0, 0, 0.f, values, kIdentity, 1));
}

TEST(RawDevelopEntries, DecoderDevelopOfASyntheticDng)
{
    testutils::TempDir dir;
    struct Case
    {
        int bits;
        int shrink;
        int width;
        int height;
    } cases[] = {{16, 1, 48, 36}, {8, 1, 48, 36}, {16, 2, 24, 18}, {16, 5, 10, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits * 100 + c.shrink);
        auto decoder = openGreyDng(dir, 2);
        ASSERT_NE(decoder, nullptr);
        RawReaderContext record;
        std::shared_ptr<KSImageBuffer> result;
        ASSERT_TRUE(DevelopWithLibRaw(record, *decoder, result, c.bits, 1000, c.shrink, {}));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->bounds, IntRect(0, 0, c.width, c.height));
        EXPECT_EQ(result->sampleBytes, c.bits / 8);
        EXPECT_EQ(result->organization.colorSpace, kColorSpaceICCProfile);
        ASSERT_TRUE(result->organization.iccProfile);
        EXPECT_GT(result->organization.iccProfile->size(), 128u);
        EXPECT_TRUE(record.size.probed);
        EXPECT_EQ(record.size.visibleWidth, 48);
        const unsigned char* p = result->PixelAddress(c.width / 2, c.height / 2);
        EXPECT_GT(c.bits == 16 ? reinterpret_cast<const uint16_t*>(p)[1] : p[1], 0);
        EXPECT_EQ(decoder->imgdata.image, nullptr); // released
    }

    // An abort after the develop gives no image and false.
    auto decoder = openGreyDng(dir, 2);
    ASSERT_NE(decoder, nullptr);
    ProgressAbortDelegate abort;
    abort.setAborted(true);
    RawReaderContext record;
    std::shared_ptr<KSImageBuffer> result;
    EXPECT_FALSE(DevelopWithLibRaw(record, *decoder, result, 16, 1000, 1, {&abort, 0}));
    EXPECT_EQ(result, nullptr);
    auto other = openGreyDng(dir, 2);
    EXPECT_FALSE(DevelopWithLibRaw(record, *other, result, 12, 1000, 1, {}));
}

TEST(RawDevelopEntries, DecoderOutputSpaceAndEmbeddedProfiles)
{
    struct Space
    {
        int code;
        int output;
    } spaces[] = {{1000, 1}, {1001, 1}, {1002, 2}, {1003, 4}, {1004, 1}, {1005, 3}, {1103, 1}, {1006, 1}};
    for (const Space& s : spaces)
        EXPECT_EQ(libRawOutputColor(s.code), s.output) << s.code;

    std::vector<unsigned char> profile(300, 7);
    const auto declare = [&](uint32_t n) {
        profile[0] = uint8_t(n >> 24);
        profile[1] = uint8_t(n >> 16);
        profile[2] = uint8_t(n >> 8);
        profile[3] = uint8_t(n);
    };
    declare(300);
    EXPECT_EQ(validEmbeddedProfile(profile.data(), 300).size(), 300u);
    EXPECT_TRUE(validEmbeddedProfile(profile.data(), 299).empty()); // length disagrees
    declare(100);
    EXPECT_TRUE(validEmbeddedProfile(profile.data(), 100).empty()); // shorter than a header
    std::vector<unsigned char> big(10000, 0);
    big[2] = 0x27;
    big[3] = 0x10; // 10000
    EXPECT_TRUE(validEmbeddedProfile(big.data(), 10000).empty());
    EXPECT_TRUE(validEmbeddedProfile(nullptr, 300).empty());
}

TEST(RawDevelopEntries, FinishingSetsOrientationAndColourDescriptor)
{
    const ColorConversionContext colours;
    const std::vector<unsigned char> embedded(200, 9);
    struct Case
    {
        int output;
        std::vector<unsigned char> embedded;
        int space;
        const std::vector<unsigned char>* bytes;
    } cases[] = {
        {1, {}, kColorSpaceICCProfile, &colours.sRgbProfile},
        {7, {}, kColorSpaceICCProfile, &colours.sRgbProfile},
        {2, {}, kColorSpaceICCProfile, &colours.adobeRgbProfile},
        {4, {}, kColorSpaceICCProfile, &colours.proPhotoProfile},
        {3, {}, kColorSpaceWideGamutRGB, nullptr},
        {4, embedded, kColorSpaceICCProfile, &embedded}, // the embedded profile wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        PixelOrganization org(ColorModelRGB, 3, false);
        org.orientation = 6;
        org.iccProfile = std::make_shared<const std::vector<unsigned char>>(3, 1);
        KSImageBuffer image(org, IntRect(0, 0, 2, 2), 2, false);
        FinishDevelopedImage(image, c.output, c.embedded);
        EXPECT_EQ(image.organization.orientation, 1);
        EXPECT_EQ(image.organization.colorSpace, c.space);
        if (c.bytes) {
            ASSERT_TRUE(image.organization.iccProfile);
            EXPECT_EQ(*image.organization.iccProfile, *c.bytes);
        } else {
            EXPECT_FALSE(image.organization.iccProfile);
        }
    }
}

TEST(RawDevelopEntries, ThumbnailFactsOnlyFromAThumbnail)
{
    testutils::TempDir dir;
    auto decoder = openGreyDng(dir, 2);
    ASSERT_NE(decoder, nullptr);
    RawReaderContext record;
    record.aspectWidth = 3;
    record.aspectHeight = 2;
    EXPECT_FALSE(ReadThumbnailFacts(record, *decoder, 0, kLargestThumbnailSide)); // not asked
    EXPECT_FALSE(ReadThumbnailFacts(record, *decoder, 1, kLargestThumbnailSide)); // the file has none
    EXPECT_EQ(record.aspectWidth, 3);
    EXPECT_EQ(record.aspectHeight, 2);
}

TEST(RawDevelopEntries, ColourCorrectionOnlyForACast)
{
    const IntRect bounds(0, 0, 20, 20);
    auto source = rgb16(bounds);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            at(*source, x, y)[0] = 1000;
            at(*source, x, y)[1] = 2000;
            at(*source, x, y)[2] = 3000;
        }
    const std::array<float, 9> swap = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    const std::array<float, 3> offset = {0, 0, 0};

    RawReaderContext neutral;
    neutral.statistics[0] = neutral.statistics[1] = 1.f;
    neutral.channelStatistics[0] = neutral.channelStatistics[1] = neutral.channelStatistics[2] = 50.f;
    for (auto& row : neutral.statisticsTable)
        for (float& v : row)
            v = 9.f;
    auto destination = rgb16(bounds);
    EXPECT_FALSE(CorrectColourTiled(neutral, source, destination, true, swap, offset, 0, nullptr));

    RawReaderContext cast = neutral;
    cast.channelStatistics[2] = 80.f;
    EXPECT_FALSE(CorrectColourTiled(cast, source, destination, false, swap, offset, 0, nullptr));
    RawReaderContext noStatistics = cast;
    noStatistics.statistics[1] = 0.f;
    EXPECT_FALSE(CorrectColourTiled(noStatistics, source, destination, true, swap, offset, 0, nullptr));
    RawReaderContext lumaOnly = cast;
    lumaOnly.lumaOnly = true;
    EXPECT_FALSE(CorrectColourTiled(lumaOnly, source, destination, true, swap, offset, 0, nullptr));
    EXPECT_EQ(at(*destination, 5, 5)[0], 0);

    ASSERT_TRUE(CorrectColourTiled(cast, source, destination, true, swap, offset, 0, nullptr));
    EXPECT_EQ(at(*destination, 5, 5)[0], 3000);
    EXPECT_EQ(at(*destination, 5, 5)[1], 2000);
    EXPECT_EQ(at(*destination, 5, 5)[2], 1000);
}

TEST(RawDevelopEntries, LensModesDevelopThroughTheirRecord)
{
    // A ramp across the image, so that any displacement shows.
    const IntRect bounds(0, 0, 48, 40);
    auto source = mosaicImage(bounds, rggb4(), [](int x, int y, int) { return 2000 + 900 * x + 300 * y; });
    const auto develop = [&](int mode, float c1, int pairs) {
        auto destination = rgb16(bounds);
        TiledDevelopRequest request = greyRequest(rggb4());
        request.lensMode = mode;
        request.lensImageRect = bounds;
        LensPolynomialModel model;
        model.kind = 2;
        model.c1 = c1;
        std::memcpy(request.lensValues.data(), &model, sizeof model);
        for (int i = 0; i < pairs; ++i) {
            request.lensPointsA.push_back({float(4 + 9 * i), float(3 + 7 * i)});
            request.lensPointsB.push_back({float(4 + 9 * i), float(3 + 7 * i)});
        }
        RawReaderContext record;
        EXPECT_TRUE(DevelopRawTiled(record, source, destination, request, nullptr)) << mode;
        return destination;
    };
    const auto plain = develop(0, 0.f, 0);
    // The largest difference of any sample: the resampler works through a radius table, so an
    // identity mapping may round a sample by one.
    const auto largestDifference = [](const KSImageBuffer& a, const KSImageBuffer& b) {
        int largest = 0;
        for (int y = a.bounds.top; y < a.bounds.bottom; ++y) {
            const auto* p = reinterpret_cast<const uint16_t*>(a.PixelAddress(a.bounds.left, y));
            const auto* q = reinterpret_cast<const uint16_t*>(b.PixelAddress(b.bounds.left, y));
            for (int i = 0; i < a.bounds.Width() * 3; ++i)
                largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
        }
        return largest;
    };
    const auto sameRows = [&](const KSImageBuffer& a, const KSImageBuffer& b) { return largestDifference(a, b) <= 1; };
    // A polynomial without distortion leaves the develop as it was; a barrel moves pixels off
    // the centre; two point pairs are too few to fit, so the values stand.
    EXPECT_TRUE(sameRows(*develop(2, 0.f, 0), *plain));
    const auto barrel = develop(2, 0.08f, 0);
    EXPECT_FALSE(sameRows(*barrel, *plain));
    EXPECT_TRUE(sameRows(*develop(3, 0.08f, 2), *barrel));
    // A calibration block of zeros with no model kind corrects nothing either.
    EXPECT_TRUE(sameRows(*develop(1, 0.f, 0), *plain));
}

} // namespace

namespace {

TEST(RawDevelopEntries, ToneTableBuilders)
{
    const ColorConversionContext colours;
    std::vector<int32_t> curve, ramp, second;
    BuildToneTableA(colours, curve, 65536, 0.f);
    BuildToneTableA(colours, ramp, 65536, -0.5f);
    BuildToneTableB(colours, second, 65536, 0.f);
    ASSERT_EQ(curve.size(), 65536u);
    EXPECT_EQ(curve[0], 0);
    EXPECT_NEAR(curve[65535], 65535, 1);
    // Below the joint the polynomial lifts the shadows: 14.841116 x^2 + x - 46.038177 x^3.
    const double x = 6554 / 65535.0;
    EXPECT_EQ(curve[6554], int32_t(std::floor((14.841116 * x * x + x - 46.038177 * x * x * x) * 65535.0)));
    EXPECT_EQ(ramp[1234], 1234);
    EXPECT_EQ(second[1234], 1234); // B is straight for a parameter of 0
}

} // namespace
