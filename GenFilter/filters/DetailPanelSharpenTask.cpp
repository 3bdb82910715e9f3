#include "GenFilter/filters/DetailPanelSharpenTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/DenoiseTask.h"
#include "GenFilter/filters/DetailPass.h"
#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

IntRect overlapWithin(const KSImageBuffer& source, const KSImageBuffer& destination, const IntRect& limit)
{
    IntRect area = source.bounds.Intersection(destination.bounds);
    if (limit.Area() >= 2)
        area = area.Intersection(limit);
    return area;
}

} // namespace

SharpenKernel DetailSharpenerParameters::kernel() const
{
    return SharpenKernel(amount, kernelRadius, sigma, threshold, exponent);
}

DetailSharpenerParameters detailSharpenerParameters(const MediaParams& params, const IntRect& fullResolution,
                                                    double renderScale)
{
    const float Am = float(std::clamp(storedDetailValue(params, "CFdg", 0.0), 0.0, 150.0));
    const float radius = float(std::clamp(storedDetailValue(params, "CFdr", 1.0), 0.5, 5.0));
    const float Dt = float(std::clamp(storedDetailValue(params, "CFda", 25.0), 0.0, 100.0));
    const float Mk = float(std::clamp(storedDetailValue(params, "CFdh", 0.0), 0.0, 100.0));
    const double s = renderScale > 1.0 ? renderScale : 1.0;
    const int side = std::max(fullResolution.Width(), fullResolution.Height());
    const double A = side > 0 ? 7000.0 / double(side) * s : s;
    const double a = A / std::pow(1.2, std::log(A) / 0.6931472);
    const double R = (double(radius) * 5.0) / std::pow(a, 1.7);

    DetailSharpenerParameters p;
    p.amount = Am;
    p.kernelRadius = int(std::ceil(std::clamp(R, 2.0, 15.0)));
    p.sigma = float((double(Dt) / 50.0 + 1.0) * (R / 3.0));
    p.texture = Dt / 100.0f + 0.1f;
    p.threshold = Mk / 4000.0f;
    p.exponent = 1.0f - Dt / 400.0f;
    p.blurRadius = R;
    return p;
}

void DetailPanelSharpenTask::Run()
{
    DummyProgressUpdateSink none;
    ProgressRange range = progressSink ? ProgressRange::Slice(*progressSink, 0.0, 1.0) : ProgressRange(&none, 0.0, 1.0);
    parameters->abortTester->CheckAbort();
    if (!parameters->input)
        throw std::invalid_argument("the sharpening has no detail working image");
    sharpenTile(*parameters->input, *tile, *parameters, raw, range, *parameters->abortTester);
    parameters->abortTester->CheckAbort();
}

void sharpenTile(const KSImageBuffer& source, KSImageBuffer& destination, const RenderParameters& params, bool raw,
                 ProgressUpdateSink& progress, AbortTester& abort)
{
    progress.SetProgress(0.0);
    abort.CheckAbort();
    if (source.sampleBytes != 4 || destination.sampleBytes != 4)
        throw std::invalid_argument("the sharpening needs float images");
    const MediaParams& p = params.parameters;
    const DetailSharpenerParameters block = detailSharpenerParameters(p, params.sourceBounds, params.inverseScale);
    const float radius = float(std::clamp(storedDetailValue(p, "CFdr", 1.0), 0.5, 5.0));
    const float masking = float(std::clamp(storedDetailValue(p, "CFdh", 0.0), 0.0, 100.0));

    const PreviewDisplayParams& preview = p.displayParams().preview();
    if (isSharpenPreview(p, PreviewDisplayParams::SharpenMaskingView)
        || isSharpenPreview(p, PreviewDisplayParams::SharpenAmountView)
        || isSharpenPreview(p, PreviewDisplayParams::SharpenRadiusView)) {
        renderSharpenPreview(source, destination, PreviewDisplayParams::displayModeKey(preview.displayMode), progress,
                             abort, block.amount * 0.01f, radius, masking * 0.01f);
    } else if (storedDetailValue(p, "CFdg", 0.0) <= 0.0) {
        convertYuvToRgb(source, destination, IntRect());
    } else {
        const int margin = int(std::floor(detailTileMargin(p, raw, params.sourceBounds, params.inverseScale) + 0.5f));
        const IntRect workRect = destination.bounds.Expanded(margin).Intersection(source.bounds);
        PixelOrganization organization = source.organization;
        organization.hasOpacity = false;
        organization.channelCount = organization.colorChannels;
        KSImageBuffer working(organization, workRect, 4, source.isEmbeddedPreview);
        working.maxValue = 1;
        copyFloatTile(source, working, IntRect());
        abort.CheckAbort();
        progress.SetProgress(0.1);
        sharpenLuminance(block.kernel(), working); // leaves RGB
        abort.CheckAbort();
        progress.SetProgress(0.9);
        writeFloatRgbTile(working, destination, IntRect(), false);
    }
    progress.SetProgress(1.0);
    abort.CheckAbort();
}

void copyFloatTile(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit)
{
    if (source.sampleBytes != 4 || destination.sampleBytes != 4
        || source.organization.channelCount != destination.organization.channelCount)
        return;
    const IntRect area = overlapWithin(source, destination, limit);
    if (area.IsEmpty())
        return;
    const size_t bytes = size_t(source.organization.channelCount) * sizeof(float);
    for (int y = area.top; y < area.bottom; ++y) {
        const unsigned char* s = source.PixelAddress(area.left, y);
        unsigned char* d = destination.PixelAddress(area.left, y);
        for (int x = area.left; x < area.right; ++x, s += source.pixelBytes, d += destination.pixelBytes)
            std::memcpy(d, s, bytes);
    }
}

void convertYuvToRgb(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit)
{
    if (source.sampleBytes != 4 || destination.sampleBytes != 4 || source.organization.channelCount < 3
        || destination.organization.colorChannels < 3)
        return;
    const IntRect area = overlapWithin(source, destination, limit);
    if (area.IsEmpty())
        return;
    const int first = destination.organization.FirstColorIndex();
    for (int y = area.top; y < area.bottom; ++y) {
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(area.left, y));
        float* d = reinterpret_cast<float*>(destination.PixelAddress(area.left, y)) + first;
        for (int x = area.left; x < area.right; ++x, s += source.pixelStride, d += destination.pixelStride) {
            const float Y = s[0], U = s[1], V = s[2];
            d[0] = std::max(0.0f, Y - 0.00003945707f * U + 1.139828f * V);
            d[1] = std::max(0.0f, Y - 0.39461017f * U - 0.5805003f * V);
            d[2] = std::max(0.0f, Y + 2.0319996f * U - 0.00048137625f * V);
        }
    }
}
