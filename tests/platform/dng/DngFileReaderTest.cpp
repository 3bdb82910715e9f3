#include <gtest/gtest.h>

#include <cstring>

#include "common/TestDng.h"
#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngFileReader.h"
#include "platform/dng/DngWarp.h"

using namespace platform::dng;
using testutils::buildTestDng;
using testutils::TestDngLayout;
using testutils::TestDngSpec;

namespace {

bool parseBytes(const std::vector<uint8_t>& bytes, DngFileInfo& info)
{
    return parseDngFile(bytes.data(), bytes.size(), info);
}

void putBe32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void putBeDouble(std::vector<uint8_t>& b, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    putBe32(b, uint32_t(bits >> 32));
    putBe32(b, uint32_t(bits));
}

// An opcode list of one WarpRectilinear (one plane) and one opcode the reader only carries.
std::vector<uint8_t> warpAndOtherList()
{
    std::vector<uint8_t> list;
    putBe32(list, 2);
    putBe32(list, kDngOpcodeWarpRectilinear);
    putBe32(list, 0x01030000);
    putBe32(list, 1); // flags: optional
    putBe32(list, 4 + 48 + 16);
    putBe32(list, 1);
    for (double v : {1.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.5, 0.5})
        putBeDouble(list, v);
    putBe32(list, 9); // GainMap: parameters are not read
    putBe32(list, 0x01030000);
    putBe32(list, 0);
    putBe32(list, 3);
    list.insert(list.end(), {1, 2, 3});
    return list;
}

} // namespace

TEST(DngFileReader, ParsesTheMainImageNegativeCropAndOrientation)
{
    TestDngSpec spec;
    spec.activeArea[0] = 2;
    spec.activeArea[1] = 4;
    spec.activeArea[2] = 22;
    spec.activeArea[3] = 30;
    TestDngLayout layout;
    layout.orientation = 6;
    layout.cropOrigin[0] = 2;
    layout.cropOrigin[1] = 1;
    layout.cropSize[0] = 20;
    layout.cropSize[1] = 16;
    layout.defaultScale[0] = 1.5;
    layout.defaultScale[1] = 1.0;
    layout.opcodeList2 = warpAndOtherList();
    DngFileInfo info;
    ASSERT_TRUE(parseBytes(buildTestDng(spec, layout), info));

    EXPECT_EQ(info.raw.width, 32u);
    EXPECT_EQ(info.raw.height, 24u);
    EXPECT_EQ(info.raw.bitsPerSample, 16u);
    EXPECT_EQ(info.raw.compression, kDngCompressionNone);
    EXPECT_TRUE(info.mosaic.present);
    EXPECT_EQ(info.mosaic.planePattern(), (std::vector<std::vector<int32_t>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(info.negative.colorChannels(), 3u);
    ASSERT_EQ(info.negative.profileCount(), 1u);
    EXPECT_NEAR(info.negative.asShotNeutral()[2], 0.7, 1e-4);
    EXPECT_EQ(info.uniqueCameraModel, "Strovan Test Camera");
    EXPECT_EQ(info.orientation, 6u);
    EXPECT_EQ(info.linearization.activeArea, (DngRect{2, 4, 22, 30}));
    EXPECT_EQ(info.defaultCropArea(), (DngRect{1, 2, 17, 22}));
    uint32_t w = 0, h = 0;
    info.finalSize(w, h);
    EXPECT_EQ(w, 30u);
    EXPECT_EQ(h, 16u);

    ASSERT_EQ(info.opcodeLists[1].count(), 2u);
    EXPECT_TRUE(info.opcodeLists[0].isEmpty());
    const auto* warp = dynamic_cast<const DngOpcodeWarpRectilinear*>(info.opcodeLists[1].opcode(0));
    ASSERT_NE(warp, nullptr);
    EXPECT_DOUBLE_EQ(warp->params().radial[0][1], 0.01);
    EXPECT_EQ(info.opcodeLists[1].opcode(1)->id(), 9u);

    // A recorded final size of the original wins over the computed one.
    layout.originalFinalSize[0] = 40;
    layout.originalFinalSize[1] = 30;
    ASSERT_TRUE(parseBytes(buildTestDng(spec, layout), info));
    info.finalSize(w, h);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 30u);
}

TEST(DngFileReader, RefusesDamagedAndHostileFiles)
{
    struct Case
    {
        const char* name;
        void (*change)(TestDngSpec&, TestDngLayout&);
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"CFA repeat of 0 rows",
         [](TestDngSpec& s, TestDngLayout&) {
             s.cfaRows = 0;
             s.cfaPattern = {}; // a pattern of 0 x 2 cells
         },
         nullptr},
        {"CFA repeat of 9 columns",
         [](TestDngSpec& s, TestDngLayout&) {
             s.cfaCols = 9;
             s.cfaPattern.assign(18, 1);
         },
         nullptr},
        {"pattern of another size",
         [](TestDngSpec& s, TestDngLayout&) {
             s.cfaPattern = {0, 1, 1};
         },
         nullptr},
        {"strip cut short", [](TestDngSpec&, TestDngLayout&) {},
         [](std::vector<uint8_t>& b) { b.resize(b.size() - 7); }},
        {"tile past the end",
         [](TestDngSpec&, TestDngLayout& l) {
             l.tileWidth = 16;
             l.tileLength = 16;
         },
         [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); }},
        {"opcode past its list",
         [](TestDngSpec&, TestDngLayout& l) {
             l.opcodeList2 = warpAndOtherList();
             l.opcodeList2.resize(l.opcodeList2.size() - 2);
         },
         nullptr},
        {"active area outside the image",
         [](TestDngSpec& s, TestDngLayout&) {
             s.activeArea[2] = 25;
             s.activeArea[3] = 32;
         },
         nullptr},
        {"no DNG version", [](TestDngSpec&, TestDngLayout&) {},
         [](std::vector<uint8_t>& b) {
             // 50706 (0xC612) becomes an unknown tag.
             for (size_t i = 8; i + 1 < b.size(); ++i)
                 if (b[i] == 0x12 && b[i + 1] == 0xC6) {
                     b[i] = 0x13;
                     break;
                 }
         }},
    };
    for (const Case& c : cases) {
        TestDngSpec spec;
        TestDngLayout layout;
        c.change(spec, layout);
        std::vector<uint8_t> bytes = buildTestDng(spec, layout);
        if (c.damage)
            c.damage(bytes);
        DngFileInfo info;
        EXPECT_FALSE(parseBytes(bytes, info)) << c.name;
    }
    DngFileInfo info;
    EXPECT_FALSE(parseDngFile(nullptr, 0, info));
    const uint8_t notTiff[] = "not a DNG at all";
    EXPECT_FALSE(parseDngFile(notTiff, sizeof notTiff, info));
}

TEST(DngFileReader, DeflateStage1EqualsTheStoredSamples)
{
    struct Case
    {
        uint16_t predictor;
        bool floats;
        uint32_t tile; // 0: strips of 5 rows
    };
    const Case cases[] = {{1, false, 0}, {2, false, 0}, {34892, false, 16}, {34893, false, 0},
                          {1, true, 0},  {3, true, 16}, {34894, true, 0},   {34895, true, 16}};
    TestDngSpec spec;
    for (const Case& c : cases) {
        TestDngLayout layout;
        layout.compression = kDngCompressionDeflate;
        layout.predictor = c.predictor;
        layout.floatSamples = c.floats;
        layout.rowsPerStrip = 5;
        layout.tileWidth = layout.tileLength = c.tile;
        const std::vector<uint8_t> bytes = buildTestDng(spec, layout);
        DngFileInfo info;
        ASSERT_TRUE(parseBytes(bytes, info)) << c.predictor;
        DngImage image = readDeflateStage1(bytes.data(), bytes.size(), false, info.raw);
        ASSERT_EQ(image.pixelType(), c.floats ? kDngPixelTypeFloat : kDngPixelTypeShort);
        if (c.floats)
            convertFloatStage1ToShort(image, info.linearization);
        const auto* samples = reinterpret_cast<const uint16_t*>(image.data());
        int wrong = 0;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                wrong += samples[y * spec.width + x] != testutils::testDngPixel(x, y);
        EXPECT_EQ(wrong, 0) << "predictor " << c.predictor << (c.floats ? " float" : "");
    }
}

TEST(DngFileReader, DeflateDataThatDoesNotInflateToItsSizeThrows)
{
    TestDngSpec spec;
    TestDngLayout layout;
    layout.compression = kDngCompressionDeflate;
    std::vector<uint8_t> bytes = buildTestDng(spec, layout);
    DngFileInfo info;
    ASSERT_TRUE(parseBytes(bytes, info));
    // A strip that inflates to fewer rows than it must hold.
    DngRawIfd taller = info.raw;
    taller.height += 1;
    taller.tileLength += 1;
    EXPECT_THROW(readDeflateStage1(bytes.data(), bytes.size(), false, taller), DngException);
    // Damaged compressed bytes.
    bytes[size_t(info.raw.offsets[0]) + 10] ^= 0xff;
    bytes[size_t(info.raw.offsets[0]) + 11] ^= 0x55;
    EXPECT_THROW(readDeflateStage1(bytes.data(), bytes.size(), false, info.raw), DngException);
    // 32-bit integer samples are no layout the reader takes.
    DngRawIfd wide = info.raw;
    wide.bitsPerSample = 32;
    EXPECT_THROW(readDeflateStage1(bytes.data(), bytes.size(), false, wide), DngException);
}
