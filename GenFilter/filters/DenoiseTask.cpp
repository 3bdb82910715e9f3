#include "GenFilter/filters/DenoiseTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DetailPass.h"
#include "GenFilter/filters/GradPyrDenoise.h"
#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// x / 1.2^(log2 x): the detail code's damped size factor.
double damped(double x)
{
    return x / std::pow(1.2, std::log(x) / 0.6931472);
}

void zeroFill(KSImageBuffer& image)
{
    const size_t row = size_t(image.bounds.Width()) * size_t(image.pixelBytes);
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        std::memset(image.PixelAddress(image.bounds.left, y), 0, row);
}

} // namespace

float colorDenoiseAmount(const MediaParams& params, bool raw)
{
    const double floor = raw ? 50.0 : 0.0;
    return float((100.0 - floor) * (storedDetailValue(params, "CFdc", 0.0) * 0.01) + floor);
}

float detailTileMargin(const MediaParams&, bool, const IntRect&, double)
{
    return 20.0f;
}

DenoiseParameterBlock denoiseParameters(const MediaParams& params, bool raw, const IntRect& fullResolution,
                                        double renderScale)
{
    const double s = renderScale > 1.0 ? renderScale : 1.0; // NaN counts as 1
    const int side = std::max(fullResolution.Width(), fullResolution.Height());
    const double A = side > 0 ? 7000.0 / double(side) * s : s;
    const double a = damped(A);
    const double sd = damped(s);
    const double L = std::clamp(storedDetailValue(params, "CFds", 0.0), 0.0, 100.0);
    const double C = std::clamp(double(colorDenoiseAmount(params, raw)), 0.0, 100.0);
    const double D = std::clamp(storedDetailValue(params, "CFdd", 50.0), 0.0, 100.0);
    const double Sm = std::clamp(storedDetailValue(params, "CFdm", 25.0), 0.0, 100.0);
    const double o = std::clamp(std::log10(sd), 0.0, 1.0);

    DenoiseParameterBlock block;
    block.luminanceStrength = float(L / std::clamp(0.33 * a, 1.0, 10.0));
    block.colorStrength = float(C);
    block.levels = 6;
    block.detailPreservation
        = float(std::clamp(95.0 - (95.0 - 5.0 * (4.0 * o + 1.0)) * (95.0 - (0.9 * D + 5.0)) / 90.0, 5.0, 95.0));
    block.smoothing = float(std::clamp((0.98 * Sm + 1.0) / std::clamp(0.33 * sd, 1.0, 10.0), 1.0, 99.0));
    block.scale = float(s);
    return block;
}

void DenoiseTask::Run()
{
    DummyProgressUpdateSink none;
    ProgressRange range = progressSink ? ProgressRange::Slice(*progressSink, 0.0, 1.0) : ProgressRange(&none, 0.0, 1.0);
    parameters->abortTester->CheckAbort();
    if (!parameters->input)
        throw std::invalid_argument("the detail pass has no input image");
    const int margin = int(std::floor(
        detailTileMargin(parameters->parameters, raw, parameters->sourceBounds, parameters->inverseScale) + 0.5f));
    const IntRect workRect = tile->bounds.Expanded(margin);
    denoiseTile(*parameters, detailSummary, range, *parameters->input, *tile, workRect, raw);
    parameters->abortTester->CheckAbort();
}

void denoiseTile(const RenderParameters& params, const std::vector<float>* detailSummary, ProgressUpdateSink& progress,
                 const KSImageBuffer& source, KSImageBuffer& tile, const IntRect& workRect, bool raw)
{
    const MediaParams& p = params.parameters;
    AbortTester& abort = *params.abortTester;
    const DenoiseParameterBlock block = denoiseParameters(p, raw, params.sourceBounds, params.inverseScale);
    const double L = std::clamp(storedDetailValue(p, "CFds", 0.0), 0.0, 100.0);
    const double C = std::clamp(double(colorDenoiseAmount(p, raw)), 0.0, 100.0);
    const double sharpen = std::clamp(storedDetailValue(p, "CFdg", 0.0), 0.0, 150.0);
    const bool work = isSharpenPreview(p, PreviewDisplayParams::SharpenAmountView)
        || (EditParams::readBool(p, paramKey("CFde"), true) && sharpen + L + C > 1e-8);
    if (!work) {
        progress.SetProgress(1.0);
        return;
    }
    progress.SetProgress(0.0);
    abort.CheckAbort();

    PixelOrganization organization = source.organization;
    organization.hasOpacity = false;
    organization.channelCount = organization.colorChannels;
    KSImageBuffer working(organization, workRect, 4, source.isEmbeddedPreview);
    working.maxValue = 1;
    if (convertRgbToYuv(source, working) != 0)
        throw std::invalid_argument("the detail input is not a float RGB image");
    abort.CheckAbort();

    if (block.luminanceStrength + block.colorStrength > 0.0f) {
        DenoiseSettings settings;
        settings.lumStrength = block.luminanceStrength;
        settings.colorStrength = block.colorStrength;
        settings.levels = block.levels;
        settings.detail = block.detailPreservation;
        settings.smooth = block.smoothing;
        static const std::vector<float> noSummary(28, 0.0f);
        doDenoise(working, settings, detailSummary ? *detailSummary : noSummary, &progress, &abort);
    }
    writeFloatRgbTile(working, tile, IntRect(), false);
    abort.CheckAbort();
    progress.SetProgress(1.0);
}

int convertRgbToYuv(const KSImageBuffer& source, KSImageBuffer& working)
{
    const IntRect area = working.bounds.Intersection(source.bounds);
    if (source.sampleBytes != 4 || working.sampleBytes != 4 || source.organization.colorChannels < 3
        || working.organization.channelCount < 3 || source.organization.IsPlanar() || working.organization.IsPlanar()
        || area.IsEmpty()) {
        zeroFill(working); // never hand on what the allocation happened to hold
        return -1;
    }
    const int first = source.organization.FirstColorIndex();
    const int w = area.Width();
    for (int y = area.top; y < area.bottom; ++y) {
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(area.left, y)) + first;
        float* d = reinterpret_cast<float*>(working.PixelAddress(area.left, y));
        for (int x = 0; x < w; ++x, s += source.pixelStride, d += working.pixelStride) {
            const float R = s[0], G = s[1], B = s[2];
            d[0] = 0.299f * R + 0.587f * G + 0.114f * B;
            d[1] = -0.147f * R - 0.289f * G + 0.436f * B;
            d[2] = 0.615f * R - 0.515f * G - 0.1f * B;
        }
    }
    if (!(area == working.bounds))
        replicateEdgePixels(working, area);
    return 0;
}

void replicateEdgePixels(KSImageBuffer& working, const IntRect& innerRect)
{
    const IntRect& all = working.bounds;
    const IntRect inner = innerRect.Intersection(all);
    if (inner.IsEmpty() || inner == all)
        return;
    const size_t pixel = size_t(working.pixelBytes);
    for (int y = inner.top; y < inner.bottom; ++y) {
        const unsigned char* firstPixel = working.PixelAddress(inner.left, y);
        const unsigned char* lastPixel = working.PixelAddress(inner.right - 1, y);
        for (int x = all.left; x < inner.left; ++x)
            std::memcpy(working.PixelAddress(x, y), firstPixel, pixel);
        for (int x = inner.right; x < all.right; ++x)
            std::memcpy(working.PixelAddress(x, y), lastPixel, pixel);
    }
    const size_t row = size_t(all.Width()) * pixel;
    for (int y = all.top; y < inner.top; ++y)
        std::memmove(working.PixelAddress(all.left, y), working.PixelAddress(all.left, inner.top), row);
    for (int y = inner.bottom; y < all.bottom; ++y)
        std::memmove(working.PixelAddress(all.left, y), working.PixelAddress(all.left, inner.bottom - 1), row);
}
