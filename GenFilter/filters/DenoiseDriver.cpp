#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "GenFilter/filters/WaveletTransform2D.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

float statistic(const std::vector<float>& statistics, size_t index)
{
    return index < statistics.size() ? statistics[index] : 0.0f;
}

void report(ProgressUpdateSink* progress, double fraction)
{
    if (progress)
        progress->SetProgress(fraction);
}

void checkAbort(AbortTester* abort)
{
    if (abort)
        abort->CheckAbort();
}

// Channel Y of every pixel from a packed YUV copy.
void restoreLuminance(float* work, const float* source, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        work[3 * i] = source[3 * i];
}

void colorBranch(KSImageBuffer& work, float* pixels, const float* sourceCopy, const DenoiseSettings& settings,
                 int levels, float colourNoise, std::vector<EdgeValue>& axis, std::vector<EdgeValue>& diagonal,
                 ProgressUpdateSink* progress, AbortTester* abort, bool reference)
{
    const int w = work.bounds.Width();
    const int h = work.bounds.Height();
    std::fill(axis.begin(), axis.end(), EdgeValue());
    std::fill(diagonal.begin(), diagonal.end(), EdgeValue());
    const IntRect halfRect(0, 0, w / 2, h / 2);
    if (halfRect.IsEmpty())
        return;
    const int hw = halfRect.Width();
    const int hh = halfRect.Height();
    const size_t halfPixels = size_t(hw) * size_t(hh);
    {
        KSImageBuffer half(work.organization, halfRect, 4, false);
        std::vector<float> perceptual(halfPixels * 3);
        float* halfData = reinterpret_cast<float*>(half.data);
        reduceByTwo(work, half);
        checkAbort(abort);
        toPerceptualYuv(halfData, perceptual.data(), int(halfPixels));
        checkAbort(abort);
        computeColorEdgeFields(perceptual.data(), axis.data(), diagonal.data(), hw, hh, 0.2f, 0.4f, 0.4f);
        checkAbort(abort);
        if (!reference)
            report(progress, 0.1);
        const float exponent = std::clamp(3.3f - 165.0f * colourNoise, 1.5f, 3.0f);
        const float amount = std::pow(settings.smooth / 100.0f, exponent) * 10.0f + 0.2f;
        if (reference) {
            std::vector<float> middle(halfPixels * 3);
            smoothColorLevels(halfData, axis.data(), diagonal.data(), halfData, middle.data(), hw, amount, hh, levels);
        } else {
            smoothColorInPlace(axis.data(), diagonal.data(), halfData, hw, amount, hh, levels, abort);
        }
        checkAbort(abort);
        enlargeByFactor(half, work, 2);
        checkAbort(abort);
    }
    // The enlargement wrote all three channels; the half-resolution luminance is not a
    // result of this branch, so Y goes back to the input's.
    const size_t count = size_t(w) * size_t(h);
    restoreLuminance(pixels, sourceCopy, count);
    const float P = std::pow(settings.colorStrength / 100.0f, 0.5f);
    if (P < 1.0f)
        for (size_t i = 0; i < count; ++i) {
            float* p = pixels + 3 * i;
            const float* s = sourceCopy + 3 * i;
            p[1] = (1.0f - P) * s[1] + P * p[1];
            p[2] = (1.0f - P) * s[2] + P * p[2];
        }
}

void lumBranch(float* pixels, std::vector<float>& plane, const float* sourceCopy, const DenoiseSettings& settings,
               int levels, float lumNoise, int w, int h, std::vector<EdgeValue>& axis, std::vector<EdgeValue>& diagonal,
               AbortTester* abort)
{
    const size_t count = size_t(w) * size_t(h);
    std::vector<float> finalLevel(count);
    std::vector<float> middleLevel(count);
    std::fill(axis.begin(), axis.end(), EdgeValue());
    std::fill(diagonal.begin(), diagonal.end(), EdgeValue());
    {
        // Lifting the coarsest band raises large-scale contrast about a fixed pivot,
        // offsetting the flattening the smoothing causes.
        WaveletTransform2D transform(plane.data(), plane.data(), w, h, 2, 0, 4, 1.0f);
        if (!transform.work)
            throw std::bad_alloc();
        transform.forward(1);
        transform.shapeBands(0.0f, 5.0f);
        transform.inverse();
    }
    checkAbort(abort);
    computeLumEdgeFields(plane.data(), axis.data(), diagonal.data(), w, h);
    checkAbort(abort);
    const float exponent = std::clamp(400.0f * lumNoise - 0.4f, 0.6f, 4.0f);
    const float detail = (1.02f - std::pow(settings.detail / 100.0f, exponent)) * 93.0f;
    smoothLumLevels(plane.data(), axis.data(), diagonal.data(), finalLevel.data(), middleLevel.data(), w, detail, h,
                    levels, abort);
    checkAbort(abort);
    const float a = std::clamp(101.0f - settings.lumStrength, 1.0f, 101.0f);
    recombineLumLevels(axis.data(), sourceCopy, pixels, finalLevel.data(), middleLevel.data(), plane.data(), a,
                       settings.lumStrength, w, h);
    checkAbort(abort);
}

void denoise(KSImageBuffer& work, const DenoiseSettings& settings, const std::vector<float>& statistics,
             ProgressUpdateSink* progress, AbortTester* abort, bool reference)
{
    if (work.sampleBytes != 4 || work.organization.channelCount != 3 || work.organization.IsPlanar()
        || work.pixelStride != 3 || work.rowStride != ptrdiff_t(work.bounds.Width()) * 3)
        throw std::invalid_argument("doDenoise needs a packed three-channel float image");
    ProgressUpdateSink* sink = reference ? nullptr : progress;
    report(sink, 0.0);
    checkAbort(abort);
    const int w = work.bounds.Width();
    const int h = work.bounds.Height();
    if (work.bounds.IsEmpty()) {
        report(sink, 1.0);
        return;
    }
    const size_t count = size_t(w) * size_t(h);
    float* pixels = reinterpret_cast<float*>(work.data);
    std::vector<float> plane(count);
    std::vector<float> sourceCopy(pixels, pixels + 3 * count);
    std::vector<EdgeValue> axis(count);
    std::vector<EdgeValue> diagonal(count);
    for (size_t i = 0; i < count; ++i)
        plane[i] = pixels[3 * i];
    const int levels = std::clamp(settings.levels, 1, 11);
    try {
        if (settings.colorStrength > 0.0f)
            colorBranch(work, pixels, sourceCopy.data(), settings, levels, statistic(statistics, 24), axis, diagonal,
                        sink, abort, reference);
        report(sink, 0.6);
        if (settings.lumStrength > 0.0f)
            lumBranch(pixels, plane, sourceCopy.data(), settings, levels, statistic(statistics, 17), w, h, axis,
                      diagonal, abort);
        else
            restoreLuminance(pixels, sourceCopy.data(), count);
    } catch (...) {
        // Whatever ends the call early (no memory, a cancelled render) leaves channel Y as
        // it came; the caller reports the failure.
        restoreLuminance(pixels, sourceCopy.data(), count);
        throw;
    }
    report(sink, 1.0);
}

} // namespace

void doDenoise(KSImageBuffer& work, const DenoiseSettings& settings, const std::vector<float>& statistics,
               ProgressUpdateSink* progress, AbortTester* abort)
{
    denoise(work, settings, statistics, progress, abort, false);
}

void doDenoiseReference(KSImageBuffer& work, const DenoiseSettings& settings, const std::vector<float>& statistics,
                        ProgressUpdateSink* progress, AbortTester* abort)
{
    denoise(work, settings, statistics, progress, abort, true);
}
