#include <gtest/gtest.h>

#include "GenFilter/filters/TileCopy.h"
#include "MosaicFixtures.h"

namespace {

void fill(KSImageBuffer& image, uint16_t v)
{
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            for (int k = 0; k < 3; ++k)
                mosaic::at(image, x, y)[k] = v;
}

int countValue(const KSImageBuffer& image, uint16_t v)
{
    int n = 0;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            n += mosaic::at(image, x, y)[0] == v;
    return n;
}

} // namespace

TEST(CopyTile16, LimitsAndOverlap)
{
    struct Case
    {
        IntRect destination;
        IntRect limit;
        int copied;
    } cases[] = {
        {IntRect(0, 0, 4, 4), IntRect(), 16},
        {IntRect(0, 0, 4, 4), IntRect(1, 1, 2, 2), 16}, // a one-pixel limit is no limit
        {IntRect(0, 0, 4, 4), IntRect(1, 1, 3, 2), 2},
        {IntRect(0, 0, 4, 4), IntRect(10, 10, 12, 12), 0},
        {IntRect(2, 2, 6, 6), IntRect(), 4}, // only the overlap with the source
    };
    auto source = mosaic::rgb16(IntRect(-1, -1, 4, 4));
    fill(*source, 7);
    for (const Case& c : cases) {
        auto destination = mosaic::rgb16(c.destination);
        CopyTile16(*source, *destination, c.limit);
        EXPECT_EQ(countValue(*destination, 7), c.copied);
    }
}

TEST(CopyTile16, OtherSampleSizesAreLeftAlone)
{
    auto source = mosaic::rgb16(IntRect(0, 0, 4, 4));
    fill(*source, 7);
    KSImageBuffer bytes(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 4, 4), 1, false);
    std::fill(bytes.data, bytes.data + 48, 1);
    CopyTile16(*source, bytes, IntRect());
    EXPECT_EQ(bytes.data[0], 1);
    auto destination = mosaic::rgb16(IntRect(0, 0, 4, 4));
    CopyTile16(bytes, *destination, IntRect());
    EXPECT_EQ(countValue(*destination, 0), 16);
    // A source of another pixel stride would be read past its rows.
    auto four = mosaic::rgb16(IntRect(0, 0, 4, 4), 1);
    CopyTile16(*four, *destination, IntRect());
    EXPECT_EQ(countValue(*destination, 0), 16);
}
