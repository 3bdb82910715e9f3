#pragma once

#include <cstdint>

namespace platform {
namespace dng {

// A rectangle in the order DNG tags store it: top, left, bottom, right.
struct DngRect
{
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const DngRect& o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};

// Pixel types of DNG image data.
enum DngPixelType : uint32_t
{
    kDngPixelTypeNone = 0,
    kDngPixelTypeByte = 1,
    kDngPixelTypeShort = 3,
    kDngPixelTypeLong = 4,
    kDngPixelTypeFloat = 11,
};

} // namespace dng
} // namespace platform
