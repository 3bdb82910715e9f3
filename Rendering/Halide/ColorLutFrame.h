#pragma once

#include <cstddef>
#include <cstdint>

#include "kslib/KSImageBuffer.h"
#include "kslib/KSRect.h"

// What every LUT kernel needs of its two images: the overlap and where a pixel's colour and
// opacity samples lie. Private to the kernels.
namespace ColorLutKernels {

struct ImageSide
{
    int colours = 0; // 1 (grey) or 3
    bool alpha = false;
    int colourAt = 0; // sample index of the first colour
    int alphaAt = 0; // sample index of the opacity
    float max = 1.0f; // full intensity
};

struct Frame
{
    IntRect overlap;
    ImageSide src;
    ImageSide dst;
};

inline ImageSide sideOf(const KSImageBuffer& img)
{
    ImageSide s;
    s.colours = img.organization.colorChannels;
    s.alpha = img.organization.hasOpacity;
    s.colourAt = img.organization.FirstColorIndex();
    s.alphaAt = img.organization.OpacityIndex();
    s.max = float(img.FullScale());
    return s;
}

// The checks every kernel makes before it writes anything. srcDepths and dstDepths are
// bit sets of accepted bytes per sample (1 << bytes).
inline bool acceptImages(const KSImageBuffer& src, const KSImageBuffer& dst, unsigned srcDepths, unsigned dstDepths,
                         Frame& frame)
{
    if (src.sampleBytes <= 0 || src.sampleBytes > 8 || dst.sampleBytes <= 0 || dst.sampleBytes > 8)
        return false;
    if (!(srcDepths & (1u << src.sampleBytes)) || !(dstDepths & (1u << dst.sampleBytes)))
        return false;
    // Channels are addressed as adjacent samples of one pixel.
    if (src.organization.IsPlanar() || dst.organization.IsPlanar())
        return false;
    if (src.organization.channelCount != dst.organization.channelCount)
        return false;
    // One colour channel serves as red, green and blue; two would leave blue outside the pixel.
    const int sc = src.organization.colorChannels;
    const int dc = dst.organization.colorChannels;
    if ((sc != 1 && sc != 3) || (dc != 1 && dc != 3))
        return false;
    if (src.pixelBytes < src.sampleBytes * src.organization.channelCount
        || dst.pixelBytes < dst.sampleBytes * dst.organization.channelCount)
        return false;
    frame.src = sideOf(src);
    frame.dst = sideOf(dst);
    if (!(frame.src.max > 0.0f) || !(frame.dst.max > 0.0f))
        return false;
    frame.overlap = dst.bounds.Intersection(src.bounds);
    if (!frame.overlap.IsEmpty() && (!src.data || !dst.data))
        return false;
    return true;
}

constexpr unsigned kDepth8 = 1u << 1;
constexpr unsigned kDepth16 = 1u << 2;
constexpr unsigned kDepthFloat = 1u << 4;

// Index and fraction of a position p on a table of n entries, p already limited to 0..n-1
// (NaN excluded). A position at the top reads the last entry at fraction 1.
inline void splitPosition(float p, unsigned n, unsigned& i, float& f)
{
    i = unsigned(p);
    if (i > n - 2)
        i = n - 2;
    f = p - float(i);
}

// Limits p to 0..hi; NaN becomes 0.
inline float limitPosition(float p, float hi)
{
    p = p > 0.0f ? p : 0.0f;
    return p < hi ? p : hi;
}

} // namespace ColorLutKernels
