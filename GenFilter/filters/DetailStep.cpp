#include "GenFilter/filters/DetailStep.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/DetailPass.h"
#include "GenFilter/filters/ImageStatistics.h"
#include "GenFilter/filters/StatisticsPass.h"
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

IntRect detailInputRegion(const RenderParameters& params, const IntRect& outputRegion, bool raw)
{
    if (auto service = Service<DetailStepService>::get())
        return service->detailInputRegion(params, outputRegion, raw);
    return detailInputRect(outputRegion, params, raw);
}

KSResult runDetailStep(RenderStage* stage, RenderParameters& params, bool raw, const std::vector<float>& keyValues,
                       std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache)
{
    if (auto service = Service<DetailStepService>::get())
        return service->runDetailStep(stage, params, raw, keyValues, std::move(sink), cache);
    return runDetailPass(stage, params, raw, keyValues, std::move(sink), cache);
}

KSResult computeBasicStatistics(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& statistics,
                                std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache)
{
    if (auto service = Service<DetailStepService>::get())
        return service->computeBasicStatistics(stage, params, statistics, std::move(sink), cache);
    return runStatisticsPass(stage, params, statistics, std::move(sink), cache);
}

bool basicImageStatistics(const KSImageBuffer& image, std::vector<GlobalStatistics>& statistics)
{
    if (image.sampleBytes != 4 || image.organization.colorChannels < 3
        || image.organization.colorModel == ColorModelPlanar)
        return false;
    GlobalStatistics record;
    int* bins = record.histogram.data();
    const int first = image.organization.FirstColorIndex();
    const IntRect& r = image.bounds;
    for (int y = r.top; y < r.bottom; ++y) {
        const auto* p = reinterpret_cast<const float*>(image.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, p += image.pixelStride) {
            const float red = p[first], green = p[first + 1], blue = p[first + 2];
            ++bins[binOf(red)];
            ++bins[kBins + binOf(green)];
            ++bins[2 * kBins + binOf(blue)];
            ++bins[3 * kBins + binOf(0.3f * red + 0.6f * green + 0.1f * blue)];
        }
    }
    record.sampleCount = qint64(std::max(0, r.Width())) * qint64(std::max(0, r.Height()));
    statistics.assign(1, std::move(record));
    return true;
}

void statisticsKeyValues(const GlobalStatistics& statistics, std::vector<float>& out)
{
    measurePercentiles(statistics.detailHistograms, out);
}
