#include "GenFilter/filters/DetailStep.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/BasicDetailStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr int kBins = 65536;
constexpr float kBinsPerUnit = 32768.0f;

int binOf(float v)
{
    if (!(v > 0.0f))
        return 0; // negatives and NaN
    return int(std::min(v * kBinsPerUnit, float(kBins - 1)));
}

} // namespace

DetailStepService::~DetailStepService() = default;

bool isDetailProcessingNeeded(const RenderParameters& params, bool raw)
{
    if (auto service = Service<DetailStepService>::get())
        return service->isDetailProcessingNeeded(params, raw);
    return BasicDetailStage::isDetailProcessingNeeded(params.parameters, raw, params.jobKind);
}

IntRect detailInputRegion(const RenderParameters& params, const IntRect& outputRegion, bool raw)
{
    if (auto service = Service<DetailStepService>::get())
        return service->detailInputRegion(params, outputRegion, raw);
    return outputRegion;
}

KSResult runDetailStep(RenderStage* stage, RenderParameters& params, bool raw, const std::vector<float>& keyValues,
                       std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache)
{
    if (auto service = Service<DetailStepService>::get())
        return service->runDetailStep(stage, params, raw, keyValues, std::move(sink), cache);
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        logMessage(QStringLiteral("TempTintDetail: no detail step is installed; the image goes on without it"));
    params.output = params.input;
    if (sink)
        sink->SetProgress(1.0);
    return kKSResultSuccess;
}

KSResult computeBasicStatistics(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& statistics,
                                std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache)
{
    if (auto service = Service<DetailStepService>::get())
        return service->computeBasicStatistics(stage, params, statistics, std::move(sink), cache);
    if (!params.output || !basicImageStatistics(*params.output, statistics)) {
        logMessage(QStringLiteral("TempTintDetail: statistics need a float RGB image"));
        return kKSResultFailure;
    }
    if (sink)
        sink->SetProgress(1.0);
    return kKSResultSuccess;
}

bool basicImageStatistics(const KSImageBuffer& image, std::vector<GlobalStatistics>& statistics)
{
    if (image.sampleBytes != 4 || image.organization.colorChannels < 3
        || image.organization.colorModel == ColorModelPlanar)
        return false;
    GlobalStatistics record;
    for (auto& h : record.histograms)
        h.assign(kBins, 0);
    const int first = image.organization.FirstColorIndex();
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* p = reinterpret_cast<const float*>(image.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, p += image.pixelStride) {
            const float red = p[first], green = p[first + 1], blue = p[first + 2];
            ++record.histograms[0][size_t(binOf(red))];
            ++record.histograms[1][size_t(binOf(green))];
            ++record.histograms[2][size_t(binOf(blue))];
            ++record.histograms[3][size_t(binOf(0.3f * red + 0.6f * green + 0.1f * blue))];
        }
    }
    record.pixelCount = quint64(std::max(0, r.Width())) * quint64(std::max(0, r.Height()));
    statistics.assign(1, std::move(record));
    return true;
}

void statisticsKeyValues(const GlobalStatistics& statistics, std::vector<float>& out)
{
    out.assign(28, 0.0f);
    static const double kPassed[5] = {0.05, 0.30, 0.50, 0.70, 0.95};
    for (size_t h = 0; h < 4; ++h) {
        const std::vector<quint32>& bins = statistics.histograms[h];
        quint64 total = 0;
        for (quint32 n : bins)
            total += n;
        if (total == 0)
            continue;
        float* values = out.data() + h * 7;
        size_t lowest = 0, highest = bins.size() - 1;
        while (bins[lowest] == 0)
            ++lowest;
        while (bins[highest] == 0)
            --highest;
        values[0] = float(lowest) / kBinsPerUnit;
        values[1] = float(highest) / kBinsPerUnit;
        quint64 running = 0;
        int next = 0;
        for (size_t b = 0; b < bins.size() && next < 5; ++b) {
            running += bins[b];
            while (next < 5 && double(running) > kPassed[next] * double(total))
                values[2 + next++] = float(b) / kBinsPerUnit;
        }
    }
}
