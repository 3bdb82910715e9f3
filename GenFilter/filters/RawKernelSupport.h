#pragma once

// Private helpers of the raw tile kernels: pattern checks and 16-bit pixel access.

#include <cstdint>

#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSImageBuffer.h"

namespace rawkernel {

inline int positiveMod(int v, int n)
{
    const int m = v % n;
    return m < 0 ? m + n : m;
}

// Colour at absolute (x, y); the pattern is square with n >= 1 rows of n entries.
inline int colourAt(const CfaPattern& pattern, int x, int y)
{
    const int n = int(pattern.size());
    return pattern[size_t(positiveMod(y, n))][size_t(positiveMod(x, n))];
}

// Every row holds at least as many entries as the pattern has rows.
inline bool isSquare(const CfaPattern& pattern)
{
    for (const auto& row : pattern)
        if (row.size() < pattern.size())
            return false;
    return !pattern.empty();
}

inline void foldSecondGreen(CfaPattern& pattern)
{
    for (auto& row : pattern)
        for (auto& c : row)
            if (c == 3)
                c = 1;
}

// A 2- or 4-row pattern (second greens already folded) whose top-left 2 x 2 holds
// exactly two greens.
inline bool isBayer(const CfaPattern& pattern)
{
    if ((pattern.size() != 2 && pattern.size() != 4) || !isSquare(pattern))
        return false;
    const int greens = (pattern[0][0] == 1) + (pattern[0][1] == 1) + (pattern[1][0] == 1) + (pattern[1][1] == 1);
    return greens == 2;
}

// Every entry is red, green or blue (no unfolded second green left).
inline bool coloursAreRgb(const CfaPattern& pattern)
{
    for (const auto& row : pattern)
        for (int c : row)
            if (c < 0 || c > 2)
                return false;
    return true;
}

// 16-bit interleaved samples with at least red, green and blue per pixel.
inline bool isRgb16(const KSImageBuffer& image)
{
    return image.sampleBytes == 2 && !image.organization.IsPlanar() && image.pixelStride >= 3 && image.data;
}

inline uint16_t* pixel16(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
}

inline int clamp16(int64_t v)
{
    return v < 0 ? 0 : (v > 65535 ? 65535 : int(v));
}

inline int clampRange(int v, int a, int b)
{
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

// Sample addressing of one 16-bit interleaved image in sample units.
struct View16
{
    uint16_t* origin; // sample 0 of the pixel at (0, 0) in absolute coordinates, maybe outside
    ptrdiff_t rowStride;
    ptrdiff_t pixelStride;

    explicit View16(const KSImageBuffer& image)
        : origin(reinterpret_cast<uint16_t*>(image.data) - ptrdiff_t(image.bounds.top) * image.rowStride
                 - ptrdiff_t(image.bounds.left) * image.pixelStride),
          rowStride(image.rowStride), pixelStride(image.pixelStride)
    {}
    uint16_t* at(int x, int y) const { return origin + ptrdiff_t(y) * rowStride + ptrdiff_t(x) * pixelStride; }
};

} // namespace rawkernel
