#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

// Small interleaved images for the LUT tests, with typed sample access.
inline std::unique_ptr<KSImageBuffer> makeLutImage(int colours, bool alpha, int bytes, const IntRect& rect)
{
    const PixelOrganization org(colours == 1 ? ColorModelGray : ColorModelRGB, colours, alpha);
    return std::make_unique<KSImageBuffer>(org, rect, bytes, false);
}

inline float sampleAt(const KSImageBuffer& img, int x, int y, int k)
{
    const unsigned char* p = img.PixelAddress(x, y);
    switch (img.sampleBytes) {
    case 1: return float(p[k]);
    case 2: return float(reinterpret_cast<const uint16_t*>(p)[k]);
    default: return reinterpret_cast<const float*>(p)[k];
    }
}

inline void setSample(KSImageBuffer& img, int x, int y, int k, float v)
{
    unsigned char* p = img.PixelAddress(x, y);
    switch (img.sampleBytes) {
    case 1: p[k] = uint8_t(v); break;
    case 2: reinterpret_cast<uint16_t*>(p)[k] = uint16_t(v); break;
    default: reinterpret_cast<float*>(p)[k] = v; break;
    }
}

// Fills every sample with fill(x, y, k).
inline void fillImage(KSImageBuffer& img, const std::function<float(int, int, int)>& fill)
{
    for (int y = img.bounds.top; y < img.bounds.bottom; ++y)
        for (int x = img.bounds.left; x < img.bounds.right; ++x)
            for (int k = 0; k < img.organization.channelCount; ++k)
                setSample(img, x, y, k, fill(x, y, k));
}
