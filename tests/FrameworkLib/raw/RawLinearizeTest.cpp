#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FrameworkLib/raw/DngLinearizePlane.h"
#include "platform/dng/DngError.h"

using namespace platform::dng;

namespace {

struct Planes
{
    std::vector<uint16_t> source;
    std::vector<uint16_t> destination;
    DngImageView src, dst;
    Planes(int w, int h, const std::vector<uint16_t>& values) : source(values), destination(size_t(w * h), 0)
    {
        src.data = source.data();
        src.bounds = {0, 0, h, w};
        src.rowStep = w;
        dst.data = destination.data();
        dst.bounds = {0, 0, h, w};
        dst.rowStep = w;
    }
};

DngLinearizationInfo constantBlack(double black, double white, int w, int h)
{
    DngLinearizationInfo info;
    info.activeArea = {0, 0, h, w};
    info.setBlackLevelRepeat(1, 1);
    info.setBlackLevel(0, 0, 0, black);
    info.whiteLevel[0] = white;
    return info;
}

} // namespace

TEST(DngLinearizePlane, ConstantBlackUsesTheLookupTable)
{
    const DngLinearizationInfo info = constantBlack(512, 4095, 5, 1);
    DngLinearizePlane plane(&info, kDngPixelTypeShort, kDngPixelTypeShort, 0, false);
    plane.Prepare(0);
    EXPECT_FALSE(plane.scaleTable16.empty());
    Planes p(5, 1, {512, 4095, 2303, 100, 5000});
    plane.Process(p.src, p.dst);
    const uint16_t expected2303 = uint16_t(std::floor(1791.0 / 3583.0 * 65535.0 + 0.5));
    EXPECT_EQ(p.destination, (std::vector<uint16_t>{0, 65535, expected2303, 0, 65535}));
}

TEST(DngLinearizePlane, TableEndCoversLargerValues)
{
    DngLinearizationInfo info = constantBlack(0, 65535, 3, 1);
    info.linearizationTable.resize(4096);
    for (size_t i = 0; i < 4096; ++i)
        info.linearizationTable[i] = uint16_t(i * 16);
    DngLinearizePlane plane(&info, kDngPixelTypeShort, kDngPixelTypeShort, 0, false);
    plane.Prepare(0);
    Planes p(3, 1, {4095, 40000, 65535});
    plane.Process(p.src, p.dst);
    EXPECT_EQ(p.destination[0], 4095 * 16);
    EXPECT_EQ(p.destination[1], 4095 * 16);
    EXPECT_EQ(p.destination[2], 4095 * 16);
}

TEST(DngLinearizePlane, DataMaximumRule)
{
    const DngLinearizationInfo info = constantBlack(0, 16383, 1, 1);
    struct Case
    {
        uint16_t measured;
        uint32_t white;
    };
    const Case cases[] = {{16000, 16000}, {12287, 16383}, {16383, 16383}, {0, 16383}};
    for (const auto& c : cases) {
        DngLinearizePlane plane(&info, kDngPixelTypeShort, kDngPixelTypeShort, 0, true);
        plane.Prepare(c.measured);
        EXPECT_EQ(plane.white, c.white) << c.measured;
    }
    DngLinearizePlane off(&info, kDngPixelTypeShort, kDngPixelTypeShort, 0, false);
    off.Prepare(16000);
    EXPECT_EQ(off.white, 16383u);
}

TEST(DngLinearizePlane, RowAndColumnBlackAndTheLargestBlackLevel)
{
    // A 2 x 2 black repeat with per-row deltas: the largest black is the worst phase, not the
    // sum of the largest of every part.
    DngLinearizationInfo info;
    info.activeArea = {0, 0, 4, 2};
    info.setBlackLevelRepeat(2, 2);
    info.setBlackLevel(0, 0, 0, 100);
    info.setBlackLevel(0, 1, 0, 10);
    info.setBlackLevel(1, 0, 0, 10);
    info.setBlackLevel(1, 1, 0, 10);
    info.blackDeltaV = {0, 50, 0, 50}; // only odd rows get the delta
    EXPECT_DOUBLE_EQ(info.maxBlackLevel(0), 100.0);
    info.blackDeltaV = {5, 50, 5, 50};
    EXPECT_DOUBLE_EQ(info.maxBlackLevel(0), 105.0);
    info.whiteLevel[0] = 1105;

    DngLinearizePlane plane(&info, kDngPixelTypeShort, kDngPixelTypeShort, 0, false);
    plane.Prepare(0);
    EXPECT_EQ(plane.black2DRows, 2u);
    EXPECT_EQ(plane.black1DRows, 4u);
    Planes p(2, 4, {105, 1105, 65, 1105, 105, 1105, 65, 60});
    plane.Process(p.src, p.dst);
    // Row 0: black 100 + 5; row 1: black 10 + 50.
    EXPECT_EQ(p.destination[0], 0);
    EXPECT_EQ(p.destination[2], 328); // (65 - 60) / 1000
    EXPECT_EQ(p.destination[7], 0);
    EXPECT_EQ(p.destination[1], 65535); // above white after its black: clipped
}

TEST(DngLinearizePlane, ZeroRowBlackIsDroppedAndErrors)
{
    DngLinearizationInfo info = constantBlack(0, 4095, 1, 2);
    info.blackDeltaV = {0, 0};
    DngLinearizePlane plane(&info, kDngPixelTypeShort, kDngPixelTypeShort, 0, false);
    plane.Prepare(0);
    EXPECT_EQ(plane.black1DRows, 0u);
    EXPECT_FALSE(plane.scaleTable16.empty());

    struct Case
    {
        uint32_t source, destination;
        int32_t code;
    };
    const Case cases[] = {{kDngPixelTypeFloat, kDngPixelTypeShort, kDngErrorProgram},
                          {kDngPixelTypeShort, kDngPixelTypeByte, kDngErrorProgram},
                          {7, kDngPixelTypeShort, kDngErrorProgram}};
    for (const auto& c : cases) {
        DngLinearizePlane bad(&info, c.source, c.destination, 0, false);
        try {
            bad.Prepare(0);
            ADD_FAILURE() << c.source;
        } catch (const DngException& e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
    const DngLinearizationInfo flat = constantBlack(4095, 4095, 1, 1);
    DngLinearizePlane none(&flat, kDngPixelTypeShort, kDngPixelTypeShort, 0, false);
    try {
        none.Prepare(0);
        ADD_FAILURE();
    } catch (const DngException& e) {
        EXPECT_EQ(e.code(), kDngErrorBadFormat);
    }
}
