#include "Rendering/Legacy/ComputeHistogramPipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <QString>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/MultiScaleGaussianBlur.h"

namespace {

constexpr float kHistogramSigma = 0.5f;

// ---- blur ----

template <typename T>
void blurChannels(const Image<T>& source, Image<T>& destination, const IntRect& workRect, int borderMode,
                  AbortTester& abort, ProgressUpdateSink& sink, float sigmaX, float sigmaY, double from, double to)
{
    if (sigmaX < 0.01f && sigmaY < 0.01f)
        return;
    const IntRect work = workRect.Intersection(destination.bounds).Intersection(source.bounds);
    if (work.IsEmpty())
        return;
    // The float copy reaches as far beyond the work rectangle as the blur reads; past the
    // source's edge the blur repeats the edge itself.
    const int marginX = MultiScaleGaussianBlur::requiredMargin(sigmaX);
    const int marginY = MultiScaleGaussianBlur::requiredMargin(sigmaY);
    const IntRect reach = work.Expanded(marginX, marginY).Intersection(source.bounds);
    SingleChannelImage<float> channel(reach);
    MultiScaleGaussianBlur blur;
    blur.configure(work, borderMode, sigmaX, sigmaY);
    const int channels = std::min(source.organization.channelCount, destination.organization.channelCount);
    constexpr float top = float(std::numeric_limits<T>::max());
    for (int c = 0; c < channels; ++c) {
        for (int y = reach.top; y < reach.bottom; ++y) {
            const T* in = source.PixelPtr(reach.left, y) + c;
            float* out = channel.SamplePtr(reach.left, y);
            for (int x = 0; x < reach.Width(); ++x, in += source.pixelStride)
                out[x] = float(*in);
        }
        blur.apply(channel, abort, sink, from, to);
        for (int y = work.top; y < work.bottom; ++y) {
            const float* in = channel.SamplePtr(work.left, y);
            T* out = destination.PixelPtr(work.left, y) + c;
            for (int x = 0; x < work.Width(); ++x, out += destination.pixelStride)
                out[0] = T(std::clamp(std::floor(in[x] + 0.5f), 0.0f, top));
        }
    }
    blur.reset();
}

// ---- conversion ----

float unitSample(const KSImageBuffer& image, const unsigned char* pixel, int k)
{
    const float full = float(image.FullScale());
    switch (image.sampleBytes) {
    case 1: return float(pixel[k]) / full;
    case 2: return float(reinterpret_cast<const uint16_t*>(pixel)[k]) / full;
    case 4: return std::clamp(reinterpret_cast<const float*>(pixel)[k], 0.0f, 1.0f);
    default: return 0.0f;
    }
}

// A grey or CMYK strip as 16-bit RGB (0..32768) colours, read as sRGB.
std::shared_ptr<KSImageBuffer> rgbFromOtherModel(const KSImageBuffer& input, const IntRect& rect)
{
    auto rgb
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), rect, 2, false);
    const PixelOrganization& org = input.organization;
    const int first = org.FirstColorIndex();
    const bool cmyk = org.colorModel == ColorModelCMYK && org.colorChannels >= 4;
    for (int y = rect.top; y < rect.bottom; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(rgb->PixelAddress(rect.left, y));
        for (int x = rect.left; x < rect.right; ++x, out += 3) {
            const unsigned char* p = input.PixelAddress(x, y);
            float r, g, b;
            if (cmyk) {
                const float k = 1.0f - unitSample(input, p, first + 3);
                r = (1.0f - unitSample(input, p, first)) * k;
                g = (1.0f - unitSample(input, p, first + 1)) * k;
                b = (1.0f - unitSample(input, p, first + 2)) * k;
            } else {
                r = g = b = unitSample(input, p, first);
            }
            out[0] = uint16_t(std::lround(r * 32768.0f));
            out[1] = uint16_t(std::lround(g * 32768.0f));
            out[2] = uint16_t(std::lround(b * 32768.0f));
        }
    }
    return rgb;
}

class ConvertToProPhotoTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        const auto* owner = static_cast<const ConvertToProPhotoStage*>(stage);
        const KSImageBuffer& input = *parameters->input;
        bool converted;
        if (owner->readAsRgb) {
            converted = ColorManager::transformImage(owner->transform, input, *tile);
        } else {
            const auto rgb = rgbFromOtherModel(input, tile->bounds.Intersection(input.bounds));
            converted = ColorManager::transformImage(owner->transform, *rgb, *tile);
        }
        if (!converted)
            throw std::runtime_error("histogram conversion refused the image's layout");
        abort.CheckAbort();
        if (auto sink = ProgressSink())
            sink->SetProgress(1.0);
        abort.CheckAbort();
    }
};

// ---- blur stage ----

class BlurTask : public TileRenderStageTask
{
public:
    BlurTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
             int count, std::shared_ptr<const KSImageBuffer> before)
        : TileRenderStageTask(owner, params, std::move(tileView), index, count), snapshot(std::move(before))
    {}
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        DummyProgressUpdateSink quiet;
        ProgressUpdateSink& sink = ProgressSink() ? *ProgressSink() : quiet;
        KSImageBuffer& whole = *parameters->output;
        const KSImageBuffer& source = snapshot ? *snapshot : whole;
        if (whole.sampleBytes == 2) {
            const Image<uint16_t> from(source);
            Image<uint16_t> to(whole);
            blurImageChannels(from, to, tile->bounds, 1, abort, sink, kHistogramSigma, kHistogramSigma, 0.0, 1.0);
        } else if (whole.sampleBytes == 1) {
            const Image<uint8_t> from(source);
            Image<uint8_t> to(whole);
            blurImageChannels(from, to, tile->bounds, 1, abort, sink, kHistogramSigma, kHistogramSigma, 0.0, 1.0);
        }
        abort.CheckAbort();
        sink.SetProgress(1.0);
        abort.CheckAbort();
    }

    // The image as it was before the pass, shared read-only by every strip; empty with one strip.
    std::shared_ptr<const KSImageBuffer> snapshot;
};

// ---- counting ----

class ComputeHistogramTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        const KSImageBuffer& strip = *tile;
        // The converted image is always RGB; anything narrower is not counted rather than read past.
        if ((strip.sampleBytes == 2 || strip.sampleBytes == 1) && strip.organization.channelCount >= 3) {
            HistogramData::Bins red(256, 0), green(256, 0), blue(256, 0);
            uint64_t* counts[3] = {red.data(), green.data(), blue.data()};
            const int step = strip.pixelStride;
            for (int y = strip.bounds.top; y < strip.bounds.bottom; ++y) {
                const unsigned char* row = strip.PixelAddress(strip.bounds.left, y);
                if (strip.sampleBytes == 2) {
                    const uint16_t* p = reinterpret_cast<const uint16_t*>(row);
                    for (int x = 0; x < strip.bounds.Width(); ++x, p += step)
                        for (int c = 0; c < 3; ++c)
                            ++counts[c][histogramBin16(p[c])];
                } else {
                    const uint8_t* p = row;
                    for (int x = 0; x < strip.bounds.Width(); ++x, p += step)
                        for (int c = 0; c < 3; ++c)
                            ++counts[c][p[c]];
                }
            }
            histogram.setHistogram(1, red);
            histogram.setHistogram(2, green);
            histogram.setHistogram(3, blue);
        }
        abort.CheckAbort();
        if (auto sink = ProgressSink())
            sink->SetProgress(1.0);
        abort.CheckAbort();
    }

    HistogramData histogram;
};

// One task per strip of image over rect.
template <typename Task, typename... Extra>
RenderTaskList stripTasks(RenderStage* stage, RenderParameters& params, const KSImageBuffer& image, const IntRect& rect,
                          Extra&&... extra)
{
    if (rect.IsEmpty())
        return {};
    const std::vector<IntRect> strips = rect.DivideIntoHorizontalStrips(uint32_t(std::max(1, params.tileCount)));
    return makeTileTasks<Task>(stage, &params, image, strips, std::forward<Extra>(extra)...);
}

KSResult runTasks(RenderStage& stage, ActiveItemRenderCacheInterface& cache, RenderTaskList& tasks)
{
    if (tasks.empty())
        return kKSResultSuccess;
    return stage.ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, tasks);
}

} // namespace

void blurImageChannels(Image<uint16_t>& image, const IntRect& workRect, int borderMode, AbortTester& abort,
                       ProgressUpdateSink& sink, float sigmaX, float sigmaY, double progressFrom, double progressTo)
{
    blurChannels(image, image, workRect, borderMode, abort, sink, sigmaX, sigmaY, progressFrom, progressTo);
}

void blurImageChannels(Image<uint8_t>& image, const IntRect& workRect, int borderMode, AbortTester& abort,
                       ProgressUpdateSink& sink, float sigmaX, float sigmaY, double progressFrom, double progressTo)
{
    blurChannels(image, image, workRect, borderMode, abort, sink, sigmaX, sigmaY, progressFrom, progressTo);
}

void blurImageChannels(const Image<uint16_t>& source, Image<uint16_t>& destination, const IntRect& workRect,
                       int borderMode, AbortTester& abort, ProgressUpdateSink& sink, float sigmaX, float sigmaY,
                       double progressFrom, double progressTo)
{
    blurChannels(source, destination, workRect, borderMode, abort, sink, sigmaX, sigmaY, progressFrom, progressTo);
}

void blurImageChannels(const Image<uint8_t>& source, Image<uint8_t>& destination, const IntRect& workRect,
                       int borderMode, AbortTester& abort, ProgressUpdateSink& sink, float sigmaX, float sigmaY,
                       double progressFrom, double progressTo)
{
    blurChannels(source, destination, workRect, borderMode, abort, sink, sigmaX, sigmaY, progressFrom, progressTo);
}

void ComputeHistogramPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<ConvertToProPhotoStage>(this));
    stages.push_back(std::make_shared<BlurStage>(this));
    stages.push_back(std::make_shared<ComputeHistogramStage>(this));
    NumberStages();
}

IntRect ComputeHistogramPipeline::InputRectForOutputRect(const IntRect&, const IntRect&, const MediaParams&, double)
{
    return IntRect();
}

RenderTaskList HistogramStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect HistogramStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params, IntRect&)
{
    return params.inputRect;
}

ConvertToProPhotoStage::ConvertToProPhotoStage(RenderPipeline* owner)
    : HistogramStage(owner, QStringLiteral("HistogramConvertToProPhoto"))
{}

KSResult ConvertToProPhotoStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink>,
                                         ActiveItemRenderCacheInterface& cache)
{
    if (!params.input)
        return kKSResultSuccess;
    const KSImageBuffer& input = *params.input;
    const PixelOrganization& from = input.organization;
    // Always three colours and no alpha: the transform writes and the counting reads three
    // samples per pixel, whatever the input's model.
    PixelOrganization to(ColorModelRGB, 3, false, kColorSpaceProPhoto);
    to.orientation = from.orientation;
    to.name = from.name;
    const IntRect rect = params.inputRect;
    auto converted = std::make_shared<KSImageBuffer>(to, rect, 2, false);
    params.output = converted;

    ColorManager& colors = ColorManager::instance();
    readAsRgb = from.colorModel == ColorModelRGB && from.colorChannels == 3;
    const auto sourceProfile = readAsRgb ? colors.profileForColorSpace(from) : colors.builtInProfile(kColorSpaceSRGB);
    const bool alpha = readAsRgb && from.hasOpacity;
    transform = colors.getTransform(
        sourceProfile, readAsRgb ? input.sampleBytes : 2, readAsRgb ? input.FullScale() : 32768, alpha,
        colors.builtInProfile(kColorSpaceProPhoto), 2, 32768, false, ColorModelRGB, cache.hasItem());
    if (!transform) {
        logMessage(QStringLiteral("Histogram: no colour transform from the image's profile (colour space %1)")
                       .arg(from.colorSpace));
        return kKSResultFailure;
    }
    RenderTaskList tasks = stripTasks<ConvertToProPhotoTask>(this, params, *converted, rect);
    return runTasks(*this, cache, tasks);
}

BlurStage::BlurStage(RenderPipeline* owner) : HistogramStage(owner, QStringLiteral("HistogramBlur")) {}

KSResult BlurStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink>,
                            ActiveItemRenderCacheInterface& cache)
{
    params.output = params.input;
    if (!params.output)
        return kKSResultSuccess;
    const KSImageBuffer& image = *params.output;
    RenderTaskList tasks = stripTasks<BlurTask>(this, params, image, image.bounds, nullptr);
    // Strips blurred at the same time read the rows around them as they were before the pass.
    if (tasks.size() > 1) {
        std::shared_ptr<const KSImageBuffer> snapshot = image.clone();
        for (auto& task : tasks)
            static_cast<BlurTask&>(*task).snapshot = snapshot;
    }
    return runTasks(*this, cache, tasks);
}

ComputeHistogramStage::ComputeHistogramStage(RenderPipeline* owner)
    : HistogramStage(owner, QStringLiteral("ComputeHistogram"))
{}

KSResult ComputeHistogramStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink>,
                                        ActiveItemRenderCacheInterface& cache)
{
    if (!params.input)
        return kKSResultSuccess;
    const KSImageBuffer& image = *params.input;
    RenderTaskList tasks = stripTasks<ComputeHistogramTask>(this, params, image, image.bounds);
    const KSResult result = runTasks(*this, cache, tasks);
    if (result == kKSResultSuccess) {
        HistogramData& total = static_cast<ComputeHistogramPipeline*>(pipeline)->histogramData;
        for (const auto& task : tasks)
            total.add(static_cast<ComputeHistogramTask&>(*task).histogram);
    }
    return result;
}

KSResult RunHistogramPipeline(const std::shared_ptr<KSImageBuffer>& image, const IntRect& rect, int tileCount,
                              HistogramData& out, ActiveItemRenderCacheInterface& cache,
                              std::shared_ptr<ProgressAbortDelegate> progress)
{
    if (!image) {
        logMessage(QStringLiteral("RunHistogramPipeline: no image"));
        return kKSResultFailure;
    }
    const IntRect area = rect.Intersection(image->bounds);
    if (area.IsEmpty()) {
        out.setTables({}, {});
        out.setFromThumbnail(image->isEmbeddedPreview);
        return kKSResultSuccess;
    }
    auto pipeline = std::make_shared<ComputeHistogramPipeline>();
    std::shared_ptr<RenderPipeline> base = pipeline;
    RenderContext context(std::move(progress), image->organization.orientation, std::max(1, tileCount), MediaParams(),
                          false, false, true, area, area, area, area, 1, 0, image, nullptr, nullptr, &cache);
    const KSResult result = RunSinglePipeline(context, base);
    if (result == kKSResultSuccess) {
        out.setTables(pipeline->histogramData.binTable(), pipeline->histogramData.maximumTable());
        out.setFromThumbnail(image->isEmbeddedPreview);
    }
    return result;
}
