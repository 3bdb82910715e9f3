#include "GenFilter/filters/DenoiseSpeedChecks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/RandomGenerator.h"

namespace {

constexpr float kMatchTolerance = 0.001f;

// Uniform in [lo, hi): the generator can return exactly 1.
void fillUniform(float* values, size_t count, float lo, float hi, RandomGenerator& random)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = lo + (hi - lo) * std::min(random.nextFloat(), 0.99999994f);
}

void compare(const float* a, const float* b, size_t count, DenoiseSpeedCheck& check)
{
    float worst = 0.0f;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    check.worstDifference = worst;
    check.match = worst <= kMatchTolerance;
}

} // namespace

DenoiseSpeedCheck checkColorSmoothingSpeed(int w, int h, const SecondsClock& clock)
{
    DenoiseSpeedCheck check;
    if (w <= 0 || h <= 0)
        return check;
    const size_t pixels = size_t(w) * size_t(h);
    RandomGenerator random(1580);
    std::vector<float> reference(3 * pixels);
    fillUniform(reference.data(), reference.size(), 0.0f, 1.0f, random);
    std::vector<EdgeValue> axis(pixels), diagonal(pixels);
    for (std::vector<EdgeValue>* field : {&axis, &diagonal})
        for (EdgeValue& e : *field) {
            fillUniform(&e.first, 1, 0.0f, 0.5f, random);
            fillUniform(&e.second, 1, 0.0f, 0.5f, random);
        }
    std::vector<float> fast = reference;
    std::vector<float> middle(3 * pixels);
    const float amount = 0.20531343f;
    const int levels = 6;
    check.timing = compareSpeed(
        [&] {
            smoothColorLevels(reference.data(), axis.data(), diagonal.data(), reference.data(), middle.data(), w,
                              amount, h, levels);
        },
        [&] { smoothColorInPlace(axis.data(), diagonal.data(), fast.data(), w, amount, h, levels, nullptr); },
        double(pixels), clock);
    compare(reference.data(), fast.data(), reference.size(), check);
    return check;
}

DenoiseSpeedCheck checkDenoiseSpeed(int w, int h, const SecondsClock& clock)
{
    DenoiseSpeedCheck check;
    if (w <= 0 || h <= 0)
        return check;
    const size_t pixels = size_t(w) * size_t(h);
    KSImageBuffer reference(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, w, h), 4, false);
    float* referenceData = reinterpret_cast<float*>(reference.data);
    RandomGenerator random(3900);
    fillUniform(referenceData, 3 * pixels, 0.0f, 1.0f, random);
    const std::shared_ptr<KSImageBuffer> fast = reference.clone();
    DenoiseSettings settings;
    settings.lumStrength = 0.0f;
    settings.colorStrength = 50.0f;
    settings.levels = 6;
    settings.detail = 50.0f;
    settings.smooth = 25.5f;
    std::vector<float> statistics(28, 0.0f);
    statistics[17] = 0.0005f;
    statistics[24] = 0.0004f;
    check.timing
        = compareSpeed([&] { doDenoiseReference(reference, settings, statistics, nullptr, nullptr); },
                       [&] { doDenoise(*fast, settings, statistics, nullptr, nullptr); }, double(pixels), clock);
    compare(referenceData, reinterpret_cast<const float*>(fast->data), 3 * pixels, check);
    return check;
}
