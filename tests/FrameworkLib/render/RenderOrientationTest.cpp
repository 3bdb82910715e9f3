#include <gtest/gtest.h>

#include "FrameworkLib/util/Orientation.h"
#include "kslib/KSImageBuffer.h"

namespace {

std::shared_ptr<KSImageBuffer> numbered(const IntRect& r, int channels, int code)
{
    PixelOrganization org(channels == 1 ? ColorModelGray : ColorModelRGB, channels, false);
    org.orientation = code;
    auto img = std::make_shared<KSImageBuffer>(org, r, 2, false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < channels; ++c)
                reinterpret_cast<unsigned short*>(img->PixelAddress(x, y))[c] = (unsigned short)(x * 1000 + y * 10 + c);
    return img;
}

unsigned short at(const KSImageBuffer& b, int x, int y, int c = 0)
{
    return reinterpret_cast<const unsigned short*>(b.PixelAddress(x, y))[c];
}

// The stored pixel that lands on oriented (u, v), straight from the table of codes.
std::pair<int, int> storedFor(int code, int u, int v, int W, int H)
{
    switch (code) {
    case 2: return {W - 1 - u, v};
    case 3: return {W - 1 - u, H - 1 - v};
    case 4: return {u, H - 1 - v};
    case 5: return {W - 1 - v, H - 1 - u};
    case 6: return {v, H - 1 - u};
    case 7: return {v, u};
    case 8: return {W - 1 - v, u};
    default: return {u, v};
    }
}

} // namespace

TEST(RenderOrientation, RectsRoundTripAndSizes)
{
    const IntRect bounds(10, 20, 14, 22);
    EXPECT_EQ(orientRect(6, bounds, bounds), IntRect(10, 20, 12, 24));
    EXPECT_EQ(unorientRect(6, bounds, IntRect(10, 20, 12, 24)), IntRect(10, 20, 14, 22));
    const IntRect b(3, 5, 40, 25), r(7, 9, 20, 30);
    for (int code = -1; code <= 10; ++code)
        EXPECT_EQ(unorientRect(code, b, orientRect(code, b, r)), r) << code;
    // Codes outside 0..8 count as upright.
    EXPECT_EQ(orientRect(9, b, r), r);
    EXPECT_EQ(unorientRect(-3, b, r), r);
    for (int code = -1; code <= 9; ++code) {
        const bool swap = code >= 5 && code <= 8;
        EXPECT_EQ(orientSize(code, {4000, 3000}), swap ? Vector2<int>(3000, 4000) : Vector2<int>(4000, 3000));
    }
}

TEST(RenderOrientation, CopyOrientedFollowsTheCodeTable)
{
    const IntRect stored(10, 20, 140, 90); // 130 x 70: partial 64-pixel blocks on both axes
    const int W = stored.Width(), H = stored.Height();
    for (int code = 0; code <= 9; ++code) {
        auto src = numbered(stored, 3, code);
        const IntRect oriented = orientRect(code, stored, stored);
        KSImageBuffer dst(src->organization, oriented, 2, false);
        CopyOriented<unsigned short>(*src, stored, dst);
        for (int v = 0; v < oriented.Height(); ++v)
            for (int u = 0; u < oriented.Width(); ++u) {
                const auto s = storedFor(code == 9 ? 1 : code, u, v, W, H);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(at(dst, oriented.left + u, oriented.top + v, c),
                              at(*src, stored.left + s.first, stored.top + s.second, c))
                        << "code " << code << " at " << u << "," << v;
            }
    }
}

TEST(RenderOrientation, TileOfALargerImage)
{
    const IntRect stored(0, 0, 4, 2);
    auto src = numbered(stored, 1, 6);
    // Oriented bounds (0,0,2,4); a tile of its lower half.
    KSImageBuffer tile(src->organization, IntRect(0, 2, 2, 4), 2, false);
    CopyOriented<unsigned short>(*src, stored, tile);
    EXPECT_EQ(at(tile, 0, 2), at(*src, 2, 1));
    EXPECT_EQ(at(tile, 1, 3), at(*src, 3, 0));
}
