#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <libraw/libraw.h>

#include "common/TestDng.h"
#include "common/TestUtils.h"

using testutils::TestDngSpec;

namespace {

struct Opened
{
    std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
    int status = -1;
};

Opened openWritten(const testutils::TempDir& dir, const TestDngSpec& spec, const char* name)
{
    Opened o;
    const QString path = dir.filePath(name);
    if (!testutils::writeTestDng(path, spec))
        return o;
    o.status = o.raw->open_file(QFile::encodeName(path).constData());
    if (o.status == LIBRAW_SUCCESS)
        o.status = o.raw->unpack();
    return o;
}

} // namespace

TEST(TestDng, LibRawOpensEveryBayerPhaseAndActiveArea)
{
    testutils::TempDir dir;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> pattern;
        int area[4];
    };
    const Case cases[] = {
        {"RGGB", {0, 1, 1, 2}, {0, 0, 0, 0}},       {"GRBG", {1, 0, 2, 1}, {0, 0, 0, 0}},
        {"GBRG", {1, 2, 0, 1}, {0, 0, 0, 0}},       {"BGGR", {2, 1, 1, 0}, {0, 0, 0, 0}},
        {"odd area", {0, 1, 1, 2}, {1, 3, 23, 29}},
    };
    for (const auto& c : cases) {
        TestDngSpec spec;
        spec.cfaPattern = c.pattern;
        std::copy(c.area, c.area + 4, spec.activeArea);
        Opened o = openWritten(dir, spec, "bayer.dng");
        ASSERT_EQ(o.status, LIBRAW_SUCCESS) << c.name;
        const auto& s = o.raw->imgdata.sizes;
        // LibRaw moves an odd active-area corner to the next even row and column.
        const int top = c.area[2] ? (c.area[0] + 1) / 2 * 2 : 0;
        const int left = c.area[2] ? (c.area[1] + 1) / 2 * 2 : 0;
        EXPECT_EQ(s.raw_width, spec.width) << c.name;
        EXPECT_EQ(s.raw_height, spec.height) << c.name;
        EXPECT_EQ(s.top_margin, top) << c.name;
        EXPECT_EQ(s.left_margin, left) << c.name;
        EXPECT_EQ(s.width, c.area[2] ? c.area[3] - left : spec.width) << c.name;
        EXPECT_EQ(s.height, c.area[2] ? c.area[2] - top : spec.height) << c.name;
        EXPECT_GT(o.raw->imgdata.idata.filters, 1000u) << c.name;
        // Colours of the visible image follow the written pattern from the written active-area
        // corner, even where LibRaw has moved the margins to even numbers: raw code must take
        // the pattern from LibRaw's filters, not re-derive it from the margins.
        const int patternTop = c.area[2] ? c.area[0] : 0;
        const int patternLeft = c.area[2] ? c.area[1] : 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                int colour = o.raw->COLOR(y, x);
                colour = colour == 3 ? 1 : colour;
                EXPECT_EQ(colour, c.pattern[size_t(((y + patternTop) % 2) * 2 + (x + patternLeft) % 2)])
                    << c.name << y << x;
            }
        // The samples arrive unchanged.
        ASSERT_TRUE(o.raw->imgdata.rawdata.raw_image);
        EXPECT_EQ(o.raw->imgdata.rawdata.raw_image[5 * s.raw_pitch / 2 + 7], testutils::testDngPixel(7, 5));
    }
}

TEST(TestDng, LibRawOpensASixBySixPattern)
{
    testutils::TempDir dir;
    TestDngSpec spec;
    spec.width = 36;
    spec.cfaRows = spec.cfaCols = 6;
    spec.cfaPattern
        = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1, 1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
    Opened o = openWritten(dir, spec, "sixbysix.dng");
    ASSERT_EQ(o.status, LIBRAW_SUCCESS);
    EXPECT_EQ(o.raw->imgdata.idata.filters, 9u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(o.raw->imgdata.idata.xtrans[y][x], spec.cfaPattern[size_t(y * 6 + x)]) << y << x;
}

TEST(TestDng, LibRawReadsLevelsTablesAndWhite)
{
    testutils::TempDir dir;
    TestDngSpec spec;
    spec.blackRepeatRows = spec.blackRepeatCols = 2;
    spec.blackLevels = {100, 110, 120, 130};
    spec.whiteLevel = 16000;
    Opened o = openWritten(dir, spec, "black.dng");
    ASSERT_EQ(o.status, LIBRAW_SUCCESS);
    const auto& colour = o.raw->imgdata.color;
    EXPECT_EQ(colour.maximum, 16000u);
    // Per-cell black levels: LibRaw keeps the repeat and the cells, or folds a common part
    // into the overall black; either way each cell's total is the written value.
    ASSERT_EQ(colour.cblack[4], 2u);
    ASSERT_EQ(colour.cblack[5], 2u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colour.black + colour.cblack[6 + i], spec.blackLevels[size_t(i)]) << i;
    // The as-shot neutral becomes the camera multipliers' reciprocals.
    EXPECT_NEAR(colour.cam_mul[0] / colour.cam_mul[1], 2.0, 1e-4);
    EXPECT_NEAR(colour.cam_mul[2] / colour.cam_mul[1], 1.0 / 0.7, 1e-4);

    TestDngSpec linear;
    linear.linearizationTable.resize(256);
    for (size_t i = 0; i < 256; ++i)
        linear.linearizationTable[i] = uint16_t(i * i);
    linear.pixel = [](int x, int y) { return uint16_t((x + y) % 256); };
    Opened t = openWritten(dir, linear, "table.dng");
    ASSERT_EQ(t.status, LIBRAW_SUCCESS);
    EXPECT_EQ(t.raw->imgdata.color.curve[10], 100);
    EXPECT_EQ(t.raw->imgdata.color.curve[255], 255 * 255);
}
