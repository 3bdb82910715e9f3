#include "FrameworkLib/render/OutputSharpenPipeline.h"

#include <algorithm>
#include <cmath>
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

template <typename T> void sharpen(KSImageBuffer& work, float strength, float sigma, AbortTester& abort)
{
    const PixelOrganization& org = work.organization;
    const int n = org.colorChannels;
    const int first = org.FirstColorIndex();
    const bool premultiplied = org.hasOpacity && org.opacityKind == 0;
    const int alphaIndex = org.OpacityIndex();
    const IntRect b = work.bounds;
    Image<T> image(work);
    SingleChannelImage<T> mean(b), blurred(b);
    for (int y = b.top; y < b.bottom; ++y) {
        abort.CheckAbort();
        const T* px = image.PixelPtr(b.left, y);
        T* m = mean.SamplePtr(b.left, y);
        for (int x = 0; x < b.Width(); ++x, px += image.pixelStride) {
            float sum = 0.0f;
            for (int c = 0; c < n; ++c)
                sum += sampleFloat(px[first + c]);
            float divisor = float(n);
            if (premultiplied) {
                float alpha = sampleFloat(px[alphaIndex]);
                if (std::is_same<T, unsigned char>::value)
                    alpha /= 255.0f;
                else if (std::is_same<T, unsigned short>::value)
                    alpha *= 1.0f / 32768.0f;
                if (alpha != 0.0f)
                    divisor = alpha * float(n);
            }
            m[x] = meanSample<T>(sum / divisor);
        }
        std::copy_n(m, b.Width(), blurred.SamplePtr(b.left, y));
    }
    MultiScaleGaussianBlur blur;
    blur.configure(b, 1, sigma, sigma);
    DummyAbortTester never;
    DummyProgressUpdateSink nowhere;
    blur.apply(blurred, never, nowhere, 0.0, 1.0);
    blur.reset();
    const float edge = 50.0f / 255.0f, span = 100.0f / 255.0f;
    for (int y = b.top; y < b.bottom; ++y) {
        T* px = image.PixelPtr(b.left, y);
        const T* m = mean.SamplePtr(b.left, y);
        const T* bl = blurred.SamplePtr(b.left, y);
        for (int x = 0; x < b.Width(); ++x, px += image.pixelStride) {
            const float L = float(m[x]), B = float(bl[x]), d = L - B;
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
                px[first + c] = storeScaled<T>(px[first + c], f);
        }
    }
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
        if (owner->strength > 0.0f && !input.organization.IsPlanar()) {
            const int longSide = std::max(parameters->inputRect.Width(), parameters->inputRect.Height());
            const float sigma = outputSharpenSigma(longSide, parameters->inverseScale, owner->radius);
            const int margin = outputSharpenMargin(sigma);
            const IntRect workRect
                = tile->bounds.Intersection(input.bounds).Expanded(margin, margin).Intersection(input.bounds);
            KSImageBuffer work(input.organization, workRect, input.sampleBytes, false);
            work.CopyFrom(workRect, input);
            switch (input.sampleBytes) {
            case 1: sharpen<unsigned char>(work, owner->strength, sigma, *parameters->abortTester); break;
            case 2: sharpen<unsigned short>(work, owner->strength, sigma, *parameters->abortTester); break;
            case 4: sharpen<float>(work, owner->strength, sigma, *parameters->abortTester); break;
            default: break;
            }
            tile->CopyFrom(tile->bounds, work);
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
