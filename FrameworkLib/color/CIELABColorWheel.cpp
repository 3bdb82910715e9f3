#include "FrameworkLib/color/CIELABColorWheel.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

template <class F> float wrapped(F f, float h, float centre)
{
    return std::max(f(h - centre), f(h - centre - kTwoPi));
}

uint8_t toByte(float v)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f);
}

} // namespace

const CIELABColorWheel& CIELABColorWheel::instance()
{
    static const CIELABColorWheel wheel;
    return wheel;
}

CIELABColorWheel::CIELABColorWheel()
{
    lightnessByHue.init(hueTableSize, kTwoPi);
    chromaByHue.init(hueTableSize, kTwoPi);
    const int n = hueTableSize;
    for (int i = 0; i < n; ++i) {
        const float h = kTwoPi / float(n - 1) * float(i);
        lightnessByHue.values[size_t(i)] = lightnessForHue(h);
        chromaByHue.values[size_t(i)] = 1.0f;
    }
}

float CIELABColorWheel::lightnessForHue(float h)
{
    auto f1 = [](float x) { return std::exp(x * x / -0.32f); };
    auto f2 = [](float x) { return std::exp(-2.0f * x * x); };
    auto f3 = [](float x) { return std::exp(x * x / -0.245f); };
    auto f4 = [](float x) { return std::exp(-8.0f * x * x); };
    const float A = wrapped(f1, h, 1.571f), B = wrapped(f2, h, 3.142f), C = wrapped(f1, h, 4.912f);
    const float D = wrapped(f3, h, 0.0f), E = wrapped(f4, h, 3.927f);
    return 0.3f * A - 0.2f * B - 0.2f * C - 0.2f * D + 0.2f * E + 0.6f;
}

void CIELABColorWheel::lookupHue(float h, float& lightness, float& chroma) const
{
    float hh = h < 0.0f ? h + kTwoPi : h;
    if (hh > kTwoPi)
        hh -= kTwoPi;
    const int n = hueTableSize;
    const float p = float(n - 1) / kTwoPi * hh;
    int k = int(p);
    k = std::min(n - 2, std::max(0, k));
    const float t = p - float(k);
    lightness = lightnessByHue.values[size_t(k) + 1] * t + lightnessByHue.values[size_t(k)] * (1.0f - t);
    chroma = chromaByHue.values[size_t(k) + 1] * t + chromaByHue.values[size_t(k)] * (1.0f - t);
}

CIELABColorWheel::Rgb8 CIELABColorWheel::colorForHue(float hue) const
{
    float l, c, r, g, b;
    lookupHue(hue, l, c);
    ColorSpaceConversion::instance().lchToSRGB(l, c, hue, r, g, b);
    return {toByte(r), toByte(g), toByte(b)};
}

std::shared_ptr<KSImageBuffer> CIELABColorWheel::makeColorWheel(int size, bool cross) const
{
    // A single pixel has no radius to divide by.
    if (size < 2)
        return nullptr;
    PixelOrganization organization(ColorModelRGB, 3, true, kColorSpaceSRGB);
    auto image = std::make_shared<KSImageBuffer>(organization, IntRect(0, 0, size, size), 1, false);
    const ColorSpaceConversion& conversion = ColorSpaceConversion::instance();
    const float centre = float(size - 1) * 0.5f;
    for (int row = 0; row < size; ++row) {
        uint8_t* p = image->PixelAddress(0, row);
        for (int column = 0; column < size; ++column, p += image->pixelBytes) {
            const float dx = float(column) - centre;
            const float dy = float(size - 1 - row) - centre;
            if (dx * dx + dy * dy > centre * centre) {
                p[0] = p[1] = p[2] = 80;
                p[3] = 0;
                continue;
            }
            float chromaUnused, hue, l, c, r, g, b;
            conversion.labToLch(0.0f, dx / centre, dy / centre, chromaUnused, hue);
            lookupHue(hue, l, c);
            if (cross && (column == size / 2 || row == size / 2))
                l = 0.0f;
            conversion.lchToSRGB(l, c, hue, r, g, b);
            p[0] = toByte(r);
            p[1] = toByte(g);
            p[2] = toByte(b);
            p[3] = 255;
        }
    }
    return image;
}
