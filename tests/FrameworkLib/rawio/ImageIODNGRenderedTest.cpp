#include <gtest/gtest.h>

#include <cstring>

#include <QTemporaryDir>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/ImageIODNG.h"
#include "FrameworkLib/rawio/RawFileServices.h"
#include "common/TestDng.h"
#include "common/TestLinearDng.h"
#include "kslib/KSImageBuffer.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngRender.h"

using testutils::buildLinearDng;
using testutils::TestLinearDng;

namespace {

// The rendered road needs none of the raw services; they are installed so that the files
// the raw road takes develop too, and put back afterwards.
class ImageIODNGRenderedTest : public ::testing::Test
{
protected:
    ImageIODNGRenderedTest() : dng_(Service<DngRawServices>::get()) { installRawFileServices(); }
    ~ImageIODNGRenderedTest() override { Service<DngRawServices>::install(dng_); }

    QString write(const std::vector<uint8_t>& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("file%1.dng").arg(++count_));
        return testutils::writeBytes(path, bytes) ? path : QString();
    }

    ReadImageResult read(const QString& path, ImageBufferPtr& out)
    {
        return ImageIODNG(path).read(out, ReadImageOptions());
    }

    QTemporaryDir dir;

private:
    std::shared_ptr<DngRawServices> dng_;
    int count_ = 0;
};

float grey(int, int, int)
{
    return 0.3f;
}

TestLinearDng greyBayer()
{
    TestLinearDng spec;
    spec.mosaic = true;
    spec.cfaPattern = {0, 1, 1, 2};
    spec.value = grey;
    return spec;
}

void expectFailure(const ReadImageResult& r, int reason, int info, const char* what)
{
    EXPECT_EQ(r.code, GenericResultCode::Failure) << what;
    EXPECT_EQ(r.failReason, reason) << what;
    EXPECT_EQ(r.failInfo, info) << what;
}

} // namespace

TEST_F(ImageIODNGRenderedTest, LinearDngsReadAsProPhotoOfTheRenderedSizeWithoutARecord)
{
    TestLinearDng spec;
    spec.width = 10;
    spec.height = 7;
    spec.value = grey;
    ImageBufferPtr out;
    const ReadImageResult r = read(write(buildLinearDng(spec)), out);
    ASSERT_EQ(r.code, GenericResultCode::SuccessWithInfo) << r.failReason << " " << r.failInfo;
    EXPECT_EQ(r.successInfo, ReadImageSuccessInfo::Decoded);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->bounds, IntRect(0, 0, 10, 7));
    EXPECT_EQ(out->organization.colorSpace, kColorSpaceProPhoto);
    EXPECT_EQ(out->organization.colorChannels, 3);

    EXPECT_EQ(out->sampleBytes, 2);
    EXPECT_EQ(out->maxValue, 65535);
    EXPECT_TRUE(out->organization.extraData.empty());
    const auto* p = reinterpret_cast<const uint16_t*>(out->PixelAddress(4, 3));
    EXPECT_NEAR(p[0], p[1], 1);
    EXPECT_NEAR(p[2], p[1], 1);
}

TEST_F(ImageIODNGRenderedTest, TheCameraThatNeedsTheFullRenderingTakesItInAnyCase)
{
    struct Case
    {
        const char* make;
        const char* model;
        int colorSpace;
    };
    const Case cases[] = {
        {"Fujifilm", "FinePix F700", kColorSpaceProPhoto},
        {"FUJIFILM", "FINEPIX F700", kColorSpaceProPhoto},
        {"fujifilm", "finepix f700", kColorSpaceProPhoto},
        {"Fujifilm", "FinePix F710", kColorSpaceLinearCamera}, // another model: the raw road
    };
    for (const Case& c : cases) {
        testutils::TestDngSpec spec;
        spec.make = c.make;
        spec.model = c.model;
        ImageBufferPtr out;
        const ReadImageResult r = read(write(testutils::buildTestDng(spec, testutils::TestDngLayout())), out);
        ASSERT_EQ(r.code, GenericResultCode::SuccessWithInfo) << c.model << " " << r.failReason;
        EXPECT_EQ(out->organization.colorSpace, c.colorSpace) << c.make << " " << c.model;
        EXPECT_EQ(out->organization.extraData.empty(), c.colorSpace == kColorSpaceProPhoto) << c.model;
    }
}

TEST_F(ImageIODNGRenderedTest, TileCountsGiveTheSameBits)
{
    TestLinearDng spec;
    spec.width = 37;
    spec.height = 23;
    spec.value = [](int x, int y, int p) { return float((x * 7 + y * 13 + p * 29) % 97) / 96.0f; };
    const std::vector<uint8_t> bytes = buildLinearDng(spec);
    platform::dng::DngFileInfo info;
    ASSERT_TRUE(platform::dng::parseDngFile(bytes.data(), bytes.size(), info));
    const platform::dng::DngRenderer renderer(
        info, platform::dng::readUncompressedStage1(bytes.data(), bytes.size(), false, info.raw));

    auto render = [&](int tiles) {
        auto b = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 IntRect(0, 0, renderer.width(), renderer.height()), 2, false);
        renderDngAreas(renderer, *b, tiles);
        return b;
    };
    const auto one = render(1);
    for (int tiles : {4, 9}) {
        const auto many = render(tiles);
        for (int y = 0; y < spec.height; ++y)
            ASSERT_EQ(std::memcmp(one->PixelAddress(0, y), many->PixelAddress(0, y), size_t(spec.width) * 6), 0)
                << tiles << " tiles, row " << y;
    }
}

TEST_F(ImageIODNGRenderedTest, FailuresReportTheirCodes)
{
    // Truncated pixel data: the parse refuses the file.
    std::vector<uint8_t> truncated = buildLinearDng(greyBayer());
    truncated.resize(truncated.size() - 20);
    ImageBufferPtr out;
    expectFailure(read(write(truncated), out), 0, 0, "truncated");
    EXPECT_EQ(out, nullptr);

    // A colour matrix that does not invert, a non-optional unknown opcode, a filter array
    // colour no plane has, black at white: decode errors.
    TestLinearDng singular;
    singular.value = grey;
    singular.colorMatrix1 = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    TestLinearDng unknown;
    unknown.value = grey;
    unknown.opcodeLists[2] = testutils::buildOpcodeList({{77, 0, {}}});
    TestLinearDng strayColour = greyBayer();
    strayColour.cfaPattern = {0, 1, 3, 2};
    TestLinearDng blackAtWhite;
    blackAtWhite.value = grey;
    blackAtWhite.black = blackAtWhite.white = 1000;
    for (const TestLinearDng* spec : {&singular, &unknown, &strayColour, &blackAtWhite}) {
        out.reset();
        expectFailure(read(write(buildLinearDng(*spec)), out), ReadImageFailReason::DecodeError,
                      ReadImageFailInfo::DecodeFailed, "decode error");
        EXPECT_EQ(out, nullptr);
    }

    // More than the memory budget: refused before anything is allocated.
    TestLinearDng big;
    big.value = grey;
    const QString path = write(buildLinearDng(big));
    const qint64 before = setDngRenderMemoryBudget(1000);
    const ReadImageResult r = read(path, out);
    setDngRenderMemoryBudget(before);
    expectFailure(r, ReadImageFailReason::ReadError, ReadImageFailInfo::TooLarge, "memory budget");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(read(path, out).code, GenericResultCode::SuccessWithInfo);
}
