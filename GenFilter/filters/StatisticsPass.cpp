#include "GenFilter/filters/StatisticsPass.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "GenFilter/filters/ImageStatistics.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// Lends the record's storage to the kernel's record for one call and takes it back
// whatever leaves the kernel, so a record never loses its histograms.
class LentRecord
{
public:
    explicit LentRecord(GlobalStatistics& record) : record_(record), kernel_(record.valueCount, record.extraCount)
    {
        kernel_.histograms.swap(record_.histogram);
        kernel_.measures.swap(record_.detailHistograms);
        kernel_.highestMinimum = record_.whiteLevel;
    }
    ~LentRecord()
    {
        kernel_.histograms.swap(record_.histogram);
        kernel_.measures.swap(record_.detailHistograms);
        const int n = std::clamp(int(record_.valueCount), 0, GlobalStatistics::kValueCount);
        std::copy(kernel_.values.begin(), kernel_.values.begin() + n, record_.values.begin());
        record_.extraCount = kernel_.levels;
        record_.whiteLevel = kernel_.highestMinimum;
    }
    LentRecord(const LentRecord&) = delete;
    LentRecord& operator=(const LentRecord&) = delete;

    BasicStatistics& kernel() { return kernel_; }

private:
    GlobalStatistics& record_;
    BasicStatistics kernel_;
};

} // namespace

ComputeBasicStatisticsTask::ComputeBasicStatisticsTask(RenderStage* owner, RenderParameters* params,
                                                       std::shared_ptr<KSImageBuffer> stripView, int index, int count,
                                                       std::vector<GlobalStatistics>* list, TileStatisticsKernel kernel)
    : TileRenderStageTask(owner, params, std::move(stripView), index, count), statistics(list),
      measure(kernel ? kernel : &computeImageStatistics)
{}

int statisticsSampleStep(int width, int height)
{
    // 64-bit: an int product overflows for sides near 150,000 pixels.
    const std::int64_t n = std::int64_t(std::max(height, 0)) * std::int64_t(std::max(width, 0) / 10);
    if (n > 99999)
        return 10;
    const int root = int(std::sqrt(double(n / 10)));
    return std::max(1, root / 10);
}

void ComputeBasicStatisticsTask::Run()
{
    GlobalStatistics& record = (*statistics)[size_t(tileIndex)];
    const IntRect& full = parameters->sourceBounds;
    const int step = statisticsSampleStep(full.Width(), full.Height());
    std::int64_t sampled = 0;
    {
        LentRecord lent(record);
        sampled = measure(*tile, lent.kernel(), step, 2);
    }
    // The kernel's own count: value 17 is a float sum and loses whole pixels past 2^24.
    record.sampleCount = sampled;
}

RenderTaskList createStatisticsTasks(int tileCount, RenderParameters* params, const KSImageBuffer& image,
                                     RenderStage* stage, std::vector<GlobalStatistics>* list,
                                     TileStatisticsKernel kernel)
{
    if (image.bounds.IsEmpty())
        return {};
    const std::vector<IntRect> strips = image.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(tileCount, 1)));
    return makeTileTasks<ComputeBasicStatisticsTask>(stage, params, image, strips, list, kernel);
}

KSResult runStatisticsPass(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& list,
                           std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache,
                           TileStatisticsKernel kernel)
{
    if (!params.output) {
        logMessage(QStringLiteral("Statistics: no image to measure"));
        return kKSResultFailure;
    }
    const KSImageBuffer& image = *params.output;
    const std::vector<IntRect> strips = image.bounds.IsEmpty()
        ? std::vector<IntRect>()
        : image.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(params.tileCount, 1)));
    // One fresh record per strip: records of an earlier pass, or records that no strip
    // fills, would enter the sums and the means over records.
    list.assign(std::max<size_t>(strips.size(), 1), GlobalStatistics());
    RenderTaskList tasks = createStatisticsTasks(params.tileCount, &params, image, stage, &list, kernel);
    const KSResult result = stage->ProcessTasks(std::move(sink), cache, tasks);
    if (result == kKSResultSuccess)
        mergeGlobalStatistics(list);
    return result;
}

void mergeGlobalStatistics(std::vector<GlobalStatistics>& list)
{
    if (list.empty())
        return;
    GlobalStatistics& first = list.front();
    const int V = std::clamp(int(first.valueCount), 0, GlobalStatistics::kValueCount);
    std::vector<double> S(size_t(V), 0.0), M(size_t(V), 0.0);
    double records = 0.0;
    std::int64_t N = 0;
    float white = 0.0f;
    for (size_t r = 0; r < list.size(); ++r) {
        const GlobalStatistics& record = list[r];
        for (int j = 0; j < std::min(V, 30); ++j)
            S[size_t(j)] += double(record.values[size_t(j)]);
        for (int j = 30; j < V; ++j) {
            M[size_t(j)] = std::max(double(record.values[size_t(j)]), S[size_t(j)]);
            S[size_t(j)] += double(record.values[size_t(j)]);
        }
        if (r > 0) {
            const size_t bins = std::min(first.histogram.size(), record.histogram.size());
            for (size_t i = 0; i < bins; ++i)
                first.histogram[i] += record.histogram[i];
            const size_t detail = std::min(first.detailHistograms.size(), record.detailHistograms.size());
            for (size_t i = 0; i < detail; ++i)
                first.detailHistograms[i] += record.detailHistograms[i];
        }
        records += 1.0;
        N += record.sampleCount;
        white = std::max(white, record.whiteLevel);
    }

    std::vector<double> out = S;
    const auto set = [&](int j, double v) {
        if (j < V)
            out[size_t(j)] = v;
    };
    const auto sum = [&](int j) { return j < V ? S[size_t(j)] : 0.0; };
    if (records > 0.0 && N > 0) {
        const double n = double(N);
        for (int c = 0; c < 3; ++c) {
            const double mean = sum(c) / n;
            set(c, mean);
            set(3 + c, std::sqrt(std::clamp(sum(3 + c) / n - mean * mean, 0.0, 1.0)));
        }
        for (int j = 14; j <= 16; ++j)
            set(j, sum(j) / records);
        for (int c = 0; c < 3; ++c) {
            set(6 + c, sum(9) > 0.0 ? sum(6 + c) / sum(9) : 0.75);
            set(10 + c, sum(13) > 0.0 ? sum(10 + c) / sum(13) : 0.25);
        }
        if (sum(21) > 0.0) {
            for (int c = 0; c < 3; ++c)
                set(18 + c, sum(18 + c) / sum(21));
            set(21, sum(21) / n);
        }
        const int E = first.extraCount;
        if (E > 0) {
            for (int j = 30; j < V; ++j)
                out[size_t(j)] = S[size_t(j)] / records;
            // The noise entries E + 31 .. 2E + 30 keep the larger of a strip's value and the
            // sum before it, not the mean; nothing here reads them.
            for (int j = E + 31; j <= 2 * E + 30 && j < V; ++j)
                out[size_t(j)] = M[size_t(j)];
        }
    } else {
        const double defaults[22] = {0.5,  0.5,  0.5, 1.0 / 6, 1.0 / 6, 1.0 / 6, 0.75, 0.75, 0.75, -1,   0.25,
                                     0.25, 0.25, -1,  0.01,    0.01,    0.01,    -1,   0.87, 0.65, 0.55, 0.0};
        for (int j = 0; j < 22; ++j)
            if (defaults[j] >= 0.0)
                set(j, defaults[j]);
    }
    for (int j = 0; j < V; ++j)
        first.values[size_t(j)] = float(out[size_t(j)]);
    first.sampleCount = N;
    first.whiteLevel = white;
}

const GlobalStatistics& defaultGlobalStatistics()
{
    static const GlobalStatistics defaults = [] {
        std::vector<GlobalStatistics> one(1);
        mergeGlobalStatistics(one);
        return one.front();
    }();
    return defaults;
}

const GlobalStatistics& mergedStatistics(const std::vector<GlobalStatistics>& list)
{
    return list.empty() ? defaultGlobalStatistics() : list.front();
}
