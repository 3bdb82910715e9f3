#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kslib/RandomGenerator.h"

class KSImageBuffer;

// Synthetic images of known content for the built-in checks, in the three sample depths of
// the render pipeline (1, 2 or 4 bytes per sample, maxima 255, 32768 and 1.0). Values
// written to 8- and 16-bit images are truncated towards zero (kept inside the sample
// type). Random and noise fills draw from the description's own generator, so a fixture
// depends only on its description and not on what else ran in the process.
struct TestImageSpec
{
    TestImageSpec() { resolveSize(); }

    // Sets width and height from preset: 0 side x side, 1 1024 x 768, 2 1000 x 1000,
    // 3 1500 x 1000, 4 3840 x 2160, 5 5000 x 3000, 6 5120 x 2880, 7 5616 x 3744,
    // 8 6720 x 4480, 9 8688 x 4480; 10 (custom) and above keep the stored size.
    void resolveSize();
    void size(int& w, int& h) const
    {
        w = width;
        h = height;
    }
    // Preset 10 with each dimension at least `side`.
    void setCustomSize(int w, int h);

    uint32_t preset = 5;
    int32_t side = 32;
    int32_t width = 32;
    int32_t height = 32;
    bool alpha = false;
    int32_t channels = 3; // colour channels: 1 grey, 3 RGB
    int32_t reserved1 = 0;
    float low = 0.0f; // value range of random images, ramps and patterns, as fractions of
    float high = 1.0f; // the maximum sample value
    int32_t reserved2 = 10000;
    double reserved3 = 4.0;
    RandomGenerator random{1};
};

using KSImageBufferPtr = std::shared_ptr<KSImageBuffer>;

// Creators: store the preset, resolve the size, allocate and fill. Empty for a sample size
// other than 1, 2 or 4; std::bad_alloc passes through.
KSImageBufferPtr makeTestImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeZeroImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeCheckerboardImage(TestImageSpec* spec, uint32_t preset, int squareSide, int bytesPerSample,
                                       float valueA, float valueB);
KSImageBufferPtr makeModularPatternImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, int periodR,
                                         int periodG, int periodB);
KSImageBufferPtr makeHorizontalRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeVerticalRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeCornerRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeStepRampImage(TestImageSpec* spec, int steps, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeColumnSweepImage(TestImageSpec* spec, uint32_t preset, int colourChannels, int bytesPerSample);
KSImageBufferPtr makeRowSweepImage(TestImageSpec* spec, uint32_t preset, int colourChannels, int bytesPerSample);
KSImageBufferPtr makeZonePlateImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);

// Fills: true when the image's sample size was one of 1, 2, 4 (and, for the alpha fills,
// the image is float with alpha); false with nothing written otherwise.
// Channel selector: >= 0 that channel; -1 the colour channels; other negatives every channel.
bool fillImageChannels(TestImageSpec* spec, KSImageBuffer& image, int channel, float value);
bool fillColourChannels(TestImageSpec* spec, KSImageBuffer& image, float value);
bool clearColourChannels(TestImageSpec* spec, KSImageBuffer& image);
bool fillCheckerboard(TestImageSpec* spec, KSImageBuffer& image, int channel, int squareSide, float valueA,
                      float valueB);
bool fillCheckerboard(TestImageSpec* spec, KSImageBuffer& image, int squareSide, float valueA, float valueB);
bool fillRandom(TestImageSpec* spec, KSImageBuffer& image);
bool fillModularPattern(TestImageSpec* spec, KSImageBuffer& image, int periodR, int periodG, int periodB);
bool fillHorizontalRamp(TestImageSpec* spec, KSImageBuffer& image);
bool fillVerticalRamp(TestImageSpec* spec, KSImageBuffer& image);
bool fillCornerRamp(TestImageSpec* spec, KSImageBuffer& image);
// With more steps than columns every column is a step of its own.
bool fillStepRamp(TestImageSpec* spec, KSImageBuffer& image, int steps);
bool fillColumnSweep(TestImageSpec* spec, KSImageBuffer& image);
bool fillRowSweep(TestImageSpec* spec, KSImageBuffer& image);
bool fillAlphaRamp(TestImageSpec* spec, KSImageBuffer& image);
bool fillAlphaRandom(TestImageSpec* spec, KSImageBuffer& image);
// Adds g x strength x maximum, g an approximately standard normal variate (the sum of
// twelve uniforms minus 6); the signal-dependent form uses sqrt(v / max) / sqrt(strength).
bool addGaussianNoise(TestImageSpec* spec, KSImageBuffer& image, float strength);
bool addSignalDependentNoise(TestImageSpec* spec, KSImageBuffer& image, float strength);
// Float images: p -> (p / max x scale + offset) x max.
bool remapImageRange(TestImageSpec* spec, KSImageBuffer& image, float scale, float offset);
// A float fixture as 8- or 16-bit samples: trunc(clamp(f x D, 0, D)), same layout.
KSImageBufferPtr convertFloatFixture(TestImageSpec* spec, const KSImageBuffer& floatImage, int bytesPerSample);

// Colour fixtures, rendered into encoded ProPhoto RGB. Lightness, a, b and chroma are
// CIELAB values / 100; hues in radians.
KSImageBufferPtr makeColorChartImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample);
KSImageBufferPtr makeChromaRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float lightness,
                                     float chroma, float hue);
KSImageBufferPtr makeHueRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float lightness,
                                  float chroma);
KSImageBufferPtr makeLabPlaneImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float lightness);
KSImageBufferPtr makeOpponentPlaneImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, float luminance);
bool fillChromaRamp(TestImageSpec* spec, KSImageBuffer& image, float lightness, float chroma, float hue);
bool fillHueRamp(TestImageSpec* spec, KSImageBuffer& image, float lightness, float chroma);
bool fillLabPlane(TestImageSpec* spec, KSImageBuffer& image, float lightness);
bool fillOpponentPlane(TestImageSpec* spec, KSImageBuffer& image, float luminance);

// Geometry of the colour chart for a preset's size: the base 750 x 530 layout scaled by
// width / 750, or by height / 530 when the height asks for more.
struct ColorChartLayout
{
    int patch = 100;
    int margin = 50;
    int gap = 10;
    int width = 750;
    int height = 530;
};
ColorChartLayout colorChartLayout(int presetWidth, int presetHeight);

// The 24 chart patches as 0-255 R, G, B, row by row (6 columns, 4 rows); background 85.
extern const std::array<std::array<int, 3>, 24> kColorChartPatches;
constexpr int kColorChartBackground = 85;

float labF(float t);
float labFInverse(float t);
std::array<float, 3> labToPolar(float L, float a, float b); // L, C, hue
std::array<float, 3> polarToLab(float L, float C, float hue); // L, a, b
std::array<float, 3> labToXyz(float L, float a, float b);
std::array<float, 3> xyzToLab(float X, float Y, float Z);
float proPhotoEncode(float v);
float proPhotoDecode(float e);
std::array<float, 2> proPhotoToXZ(float R, float G, float B); // X, Z of the decoded values
std::array<float, 3> xyzToProPhoto(float X, float Y, float Z); // encoded R, G, B
