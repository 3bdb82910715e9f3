#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "GenFilter/filters/TestImageFixtures.h"
#include "GenFilter/filters/TestImagePixels.h"
#include "kslib/KSImageBuffer.h"

const std::array<std::array<int, 3>, 24> kColorChartPatches = {{
    {81, 66, 52},    {160, 138, 116}, {95, 102, 134},  {74, 86, 56},    {119, 111, 155}, {128, 167, 157},
    {163, 116, 48},  {78, 74, 140},   {142, 85, 80},   {68, 51, 83},    {143, 168, 73},  {184, 155, 61},
    {59, 49, 126},   {84, 123, 67},   {122, 57, 45},   {202, 191, 69},  {142, 84, 123},  {76, 108, 145},
    {238, 238, 233}, {189, 189, 189}, {144, 144, 144}, {103, 103, 102}, {65, 66, 66},    {37, 37, 37},
}};

namespace {

// The white point between XYZ and CIELAB.
constexpr float kWhiteX = 0.966797f;
constexpr float kWhiteZ = 0.82518f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneOver255 = 0.003921569f;

using testimagepixels::maximum;
using testimagepixels::sampleAt;
using testimagepixels::store;

// Writes rgb(x, y) into channels 0..2 of every pixel; false for an image without three
// colour channels or of another sample size.
template <typename Rgb> bool fillRgb(KSImageBuffer& image, Rgb rgb)
{
    if (image.organization.colorChannels < 3)
        return false;
    const int w = image.bounds.IsEmpty() ? 0 : image.bounds.Width();
    const int h = image.bounds.IsEmpty() ? 0 : image.bounds.Height();
    const float M = maximum(image);
    auto fill = [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::array<float, 3> v = rgb(x, y);
                for (int k = 0; k < 3; ++k)
                    store(sampleAt<T>(image, x, y, k), v[size_t(k)] * M);
            }
    };
    switch (image.sampleBytes) {
    case 1: fill(static_cast<unsigned char*>(nullptr)); return true;
    case 2: fill(static_cast<unsigned short*>(nullptr)); return true;
    case 4: fill(static_cast<float*>(nullptr)); return true;
    default: return false;
    }
}

// Encoded ProPhoto of a CIELAB colour given by its companded lightness.
std::array<float, 3> renderLab(float fy, float a, float b)
{
    const float X = labFInverse(fy + a / 5.0f) * kWhiteX;
    const float Y = labFInverse(fy);
    const float Z = labFInverse(fy - b * 0.5f) * kWhiteZ;
    return xyzToProPhoto(X, Y, Z);
}

float compandedLightness(float L)
{
    return (L + 0.16f) / 1.16f;
}

float fraction(int x, int n)
{
    return n > 1 ? float(x) / float(n - 1) : 0.0f;
}

KSImageBufferPtr allocateColourFixture(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4)
        return nullptr;
    spec->preset = preset;
    spec->resolveSize();
    const PixelOrganization org(spec->channels == 1 ? ColorModelGray : ColorModelRGB, spec->channels, spec->alpha,
                                kColorSpaceNone);
    auto image = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, spec->width, spec->height), bytesPerSample, false);
    // The fills draw colour only; the alpha channel, when asked for, is opaque.
    if (org.hasOpacity) {
        const float M = maximum(*image);
        for (int y = 0; y < spec->height; ++y)
            for (int x = 0; x < spec->width; ++x) {
                unsigned char* p = image->SampleAddress(x, y, org.OpacityIndex());
                if (bytesPerSample == 1)
                    store(reinterpret_cast<unsigned char*>(p), M);
                else if (bytesPerSample == 2)
                    store(reinterpret_cast<unsigned short*>(p), M);
                else
                    store(reinterpret_cast<float*>(p), M);
            }
    }
    return image;
}

} // namespace

float labF(float t)
{
    return t > 0.0088564f ? std::pow(t, 0.333333f) : 7.787037f * t + 0.13793f;
}

float labFInverse(float t)
{
    return t > 0.206896f ? t * t * t : (t - 0.137931f) * 0.1284185f;
}

std::array<float, 3> labToPolar(float L, float a, float b)
{
    const float C = std::sqrt(b * b + a * a);
    float hue = 0.0f;
    if (a == 0.0f)
        hue = b > 0.0f ? kTwoPi / 4.0f : b < 0.0f ? 3.0f * kTwoPi / 4.0f : 0.0f;
    else if (b == 0.0f)
        hue = a > 0.0f ? 0.0f : kTwoPi / 2.0f;
    else {
        hue = std::atan(b / a);
        if (a < 0.0f)
            hue += kTwoPi / 2.0f;
        else if (b < 0.0f)
            hue += kTwoPi;
    }
    return {L, C, hue};
}

std::array<float, 3> polarToLab(float L, float C, float hue)
{
    return {L, C * std::cos(hue), C * std::sin(hue)};
}

std::array<float, 3> labToXyz(float L, float a, float b)
{
    const float fy = (L + 0.16f) / 1.16f;
    return {labFInverse(fy + a / 5.0f) * kWhiteX, labFInverse(fy), labFInverse(fy - b * 0.5f) * kWhiteZ};
}

std::array<float, 3> xyzToLab(float X, float Y, float Z)
{
    const float fy = labF(Y);
    const float L = std::clamp(1.16f * fy - 0.16f, 0.0f, 1.0f);
    return {L, (labF(X / kWhiteX) - fy) * 5.0f, (fy - labF(Z / kWhiteZ)) * 2.0f};
}

float proPhotoEncode(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v < 0.001953125f)
        return 16.0f * v;
    if (v < 1.0f)
        return std::pow(v, 0.555555f);
    return 1.0f;
}

float proPhotoDecode(float e)
{
    if (e < 0.0f)
        return 0.0f;
    if (e < 0.03125f)
        return e * 0.0625f;
    if (e < 1.0f)
        return std::pow(e, 1.8f);
    return 1.0f;
}

std::array<float, 2> proPhotoToXZ(float R, float G, float B)
{
    const float r = proPhotoDecode(R), g = proPhotoDecode(G), b = proPhotoDecode(B);
    return {0.7976749f * r + 0.1351917f * g + 0.0313534f * b, 0.82521f * b};
}

std::array<float, 3> xyzToProPhoto(float X, float Y, float Z)
{
    const float R = 1.3459433f * X - 0.2556075f * Y - 0.0511118f * Z;
    const float G = -0.5445989f * X + 1.5081673f * Y + 0.0205351f * Z;
    const float B = 1.2118129f * Z;
    return {proPhotoEncode(R), proPhotoEncode(G), proPhotoEncode(B)};
}

ColorChartLayout colorChartLayout(int presetWidth, int presetHeight)
{
    float s = float(presetWidth) / 750.0f;
    if (float(presetHeight / 530) > s)
        s = float(presetHeight) / 530.0f;
    ColorChartLayout layout;
    if (s > 0.5f) {
        layout.patch = int(100.0f * s);
        layout.margin = int(50.0f * s);
        layout.gap = int(10.0f * s);
    }
    layout.width = 6 * layout.patch + 2 * layout.margin + 5 * layout.gap;
    layout.height = 4 * layout.patch + 2 * layout.margin + 3 * layout.gap;
    return layout;
}

KSImageBufferPtr makeColorChartImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4)
        return nullptr;
    spec->preset = preset;
    spec->resolveSize();
    const ColorChartLayout layout = colorChartLayout(spec->width, spec->height);
    const int patch = layout.patch, margin = layout.margin, gap = layout.gap;
    spec->width = layout.width;
    spec->height = layout.height;
    const bool grey = spec->channels == 1;
    const PixelOrganization org(grey ? ColorModelGray : ColorModelRGB, spec->channels, spec->alpha, kColorSpaceNone);
    auto chart = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, spec->width, spec->height), 4, false);
    const int colours = org.colorChannels;
    auto paint = [&](int x0, int y0, int w, int h, const std::array<float, 3>& rgb) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                for (int k = 0; k < colours; ++k)
                    *sampleAt<float>(*chart, x, y, k)
                        = grey ? 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2] : rgb[size_t(std::min(k, 2))];
                if (org.hasOpacity)
                    *sampleAt<float>(*chart, x, y, org.OpacityIndex()) = 1.0f;
            }
    };
    const float background = float(kColorChartBackground) * kOneOver255;
    paint(0, 0, spec->width, spec->height, {background, background, background});
    for (int i = 0; i < 24; ++i) {
        const auto& p = kColorChartPatches[size_t(i)];
        paint(margin + (i % 6) * (patch + gap), margin + (i / 6) * (patch + gap), patch, patch,
              {float(p[0]) * kOneOver255, float(p[1]) * kOneOver255, float(p[2]) * kOneOver255});
    }
    return bytesPerSample == 4 ? chart : convertFloatFixture(spec, *chart, bytesPerSample);
}

bool fillChromaRamp(TestImageSpec*, KSImageBuffer& image, float lightness, float chroma, float hue)
{
    const int w = image.bounds.Width();
    const float fy = compandedLightness(lightness);
    return fillRgb(image, [&](int x, int) {
        const float C = fraction(x, w) * chroma;
        return renderLab(fy, C * std::cos(hue), C * std::sin(hue));
    });
}

bool fillHueRamp(TestImageSpec*, KSImageBuffer& image, float lightness, float chroma)
{
    const int w = image.bounds.Width();
    const float fy = compandedLightness(lightness);
    return fillRgb(image, [&](int x, int) {
        const float theta = fraction(x, w) * kTwoPi;
        return renderLab(fy, chroma * std::cos(theta), chroma * std::sin(theta));
    });
}

bool fillLabPlane(TestImageSpec*, KSImageBuffer& image, float lightness)
{
    const int w = image.bounds.Width(), h = image.bounds.Height();
    const float fy = compandedLightness(lightness);
    return fillRgb(image, [&](int x, int y) {
        const float a = fraction(x, w) * 2.0f - 1.0f;
        const float b = (1.0f - fraction(y, h)) * 2.0f - 1.0f;
        // The centre row and column are drawn at lightness 0: dark axes.
        const bool axis = x == w / 2 || y == h / 2;
        return renderLab(axis ? 0.13793103f : fy, a, b);
    });
}

bool fillOpponentPlane(TestImageSpec*, KSImageBuffer& image, float luminance)
{
    const int w = image.bounds.Width(), h = image.bounds.Height();
    return fillRgb(image, [&](int x, int y) -> std::array<float, 3> {
        const float u = fraction(x, w) * 2.0f - 1.0f;
        const float v = fraction(y, h) * 2.0f - 1.0f;
        const float q = (x == w / 2 || y == h / 2) ? 0.0f : luminance;
        return {q * 0.5773508f - u * 0.7071066f - v * 0.40824825f, q * 0.5773501f + v * 0.81849647f,
                q * 0.5773508f + u * 0.7071066f - v * 0.40824825f};
    });
}

KSImageBufferPtr makeChromaRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float lightness,
                                     float chroma, float hue)
{
    KSImageBufferPtr image = allocateColourFixture(spec, preset, bytesPerSample);
    if (image)
        fillChromaRamp(spec, *image, lightness, chroma, hue);
    return image;
}

KSImageBufferPtr makeHueRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float lightness,
                                  float chroma)
{
    KSImageBufferPtr image = allocateColourFixture(spec, preset, bytesPerSample);
    if (image)
        fillHueRamp(spec, *image, lightness, chroma);
    return image;
}

KSImageBufferPtr makeLabPlaneImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float lightness)
{
    KSImageBufferPtr image = allocateColourFixture(spec, preset, bytesPerSample);
    if (image)
        fillLabPlane(spec, *image, lightness);
    return image;
}

KSImageBufferPtr makeOpponentPlaneImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float luminance)
{
    KSImageBufferPtr image = allocateColourFixture(spec, preset, bytesPerSample);
    if (image)
        fillOpponentPlane(spec, *image, luminance);
    return image;
}
