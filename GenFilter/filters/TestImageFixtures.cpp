#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "GenFilter/filters/TestImageFixtures.h"
#include "GenFilter/filters/TestImagePixels.h"
#include "kslib/KSImageBuffer.h"

namespace {

// Calls fn with a null pointer of the image's sample type; false for other sample sizes.
template <typename F> bool dispatch(const KSImageBuffer& image, F&& fn)
{
    switch (image.sampleBytes) {
    case 1: fn(static_cast<unsigned char*>(nullptr)); return true;
    case 2: fn(static_cast<unsigned short*>(nullptr)); return true;
    case 4: fn(static_cast<float*>(nullptr)); return true;
    default: return false;
    }
}

using testimagepixels::maximum;
using testimagepixels::sampleAt;
using testimagepixels::store;

// The colour channels the description names (channel 0 for grey, 0 to 2 otherwise, no
// more than the image has), then the alpha channel when the image has one.
std::vector<int> writtenChannels(int colourChannels, const KSImageBuffer& image)
{
    std::vector<int> out;
    const int colours = std::min(colourChannels == 1 ? 1 : 3, int(image.organization.colorChannels));
    for (int k = 0; k < colours; ++k)
        out.push_back(k);
    if (image.organization.hasOpacity)
        out.push_back(image.organization.OpacityIndex());
    return out;
}

std::vector<int> selectedChannels(const KSImageBuffer& image, int selector)
{
    std::vector<int> out;
    if (selector >= 0) {
        if (selector < image.organization.channelCount)
            out.push_back(selector);
    } else {
        const int n = selector == -1 ? image.organization.colorChannels : image.organization.channelCount;
        for (int k = 0; k < n; ++k)
            out.push_back(k);
    }
    return out;
}

int width(const KSImageBuffer& image)
{
    return image.bounds.IsEmpty() ? 0 : image.bounds.Width();
}

int height(const KSImageBuffer& image)
{
    return image.bounds.IsEmpty() ? 0 : image.bounds.Height();
}

// u in [0, 1]: the generator's state over 2^31 in single precision.
float uniform(TestImageSpec* spec)
{
    return spec->random.nextFloat();
}

// Writes the same value into the listed channels of every pixel, the value from a
// function of the position.
template <typename ValueAt>
bool fillByPosition(TestImageSpec* spec, KSImageBuffer& image, const std::vector<int>& channels, ValueAt valueAt)
{
    (void)spec;
    const int w = width(image), h = height(image);
    return dispatch(image, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = valueAt(x, y);
                for (int k : channels)
                    store(sampleAt<T>(image, x, y, k), v);
            }
    });
}

// A ramp: the fraction f(x, y) of the description's range, times the maximum.
template <typename Fraction> bool fillRamp(TestImageSpec* spec, KSImageBuffer& image, Fraction fraction)
{
    const float M = maximum(image);
    const float lo = spec->low, hi = spec->high;
    return fillByPosition(spec, image, writtenChannels(spec->channels, image),
                          [&](int x, int y) { return ((hi - lo) * fraction(x, y) + lo) * M; });
}

// x / (n - 1), 0 for a single column or row.
float rampFraction(int x, int n)
{
    return n > 1 ? float(x) / float(n - 1) : 0.0f;
}

KSImageBufferPtr allocateFixture(TestImageSpec* spec, int bytesPerSample)
{
    if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4)
        return nullptr;
    const PixelOrganization org(spec->channels == 1 ? ColorModelGray : ColorModelRGB, spec->channels, spec->alpha,
                                kColorSpaceNone);
    return std::make_shared<KSImageBuffer>(org, IntRect(0, 0, spec->width, spec->height), bytesPerSample, false);
}

template <typename Fill>
KSImageBufferPtr makeFixture(TestImageSpec* spec, uint32_t preset, int bytesPerSample, Fill fill)
{
    spec->preset = preset;
    spec->resolveSize();
    KSImageBufferPtr image = allocateFixture(spec, bytesPerSample);
    if (image)
        fill(*image);
    return image;
}

template <typename AddNoise> bool addNoise(TestImageSpec* spec, KSImageBuffer& image, AddNoise amount)
{
    const int w = std::min(spec->width, width(image)), h = std::min(spec->height, height(image));
    const float M = maximum(image);
    const int channels = image.organization.channelCount;
    return dispatch(image, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < channels; ++k) {
                    T* p = sampleAt<T>(image, x, y, k);
                    float g = -6.0f;
                    for (int i = 0; i < 12; ++i)
                        g += uniform(spec);
                    const float v = float(*p);
                    store(p, std::clamp(v + amount(v, g) * M, 0.0f, M));
                }
    });
}

} // namespace

void TestImageSpec::resolveSize()
{
    static const int sizes[10][2] = {{0, 0},       {1024, 768},  {1000, 1000}, {1500, 1000}, {3840, 2160},
                                     {5000, 3000}, {5120, 2880}, {5616, 3744}, {6720, 4480}, {8688, 4480}};
    if (preset == 0) {
        width = height = side;
    } else if (preset <= 9) {
        width = sizes[preset][0];
        height = sizes[preset][1];
    }
}

void TestImageSpec::setCustomSize(int w, int h)
{
    preset = 10;
    width = std::max(side, w);
    height = std::max(side, h);
}

bool fillImageChannels(TestImageSpec* spec, KSImageBuffer& image, int channel, float value)
{
    const float v = std::clamp(value, 0.0f, maximum(image));
    return fillByPosition(spec, image, selectedChannels(image, channel), [v](int, int) { return v; });
}

bool fillColourChannels(TestImageSpec* spec, KSImageBuffer& image, float value)
{
    return fillImageChannels(spec, image, -1, value);
}

bool clearColourChannels(TestImageSpec* spec, KSImageBuffer& image)
{
    return fillImageChannels(spec, image, -1, 0.0f);
}

bool fillCheckerboard(TestImageSpec* spec, KSImageBuffer& image, int channel, int squareSide, float valueA,
                      float valueB)
{
    const float M = maximum(image);
    const float a = std::clamp(valueA, 0.0f, M), b = std::clamp(valueB, 0.0f, M);
    const int s = std::max(squareSide, 1);
    auto block = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    const int left = image.bounds.left, top = image.bounds.top;
    return fillByPosition(spec, image, selectedChannels(image, channel),
                          [&](int x, int y) { return ((block(left + x) - block(top + y)) % 2 == 0) ? a : b; });
}

bool fillCheckerboard(TestImageSpec* spec, KSImageBuffer& image, int squareSide, float valueA, float valueB)
{
    return fillCheckerboard(spec, image, -1, squareSide, valueA, valueB);
}

bool fillRandom(TestImageSpec* spec, KSImageBuffer& image)
{
    const std::vector<int> channels = writtenChannels(image.organization.colorChannels, image);
    const float M = maximum(image);
    const float lo = spec->low, hi = spec->high;
    const int w = width(image), h = height(image);
    return dispatch(image, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k : channels)
                    store(sampleAt<T>(image, x, y, k), ((hi - lo) * uniform(spec) + lo) * M);
    });
}

bool fillModularPattern(TestImageSpec* spec, KSImageBuffer& image, int periodR, int periodG, int periodB)
{
    const float M = maximum(image);
    const float lo = spec->low, hi = spec->high;
    const bool rgb = image.organization.colorChannels >= 3;
    const int w = width(image), h = height(image);
    auto level = [&](int m, int p) { return p > 0 ? (float(m % p) / float(p)) * (hi - lo) + lo : lo; };
    return dispatch(image, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int m = std::max(x, y);
                const float r = level(m, periodR), g = level(m, periodG), b = level(m, periodB);
                if (rgb) {
                    store(sampleAt<T>(image, x, y, 0), r * M);
                    store(sampleAt<T>(image, x, y, 1), g * M);
                    store(sampleAt<T>(image, x, y, 2), b * M);
                } else {
                    store(sampleAt<T>(image, x, y, 0), (0.299f * r + 0.587f * g + 0.114f * b) * M);
                }
                if (image.organization.hasOpacity)
                    store(sampleAt<T>(image, x, y, image.organization.OpacityIndex()), g * M);
            }
    });
}

bool fillHorizontalRamp(TestImageSpec* spec, KSImageBuffer& image)
{
    const int w = width(image);
    return fillRamp(spec, image, [w](int x, int) { return rampFraction(x, w); });
}

bool fillVerticalRamp(TestImageSpec* spec, KSImageBuffer& image)
{
    const int h = height(image);
    return fillRamp(spec, image, [h](int, int y) { return rampFraction(y, h); });
}

bool fillCornerRamp(TestImageSpec* spec, KSImageBuffer& image)
{
    const int w = width(image), h = height(image);
    return fillRamp(spec, image, [w, h](int x, int y) { return std::max(rampFraction(x, w), rampFraction(y, h)); });
}

bool fillStepRamp(TestImageSpec* spec, KSImageBuffer& image, int steps)
{
    const int w = width(image);
    // At least one column per step, so more steps than columns cannot divide by zero.
    const int stepWidth = std::max(1, steps > 0 ? w / steps : w);
    return fillRamp(spec, image,
                    [&](int x, int) { return steps > 1 ? float(x / stepWidth) / float(steps - 1) : 0.0f; });
}

bool fillColumnSweep(TestImageSpec* spec, KSImageBuffer& image)
{
    const float M = maximum(image);
    const bool isFloat = image.sampleBytes == 4;
    const std::vector<int> channels = writtenChannels(spec->channels, image);
    const int w = width(image), h = height(image);
    return dispatch(image, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y) {
            long long counter = 0;
            for (int x = 0; x < w; ++x, ++counter) {
                if (float(counter) > M)
                    counter = 0;
                const float v = isFloat ? float(counter) * 0.0002f : float(counter);
                for (int k : channels)
                    store(sampleAt<T>(image, x, y, k), v);
            }
        }
    });
}

bool fillRowSweep(TestImageSpec*, KSImageBuffer& image)
{
    const float M = maximum(image);
    const int w = width(image), h = height(image);
    const int channels = image.organization.channelCount;
    return dispatch(image, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        long long value = 0;
        for (int y = 0; y < h; ++y, value += w) {
            if (float(value) > M)
                value = 0;
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < channels; ++k)
                    store(sampleAt<T>(image, x, y, k), float(value));
        }
    });
}

namespace {

template <typename ValueAt> bool fillAlpha(TestImageSpec* spec, KSImageBuffer& image, ValueAt valueAt)
{
    if (image.sampleBytes != 4 || !image.organization.hasOpacity)
        return false;
    const int w = std::min(spec->width, width(image)), h = std::min(spec->height, height(image));
    const int k = image.organization.OpacityIndex();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *sampleAt<float>(image, x, y, k) = valueAt(x, y);
    return true;
}

} // namespace

bool fillAlphaRamp(TestImageSpec* spec, KSImageBuffer& image)
{
    const int w = spec->width;
    return fillAlpha(spec, image, [w](int x, int) { return rampFraction(x, w); });
}

bool fillAlphaRandom(TestImageSpec* spec, KSImageBuffer& image)
{
    return fillAlpha(spec, image, [spec](int, int) { return uniform(spec); });
}

bool addGaussianNoise(TestImageSpec* spec, KSImageBuffer& image, float strength)
{
    return addNoise(spec, image, [strength](float, float g) { return g * strength; });
}

bool addSignalDependentNoise(TestImageSpec* spec, KSImageBuffer& image, float strength)
{
    const float M = maximum(image);
    return addNoise(spec, image, [&](float v, float g) {
        if (!(strength > 0.0f))
            return 0.0f;
        return g * std::sqrt(std::max(v, 0.0f) / M) * (1.0f / std::sqrt(strength));
    });
}

bool remapImageRange(TestImageSpec*, KSImageBuffer& image, float scale, float offset)
{
    if (image.sampleBytes != 4)
        return false;
    const float M = maximum(image);
    const int w = width(image), h = height(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < image.organization.channelCount; ++k) {
                float* p = sampleAt<float>(image, x, y, k);
                *p = (*p / M * scale + offset) * M;
            }
    return true;
}

KSImageBufferPtr convertFloatFixture(TestImageSpec* spec, const KSImageBuffer& source, int bytesPerSample)
{
    if ((bytesPerSample != 1 && bytesPerSample != 2) || source.sampleBytes != 4)
        return nullptr;
    const int w = spec->width, h = spec->height;
    if (w > width(source) || h > height(source))
        return nullptr;
    auto out = std::make_shared<KSImageBuffer>(source.organization, IntRect(0, 0, w, h), bytesPerSample, false);
    const float D = maximum(*out);
    const int channels = source.organization.channelCount;
    dispatch(*out, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < channels; ++k) {
                    const float f = *sampleAt<float>(source, x, y, k);
                    store(sampleAt<T>(*out, x, y, k), std::clamp(f * D, 0.0f, D));
                }
    });
    return out;
}

KSImageBufferPtr makeTestImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillRandom(spec, image); });
}

KSImageBufferPtr makeZeroImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    return makeFixture(spec, preset, bytesPerSample,
                       [&](KSImageBuffer& image) { fillImageChannels(spec, image, -2, 0.0f); });
}

KSImageBufferPtr makeCheckerboardImage(TestImageSpec* spec, uint32_t preset, int squareSide, int bytesPerSample,
                                       float valueA, float valueB)
{
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) {
        // The alpha channel, which the board does not draw, is opaque.
        if (image.organization.hasOpacity)
            fillImageChannels(spec, image, image.organization.OpacityIndex(), maximum(image));
        fillCheckerboard(spec, image, squareSide, valueA, valueB);
    });
}

KSImageBufferPtr makeModularPatternImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample, int periodR,
                                         int periodG, int periodB)
{
    return makeFixture(spec, preset, bytesPerSample,
                       [&](KSImageBuffer& image) { fillModularPattern(spec, image, periodR, periodG, periodB); });
}

KSImageBufferPtr makeHorizontalRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillHorizontalRamp(spec, image); });
}

KSImageBufferPtr makeVerticalRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillVerticalRamp(spec, image); });
}

KSImageBufferPtr makeCornerRampImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillCornerRamp(spec, image); });
}

KSImageBufferPtr makeStepRampImage(TestImageSpec* spec, int steps, uint32_t preset, int bytesPerSample)
{
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillStepRamp(spec, image, steps); });
}

KSImageBufferPtr makeColumnSweepImage(TestImageSpec* spec, uint32_t preset, int colourChannels, int bytesPerSample)
{
    spec->channels = colourChannels;
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillColumnSweep(spec, image); });
}

KSImageBufferPtr makeRowSweepImage(TestImageSpec* spec, uint32_t preset, int colourChannels, int bytesPerSample)
{
    spec->channels = colourChannels;
    return makeFixture(spec, preset, bytesPerSample, [&](KSImageBuffer& image) { fillRowSweep(spec, image); });
}

KSImageBufferPtr makeZonePlateImage(TestImageSpec* spec, uint32_t preset, int bytesPerSample)
{
    if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4)
        return nullptr;
    spec->preset = preset;
    spec->resolveSize();
    const PixelOrganization org(ColorModelRGB, 3, spec->alpha, kColorSpaceNone);
    auto plate = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, spec->width, spec->height), 4, false);
    const int w = spec->width, h = spec->height;
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
    const float R = std::sqrt(cx * cx + cy * cy);
    const float pi = 3.14159265f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float r = std::sqrt(dx * dx + dy * dy) / R;
            const float phi = r * pi * r * 0.5f * R / 1.2f;
            const float v = std::floor((std::cos(phi) + 1.0f) * 0.5f + 0.5f);
            for (int k = 0; k < org.channelCount; ++k)
                *sampleAt<float>(*plate, x, y, k) = v;
        }
    if (spec->low > 0.0f || spec->high < 1.0f)
        remapImageRange(spec, *plate, spec->high - spec->low, spec->low);
    return bytesPerSample == 4 ? plate : convertFloatFixture(spec, *plate, bytesPerSample);
}
