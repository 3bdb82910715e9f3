#include "FrameworkLib/render/OutputSharpenPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSImage.h"
#include "kslib/MultiScaleGaussianBlur.h"

float outputSharpenStrength(int amount)
{
    switch (amount) {
    case 1: return 1.0f;
    case 2: return 3.0f;
    case 3: return 6.0f;
    default: return 0.0f;
    }
}

float outputSharpenSigma(int longSide, double inverseScale, float r)
{
    const float k = 7000.0f / float(longSide);
    const float q = std::max(1.0f, float(inverseScale)) * k;
    const float p = std::pow(1.2f, std::log(q) / 0.6931472f);
    const float c = std::clamp(0.33f * q / p, 1.0f, 10.0f);
    return std::max(0.35f, ((r * 3.0f) / c / k) * 0.25f);
}

int outputSharpenMargin(float sigma)
{
    return int(2.0f * std::ceil(std::max(sigma, 2.0f)));
}

namespace {

template <typename T> float sampleFloat(T v)
{
    return float(v);
}

// The mean of a pixel as a sample. Colour samples above their alpha (not valid
// premultiplied data, yet possible in a file) give a mean beyond the sample type, and
// converting that to an integer type is undefined: such a mean is held at the type's top.
template <typename T> T meanSample(float mean)
{
    if constexpr (std::is_same<T, float>::value)
        return mean;
    else
        return T(std::min(mean, float(std::numeric_limits<T>::max())));
}

template <typename T> T storeScaled(T sample, float f)
{
    if constexpr (std::is_same<T, float>::value) {
        return sample * f;
    } else {
        const double full = std::is_same<T, unsigned char>::value ? 255.0 : 32768.0;
        const double x = double(float(sample) * f) + 0.5;
        return x < 0.0 ? T(0) : T(std::min(full, x));
    }
}

// A blurred value as a blur over a plane of T stores it: rounded and held to the sample
// range after an expansion from reduced resolution, rounded only when it ran at full size.
template <typename T> T blurredSample(float v, bool reduced)
{
    if constexpr (std::is_same<T, float>::value) {
        return v;
    } else {
        if (!reduced)
            return T(std::floor(v + 0.5f));
        const double full = std::is_same<T, unsigned char>::value ? 255.0 : 32768.0;
        return T(std::min(std::max(double(v) + 0.5, 0.0), full));
    }
}

// The mean of one pixel's colour samples, as the mask and the gain see it. N is the
// number of colour samples when known at compile time (3 for RGB), else 0.
template <typename T, int N> struct PixelMean
{
    int n, first, alphaIndex;
    bool premultiplied;

    explicit PixelMean(const PixelOrganization& org)
        : n(N ? N : org.colorChannels), first(org.FirstColorIndex()), alphaIndex(org.OpacityIndex()),
          premultiplied(org.hasOpacity && org.opacityKind == 0)
    {}

    T operator()(const T* px) const
    {
        const int count = N ? N : n;
        float sum = 0.0f;
        for (int c = 0; c < count; ++c)
            sum += sampleFloat(px[first + c]);
        float divisor = float(count);
        if (premultiplied) {
            float alpha = sampleFloat(px[alphaIndex]);
            if (std::is_same<T, unsigned char>::value)
                alpha /= 255.0f;
            else if (std::is_same<T, unsigned short>::value)
                alpha *= 1.0f / 32768.0f;
            if (alpha != 0.0f)
                divisor = alpha * float(count);
        }
        return meanSample<T>(sum / divisor);
    }
};

bool sameInterleavedLayout(const KSImageBuffer& a, const KSImageBuffer& b)
{
    const PixelOrganization& x = a.organization;
    const PixelOrganization& y = b.organization;
    return !x.IsPlanar() && !y.IsPlanar() && a.sampleBytes == b.sampleBytes && a.pixelBytes == b.pixelBytes
        && x.colorChannels == y.colorChannels && x.channelCount == y.channelCount
        && x.FirstColorIndex() == y.FirstColorIndex();
}

// Sharpens input over area into out (same interleaved layout; area inside both): the mean
// of each pixel is blurred over workRect, which holds area and the blur's margin, and the
// colour samples are scaled by the gain of the mean. Only the blurred mean is kept as a
// plane; the mean itself is computed again where it is used, which costs less than
// storing and reading it back.
template <typename T, int N>
void sharpen(const KSImageBuffer& input, KSImageBuffer& out, const IntRect& area, const IntRect& workRect,
             float strength, float sigma, AbortTester& abort)
{
    const PixelMean<T, N> meanOf(input.organization);
    const int n = N ? N : meanOf.n, first = meanOf.first;
    const Image<T> in(input);
    Image<T> dst(out);
    const int stride = in.pixelStride;
    // The means are blurred as floats, which the blur works on in place; each blurred value
    // is then rounded to the sample type as the blur rounds for a plane of that type.
    SingleChannelImage<float> blurred(workRect);
    for (int y = workRect.top; y < workRect.bottom; ++y) {
        abort.CheckAbort();
        const T* px = in.PixelPtr(workRect.left, y);
        float* m = blurred.SamplePtr(workRect.left, y);
        for (int x = 0; x < workRect.Width(); ++x, px += stride)
            m[x] = float(meanOf(px));
    }
    MultiScaleGaussianBlur blur;
    blur.configure(workRect, 1, sigma, sigma);
    const bool reduced = blur.expansionX.factor >= 2 || blur.expansionY.factor >= 2;
    DummyAbortTester never;
    DummyProgressUpdateSink nowhere;
    blur.apply(blurred, never, nowhere, 0.0, 1.0);
    blur.reset();
    const float edge = 50.0f / 255.0f, span = 100.0f / 255.0f;
    const size_t rowBytes = size_t(area.Width()) * size_t(input.pixelBytes);
    for (int y = area.top; y < area.bottom; ++y) {
        const T* px = in.PixelPtr(area.left, y);
        T* o = dst.PixelPtr(area.left, y);
        std::memcpy(o, px, rowBytes);
        const float* bl = blurred.SamplePtr(area.left, y);
        for (int x = 0; x < area.Width(); ++x, px += stride, o += stride) {
            const float L = float(meanOf(px)), B = float(blurredSample<T>(bl[x], reduced)), d = L - B;
            float w = 1.0f;
            if (std::fabs(d) <= edge) {
                const float t = (std::fabs(d) + edge) / span;
                w = t * t * (3.0f - 2.0f * t);
            }
            const bool keep = std::is_same<T, float>::value ? !(L > 0.0f) : L == 0.0f;
            if (keep)
                continue;
            const float v = float(double(L) + double(d) * double(strength));
            const float f = ((v - L) * w + L) / L;
            for (int c = 0; c < n; ++c)
                o[first + c] = storeScaled<T>(px[first + c], f);
        }
    }
}

template <typename T>
void sharpenInto(const KSImageBuffer& input, KSImageBuffer& tile, const IntRect& area, const IntRect& workRect,
                 float strength, float sigma, AbortTester& abort)
{
    const auto run = input.organization.colorChannels == 3 ? sharpen<T, 3> : sharpen<T, 0>;
    if (sameInterleavedLayout(input, tile)) {
        run(input, tile, area, workRect, strength, sigma, abort);
        return;
    }
    // An output of another layout gets the sharpened pixels converted.
    KSImageBuffer staged(input.organization, area, input.sampleBytes, false);
    run(input, staged, area, workRect, strength, sigma, abort);
    tile.CopyFrom(area, staged);
}

class SharpenTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;

    void Run() override
    {
        const auto* owner = static_cast<const OutputSharpenStage*>(stage);
        ProgressUpdateSink* target = progressSink ? progressSink->TargetSink() : nullptr;
        if (target)
            target->SetProgress(progressSink->MapProgress(0.0));
        parameters->abortTester->CheckAbort();
        const KSImageBuffer& input = *parameters->input;
        const IntRect area = tile->bounds.Intersection(input.bounds);
        if (owner->strength > 0.0f && !input.organization.IsPlanar() && !area.IsEmpty()) {
            const int longSide = std::max(parameters->inputRect.Width(), parameters->inputRect.Height());
            const float sigma = outputSharpenSigma(longSide, parameters->inverseScale, owner->radius);
            const int margin = outputSharpenMargin(sigma);
            const IntRect workRect = area.Expanded(margin, margin).Intersection(input.bounds);
            AbortTester& abort = *parameters->abortTester;
            switch (input.sampleBytes) {
            case 1: sharpenInto<unsigned char>(input, *tile, area, workRect, owner->strength, sigma, abort); break;
            case 2: sharpenInto<unsigned short>(input, *tile, area, workRect, owner->strength, sigma, abort); break;
            case 4: sharpenInto<float>(input, *tile, area, workRect, owner->strength, sigma, abort); break;
            default: tile->CopyFrom(tile->bounds, input); break;
            }
        } else {
            tile->CopyFrom(tile->bounds, input);
        }
        if (target)
            target->SetProgress(progressSink->MapProgress(0.1));
    }
};

} // namespace

OutputSharpenPipeline::OutputSharpenPipeline(int amount, float r) : strength(outputSharpenStrength(amount)), radius(r)
{}

void OutputSharpenPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<OutputSharpenStage>(this, strength, radius));
}

OutputSharpenStage::OutputSharpenStage(RenderPipeline* owner, float s, float r)
    : RenderStage(owner, QStringLiteral("OutputSharpen"), 0, false), strength(s), radius(r)
{}

RenderTaskList OutputSharpenStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    params->output = params->destinationView;
    if (!params->output || params->output->bounds.IsEmpty())
        return {};
    return makeTileTasks<SharpenTask>(static_cast<RenderStage*>(this), params, *params->output,
                                      params->output->bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount))));
}

std::shared_ptr<KSImageBuffer> outputSharpenImageBuffer(const std::shared_ptr<KSImageBuffer>& image,
                                                        const IntRect& rect, int tileCount, const MediaParams& params,
                                                        const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    const PrintSharpeningParams& settings = params.displayParams().outputSharpening();
    if (settings.amount == 0)
        return image;
    if (!image)
        return nullptr;
    // A radius from a sidecar may be anything: keep it finite and in a sane range.
    float radius = settings.radius;
    if (!std::isfinite(radius) || radius <= 0.0f || radius > 100.0f)
        radius = 1.75f;
    std::shared_ptr<KSImageBuffer> result;
    try {
        result = std::make_shared<KSImageBuffer>(image->organization, image->bounds, image->sampleBytes, false);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("outputSharpenImageBuffer: out of memory for the result"));
        return nullptr;
    }
    result->isEmbeddedPreview = image->isEmbeddedPreview;
    std::shared_ptr<RenderPipeline> pipeline = std::make_shared<OutputSharpenPipeline>(settings.amount, radius);
    ActiveItemRenderCacheInterface noCache;
    RenderContext context(progress, 1, tileCount, MediaParams(), false, false, true, rect, rect, rect,
                          IntRect(rect.left, rect.top, image->bounds.right, image->bounds.bottom), 1, 0, image, nullptr,
                          result, &noCache);
    return RunSinglePipeline(context, pipeline) == kKSResultSuccess ? result : nullptr;
}
