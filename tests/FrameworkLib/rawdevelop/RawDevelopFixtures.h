#pragma once

// Small 16-bit images for the develop tests.

#include <cstdint>
#include <functional>
#include <memory>

#include "FrameworkLib/raw/CfaPattern.h"
#include "kslib/KSImageBuffer.h"

namespace develop {

inline uint16_t* at(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
}

inline std::shared_ptr<KSImageBuffer> rgb16(const IntRect& bounds, int space = kColorSpaceSRGB)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, space), bounds, 2, false);
    image->maxValue = 65535;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            at(*image, x, y)[0] = at(*image, x, y)[1] = at(*image, x, y)[2] = 0;
    return image;
}

inline int colourOf(const CfaPattern& pattern, int x, int y)
{
    const int n = int(pattern.size());
    const int c = pattern[size_t(((y % n) + n) % n)][size_t(((x % n) + n) % n)];
    return c == 3 ? 1 : c;
}

// Each pixel's value(x, y, colour) in the channel of its colour, zeros elsewhere.
inline std::shared_ptr<KSImageBuffer> mosaicImage(const IntRect& bounds, const CfaPattern& pattern,
                                                  const std::function<int(int, int, int)>& value)
{
    auto image = rgb16(bounds);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            const int c = colourOf(pattern, x, y);
            at(*image, x, y)[c] = uint16_t(value(x, y, c));
        }
    return image;
}

inline bool sameOver(const KSImageBuffer& a, const KSImageBuffer& b, const IntRect& area)
{
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            for (int c = 0; c < 3; ++c)
                if (at(a, x, y)[c] != at(b, x, y)[c])
                    return false;
    return true;
}

inline CfaPattern rggb4()
{
    return {{0, 1, 0, 1}, {1, 2, 1, 2}, {0, 1, 0, 1}, {1, 2, 1, 2}};
}

inline const CfaPattern& xtrans()
{
    static const CfaPattern p = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                                 {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};
    return p;
}

inline int noise(int x, int y)
{
    return (x * 7919 + y * 104729) % 997;
}

} // namespace develop
