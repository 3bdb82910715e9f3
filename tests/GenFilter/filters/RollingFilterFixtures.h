#pragma once

// Small buffers for the rolling-buffer and sigma filter tests: any sample size, grey or RGB,
// with or without alpha; samples read and written as floats in sample units.

#include <cstdint>
#include <cstring>
#include <memory>

#include "kslib/KSImageBuffer.h"

namespace rb {

inline std::unique_ptr<KSImageBuffer> image(int bytes, int colours, bool alpha, const IntRect& bounds)
{
    const ColorModel model = colours == 1 ? ColorModelGray : ColorModelRGB;
    auto b = std::make_unique<KSImageBuffer>(PixelOrganization(model, colours, alpha), bounds, bytes, false);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        std::memset(b->PixelAddress(bounds.left, y), 0, size_t(b->pixelBytes) * size_t(bounds.Width()));
    return b;
}

inline float get(const KSImageBuffer& b, int x, int y, int k)
{
    const unsigned char* p = b.PixelAddress(x, y) + ptrdiff_t(k) * b.sampleBytes;
    switch (b.sampleBytes) {
    case 1: return float(*p);
    case 2: return float(*reinterpret_cast<const uint16_t*>(p));
    default: return *reinterpret_cast<const float*>(p);
    }
}

inline void set(KSImageBuffer& b, int x, int y, int k, float v)
{
    unsigned char* p = b.PixelAddress(x, y) + ptrdiff_t(k) * b.sampleBytes;
    switch (b.sampleBytes) {
    case 1: *p = uint8_t(v); break;
    case 2: *reinterpret_cast<uint16_t*>(p) = uint16_t(v); break;
    default: *reinterpret_cast<float*>(p) = v; break;
    }
}

// Deterministic pseudo-random values in [0, 1).
class Noise
{
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    float next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return float(state_ >> 8) / float(1u << 24);
    }

private:
    uint32_t state_;
};

// Every sample of b (colour and alpha) from noise, scaled to the buffer's range.
inline void fillNoise(KSImageBuffer& b, uint32_t seed)
{
    Noise noise(seed);
    const int channels = b.organization.channelCount;
    for (int y = b.bounds.top; y < b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x < b.bounds.right; ++x)
            for (int k = 0; k < channels; ++k)
                set(b, x, y, k, noise.next() * float(b.maxValue));
}

inline bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (a.bounds != b.bounds || a.pixelBytes != b.pixelBytes)
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(b.bounds.left, y),
                        size_t(a.pixelBytes) * size_t(a.bounds.Width()))
            != 0)
            return false;
    return true;
}

// Reflection into [lo, hi) without repeating the edge sample.
inline int fold(int x, int lo, int hi)
{
    const int n = hi - lo;
    if (n <= 1)
        return lo;
    const int period = 2 * (n - 1);
    int t = (x - lo) % period;
    if (t < 0)
        t += period;
    return lo + (t >= n ? period - t : t);
}

} // namespace rb
