#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/rawdevelop/RawDevelopUtils.h"
#include "FrameworkLib/rawdevelop/RawReaderContext.h"
#include "RawDevelopFixtures.h"

using namespace develop;

namespace {

TEST(CameraMatrixTable, KeysInOrderWithTheirFlags)
{
    const std::vector<CameraMatrixRow>& table = cameraMatrixTable();
    ASSERT_EQ(table.size(), 363u);
    struct Case
    {
        size_t index;
        const char* key;
    } cases[] = {{0, "Canon EOS M"}, {1, "Canon EOS M2"}, {5, "Canon EOS 5D"},    {34, "Canon EOS 5D Mark II"},
                 {93, "Nikon D800"}, {94, "Nikon D800E"}, {275, "Pentax *ist D"}, {362, "Ricoh GXR P10"}};
    for (const Case& c : cases)
        EXPECT_STREQ(table[c.index].key, c.key) << c.index;
    std::vector<std::string> flagged;
    for (const CameraMatrixRow& row : table)
        if (row.flag)
            flagged.push_back(row.key);
    EXPECT_EQ(flagged,
              (std::vector<std::string>{"Canon EOS 450D", "Canon EOS 1000D", "Canon PowerShot 600",
                                        "Canon PowerShot Pro70"}));
}

TEST(CameraMatrixTable, LongestMatchingKeyWins)
{
    struct Case
    {
        const char* make;
        const char* model;
        const char* key; // null: no match
    } cases[] = {
        {"Canon", "EOS 5D Mark II", "Canon EOS 5D Mark II"},
        {"Canon", "EOS 5D Mark III", "Canon EOS 5D Mark III"},
        {"Canon", "EOS 5D", "Canon EOS 5D"},
        {"Canon", "EOS M2", "Canon EOS M2"},
        {"Canon", "EOS M", "Canon EOS M"},
        {"Nikon", "D800E", "Nikon D800E"},
        {"Nikon", "D800", "Nikon D800"},
        {"Sony", "SLT-A77 II", "Sony SLT-A77 II"},
        {"Pentax", "K-5 II s", "Pentax K-5 II s"},
        {"Strovan", "Test Camera", nullptr},
        {"Canon", "EOS", nullptr},
    };
    const std::vector<CameraMatrixRow>& table = cameraMatrixTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.make) + " " + c.model);
        RawReaderContext record;
        float cm[12], fm1[12], fm2[12];
        std::fill(cm, cm + 12, -7.f);
        std::fill(fm1, fm1 + 12, -7.f);
        bool flag = true;
        const bool found = LookUpCameraMatrices(record, c.make, c.model, cm, fm1, fm2, flag);
        EXPECT_EQ(record.cameraTableSize, 363);
        ASSERT_EQ(found, c.key != nullptr);
        if (!found) {
            EXPECT_EQ(cm[0], -7.f);
            EXPECT_EQ(fm1[0], -7.f);
            EXPECT_TRUE(flag);
            continue;
        }
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const CameraMatrixRow& r) { return std::strcmp(r.key, c.key) == 0; });
        ASSERT_NE(row, table.end());
        EXPECT_EQ(0, std::memcmp(cm, row->colorMatrix.data(), sizeof cm));
        EXPECT_FALSE(flag);
    }
}

TEST(CameraMatrixTable, ColourMatricesAreTheDecodersData)
{
    // The rows carry the decoder's XYZ-to-camera matrix for the camera; the two Mark models
    // differ from the plain 5D.
    RawReaderContext record;
    float plain[12], mark2[12], fm1[12], fm2[12];
    bool flag = false;
    ASSERT_TRUE(LookUpCameraMatrices(record, "Canon", "EOS 5D", plain, fm1, fm2, flag));
    ASSERT_TRUE(LookUpCameraMatrices(record, "Canon", "EOS 5D Mark II", mark2, fm1, fm2, flag));
    EXPECT_NE(plain[0], 0.f);
    EXPECT_NE(mark2[0], 0.f);
    EXPECT_NE(0, std::memcmp(plain, mark2, sizeof plain));
    EXPECT_EQ(plain[9], 0.f);
    EXPECT_EQ(fm1[0], 0.f); // the decoder carries no forward matrices

    auto decoder = createLibRaw();
    std::memset(decoder->imgdata.color.cam_xyz, 0, sizeof(decoder->imgdata.color.cam_xyz));
    decoder->imgdata.idata.colors = 3;
    decoder->adobe_coeff(LIBRAW_CAMERAMAKER_Canon, "EOS 5D Mark II", 1);
    EXPECT_FLOAT_EQ(mark2[0], decoder->imgdata.color.cam_xyz[0][0]);
    EXPECT_FLOAT_EQ(mark2[4], decoder->imgdata.color.cam_xyz[1][1]);
}

TEST(RawDevelopUtils, CameraQuirksAndWhiteLevels)
{
    RawReaderContext record;
    record.aspectWidth = 3;
    record.aspectHeight = 2;
    LibRawFacts facts;
    struct Case
    {
        const char* make;
        const char* model;
        bool zeroes;
        IntRect rect;
    } cases[] = {
        {"Panasonic", "DMC-GF2", true, IntRect(0, 66, 400, 333)},
        {"Panasonic", "DMC-FZ200", true, IntRect(0, 66, 400, 333)},
        {"Sony", "ILCE-7S", false, IntRect(0, 66, 400, 333)},
        {"Sony", "ILCE-7", false, IntRect(0, 0, 400, 400)},
    };
    for (const Case& c : cases) {
        facts.make = c.make;
        facts.model = c.model;
        int a = 5, b = 6;
        IntRect rect(0, 0, 400, 400);
        ApplyModelCropQuirks(record, facts, a, b, rect);
        EXPECT_EQ(a == 0 && b == 0, c.zeroes) << c.model;
        EXPECT_EQ(rect, c.rect) << c.model;
    }

    facts.make = "Nikon";
    facts.model = "D1X";
    record.size.visibleHeight = 1000;
    ApplyNikonD1XQuirk(record, facts);
    EXPECT_TRUE(record.size.heightDoubled);
    EXPECT_EQ(record.size.visibleHeight, 2000);
    ApplyNikonD1XQuirk(record, facts); // once only
    EXPECT_EQ(record.size.visibleHeight, 2000);

    const CfaPattern pattern = {{0, 1}, {3, 2}};
    float levels[4] = {-1.f, -1.f, -1.f, -1.f};
    for (auto& row : facts.white)
        row.fill(512);
    EXPECT_FALSE(CameraWhiteLevels(facts, pattern, levels, 512.f));
    EXPECT_EQ(levels[0], -1.f);
    for (size_t r = 0; r < 8; ++r)
        for (size_t c = 0; c < 8; ++c)
            facts.white[r][c] = uint16_t(512 + 1000 * (1 + pattern[r % 2][c % 2]) + (c < 4 ? 10 : 30));
    ASSERT_TRUE(CameraWhiteLevels(facts, pattern, levels, 512.f));
    EXPECT_FLOAT_EQ(levels[0], 1020.f);
    EXPECT_FLOAT_EQ(levels[1], 2020.f);
    EXPECT_FLOAT_EQ(levels[2], 3020.f);
    EXPECT_FLOAT_EQ(levels[3], 4020.f);
}

TEST(RawDevelopUtils, NumericHelpers)
{
    float factors[2];
    EXPECT_EQ(IsoNoiseFactors(0, factors, 0.f), 100);
    EXPECT_FLOAT_EQ(factors[0], 0.00002f);
    EXPECT_FLOAT_EQ(factors[1], 0.00000045f);
    EXPECT_EQ(IsoNoiseFactors(800, factors, 2.f), 800);
    EXPECT_FLOAT_EQ(factors[0], 0.00002f * 16.f);

    // Row sums 2, 1, 1 between 0 and 1: the levels rebalance them, the smallest raised to 0.
    float levels[4];
    NeutralChannelLevels({{{2.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}}}, levels, 1.f, 0.f);
    EXPECT_NEAR(levels[0], 2.f / 3.f, 1e-6f);
    EXPECT_NEAR(levels[1], 0.f, 1e-6f);
    EXPECT_NEAR(levels[2], 0.f, 1e-6f);
    EXPECT_EQ(levels[3], levels[1]);

    // The gamma curve is the decoder's own for every entry its 16-bit table can hold.
    struct GammaDecoder : RawDecoder
    {
        using LibRaw::gamma_curve;
    };
    auto decoder = std::make_unique<GammaDecoder>();
    for (int mode : {1, 2}) {
        std::vector<int32_t> curve;
        BuildGammaCurve(mode, 60000, curve, 0.45, 4.5);
        decoder->gamma_curve(0.45, 4.5, mode, 60000);
        ASSERT_EQ(curve.size(), 65536u);
        for (int i = 0; i < 65536; i += 97)
            if (curve[size_t(i)] < 65535) {
                ASSERT_EQ(curve[size_t(i)], decoder->imgdata.color.curve[i]) << mode << " " << i;
            }
        EXPECT_EQ(curve[60000], 65535);
    }
    std::vector<int32_t> untouched = {1, 2};
    BuildGammaCurve(0, 60000, untouched, 0.45, 4.5);
    EXPECT_EQ(untouched.size(), 2u);
}

std::shared_ptr<KSImageBuffer> numbered(int w, int h)
{
    auto image = rgb16(IntRect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                at(*image, x, y)[c] = uint16_t(100 * y + x + 10000 * c);
    return image;
}

TEST(RawDevelopUtils, RowsFlipsAndTransposes)
{
    RawReaderContext record;
    record.size.heightDoubled = true;
    auto rows = numbered(3, 5);
    DoubleRows(record, *rows);
    const int expected[5] = {0, 0, 100, 100, 400};
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(at(*rows, 1, y)[0], expected[y] + 1) << y;

    auto source = numbered(4, 3);
    auto transposed = rgb16(IntRect(0, 0, 3, 4));
    TransposeImage(*source, transposed, 6); // transpose, then mirror the rows
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(at(*transposed, j, i)[2], at(*source, 3 - i, j)[2]) << i << "," << j;
    auto wrongSize = rgb16(IntRect(0, 0, 4, 3));
    TransposeImage(*source, wrongSize, 4);
    EXPECT_EQ(at(*wrongSize, 1, 1)[0], 0);

    auto flipped = numbered(4, 3);
    FlipImage(*flipped, 3);
    EXPECT_EQ(at(*flipped, 0, 0)[0], at(*source, 3, 2)[0]);
    EXPECT_EQ(at(*flipped, 3, 2)[1], at(*source, 0, 0)[1]);

    KSImageBuffer eight(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 4, 3), 1, false);
    CopyHighBytes(*source, eight);
    EXPECT_EQ(eight.PixelAddress(2, 1)[2], uint8_t(at(*source, 2, 1)[2] >> 8));

    auto block = rgb16(IntRect(0, 0, 2, 2));
    CopyRgbBlock(*source, block, 1, 1);
    EXPECT_EQ(at(*block, 0, 0)[0], at(*source, 1, 1)[0]);
    EXPECT_EQ(at(*block, 1, 1)[0], at(*source, 2, 2)[0]);
}

TEST(RawDevelopUtils, FujiRotationRoundsTheWidthEitherWay)
{
    auto source = numbered(40, 40);
    auto up = rgb16(IntRect(0, 0, 30, 30));
    auto down = rgb16(IntRect(0, 0, 30, 30));
    FujiRotateUpright(*source, up, 11, 2); // w0 = 6
    FujiRotateUprightFloor(*source, down, 11, 2); // w0 = 5
    EXPECT_FALSE(sameOver(*up, *down, up->bounds));
    auto same = rgb16(IntRect(0, 0, 30, 30));
    FujiRotateUprightFloor(*source, same, 12, 2);
    FujiRotateUpright(*source, down, 12, 2);
    EXPECT_TRUE(sameOver(*same, *down, same->bounds));
    // Destination (0, 0) reads source row w0, column 0.
    EXPECT_EQ(at(*up, 0, 0)[0], at(*source, 0, 6)[0]);
}

} // namespace
