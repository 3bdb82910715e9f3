#pragma once

#include <cmath>
#include <memory>

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

// Images with colour fringes for the defringe tests: float ProPhoto (code 1003) pixels
// in linear units, as the engine converts them.
namespace defringetest {

inline std::shared_ptr<KSImageBuffer> floatImage(const IntRect& r, bool alpha = false)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, alpha, kColorSpaceProPhoto), r, 4,
                                           false);
}

inline float* pixel(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y));
}

template <typename F> void fill(KSImageBuffer& image, F f)
{
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x) {
            float* p = pixel(image, x, y);
            f(x, y, p);
        }
}

// Purple-tinted dark pixels left of column edge, bright green-heavy ones (above 1 in green)
// from it on: a strong green step with purple on one side.
inline void stepEdge(KSImageBuffer& image, int edge)
{
    fill(image, [edge](int x, int, float* p) {
        if (x < edge) {
            p[0] = 0.30f, p[1] = 0.10f, p[2] = 0.45f;
        } else {
            p[0] = 0.90f, p[1] = 1.60f, p[2] = 0.95f;
        }
    });
}

// Blocks of varied size and colour, so that edges of every direction and hue lie anywhere.
inline void blocks(KSImageBuffer& image)
{
    fill(image, [](int x, int y, float* p) {
        const unsigned h = unsigned((x / 9) * 73856093u) ^ unsigned((y / 7) * 19349663u) ^ unsigned((x + y) / 23);
        p[0] = 0.05f + 0.9f * float(h % 97u) / 96.0f;
        p[1] = 0.05f + 0.9f * float((h / 97u) % 89u) / 88.0f;
        p[2] = 0.05f + 0.9f * float((h / 8633u) % 83u) / 82.0f;
    });
}

struct Lch
{
    float l, c, h;
};

inline Lch lchOf(const float* rgb)
{
    float v[3] = {rgb[0], rgb[1], rgb[2]};
    ColorSpaceConversion::instance().linearProPhotoToLchRow(v, v, 1, false);
    return {v[0], v[1], v[2]};
}

} // namespace defringetest
