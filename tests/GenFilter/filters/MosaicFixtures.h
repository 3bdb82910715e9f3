#pragma once

// Small synthetic mosaics for the raw kernel tests.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSImageBuffer.h"

namespace mosaic {

inline uint16_t* at(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
}

inline std::unique_ptr<KSImageBuffer> rgb16(const IntRect& bounds, int channels = 3)
{
    auto image = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, channels, false), bounds, 2, false);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            for (int k = 0; k < channels; ++k)
                at(*image, x, y)[k] = 0;
    return image;
}

inline CfaPattern rggb()
{
    return {{0, 1}, {1, 2}};
}

// A smooth colour image (slow waves of different phase per channel, inside 4000..60000).
inline void fillSmooth(KSImageBuffer& image)
{
    const IntRect& b = image.bounds;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            uint16_t* p = at(image, x, y);
            p[0] = uint16_t(30000 + 20000 * std::sin(x * 0.05 + y * 0.03));
            p[1] = uint16_t(32000 + 22000 * std::sin(x * 0.04 - y * 0.05 + 1.0));
            p[2] = uint16_t(28000 + 18000 * std::cos(x * 0.03 + y * 0.045 + 2.0));
        }
}

// Keeps each pixel's own CFA sample and clears the other two.
inline void toMosaic(KSImageBuffer& image, const CfaPattern& pattern)
{
    const IntRect& b = image.bounds;
    const int n = int(pattern.size());
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            int c = pattern[size_t(((y % n) + n) % n)][size_t(((x % n) + n) % n)];
            c = c == 3 ? 1 : c;
            uint16_t* p = at(image, x, y);
            for (int k = 0; k < 3; ++k)
                if (k != c)
                    p[k] = 0;
        }
}

inline void fillMosaic(KSImageBuffer& image, const CfaPattern& pattern, const std::function<int(int, int, int)>& value)
{
    const IntRect& b = image.bounds;
    const int n = int(pattern.size());
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            int c = pattern[size_t(((y % n) + n) % n)][size_t(((x % n) + n) % n)];
            c = c == 3 ? 1 : c;
            uint16_t* p = at(image, x, y);
            p[0] = p[1] = p[2] = 0;
            p[c] = uint16_t(value(x, y, c));
        }
}

// Peak signal to noise ratio in dB of a against b over area.
inline double psnr(const KSImageBuffer& a, const KSImageBuffer& b, const IntRect& area)
{
    double sum = 0;
    long long n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            for (int k = 0; k < 3; ++k) {
                const double d = double(at(a, x, y)[k]) - double(at(b, x, y)[k]);
                sum += d * d;
                ++n;
            }
    if (sum == 0)
        return 200.0;
    return 10.0 * std::log10(65535.0 * 65535.0 / (sum / double(n)));
}

inline bool equalOver(const KSImageBuffer& a, const KSImageBuffer& b, const IntRect& area)
{
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            for (int k = 0; k < 3; ++k)
                if (at(a, x, y)[k] != at(b, x, y)[k])
                    return false;
    return true;
}

inline std::unique_ptr<KSImageBuffer> copyOf(const KSImageBuffer& image)
{
    auto out = std::make_unique<KSImageBuffer>(image.organization, image.bounds, 2, false);
    out->CopyFrom(image.bounds, image);
    return out;
}

} // namespace mosaic
