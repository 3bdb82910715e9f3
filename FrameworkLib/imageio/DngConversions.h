#pragma once

#include <cstddef>
#include <cstdint>

#include "kslib/KSRect.h"
#include "platform/dng/DngRect.h"

// IntRect is (left, top, right, bottom); DNG rectangles are (top, left, bottom, right).
inline platform::dng::DngRect toDngRect(const IntRect& r)
{
    return {r.top, r.left, r.bottom, r.right};
}

inline IntRect fromDngRect(const platform::dng::DngRect& r)
{
    return IntRect(r.left, r.top, r.right, r.bottom);
}

// The DNG pixel type of a sample size in bytes: 1 byte, 2 short, 4 float; 0 for others.
inline uint32_t dngPixelTypeForSampleSize(size_t bytes)
{
    switch (bytes) {
    case 1: return platform::dng::kDngPixelTypeByte;
    case 2: return platform::dng::kDngPixelTypeShort;
    case 4: return platform::dng::kDngPixelTypeFloat;
    default: return platform::dng::kDngPixelTypeNone;
    }
}
