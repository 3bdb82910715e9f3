#pragma once

#include <algorithm>
#include <limits>
#include <type_traits>

#include "kslib/KSImageBuffer.h"

// Pixel access shared by the check-fixture generators.
namespace testimagepixels {

// Sample k of pixel (x, y), counted from the bounds' top-left corner.
template <typename T> T* sampleAt(const KSImageBuffer& image, int x, int y, int k)
{
    return reinterpret_cast<T*>(image.SampleAddress(image.bounds.left + x, image.bounds.top + y, k));
}

// Float images keep the value; integer ones truncate it towards zero, kept inside the
// sample type (a cast from out of range would be undefined).
template <typename T> void store(T* p, float v)
{
    if constexpr (std::is_floating_point_v<T>) {
        *p = v;
    } else {
        const float top = float(std::numeric_limits<T>::max());
        *p = v > 0.0f ? T(std::min(v, top)) : T(0);
    }
}

inline float maximum(const KSImageBuffer& image)
{
    return float(image.FullScale());
}

} // namespace testimagepixels
