#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/render/RenderResult.h"
#include "kslib/KSRect.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class ProgressUpdateSink;
class RenderStage;
struct GlobalStatistics;
struct RenderParameters;

// The detail step (noise reduction and sharpening) and the basic-statistics pass that the
// white-balance stage runs after its own work. A Service<DetailStepService> stands in for
// them (tests); without one the calls below run the detail pass and the statistics pass.
class DetailStepService
{
public:
    virtual ~DetailStepService();
    virtual bool isDetailProcessingNeeded(const RenderParameters& params, bool raw) = 0;
    virtual IntRect detailInputRegion(const RenderParameters& params, const IntRect& outputRegion, bool raw) = 0;
    virtual KSResult runDetailStep(RenderStage* stage, RenderParameters& params, bool raw,
                                   const std::vector<float>& keyValues, std::shared_ptr<ProgressUpdateSink> sink,
                                   ActiveItemRenderCacheInterface cache)
        = 0;
    virtual KSResult
    computeBasicStatistics(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& statistics,
                           std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface cache)
        = 0;
};

// Without a service: the detail panel's switch, sliders and amount preview (DetailPass.h).
bool isDetailProcessingNeeded(const RenderParameters& params, bool raw);
// Without a service: detailInputRect.
IntRect detailInputRegion(const RenderParameters& params, const IntRect& outputRegion, bool raw);
// Reads params' input, writes params' output. Without a service: runDetailPass.
KSResult runDetailStep(RenderStage* stage, RenderParameters& params, bool raw, const std::vector<float>& keyValues,
                       std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache);
// Statistics of params' output into the first record of the list. Without a service:
// runStatisticsPass.
KSResult computeBasicStatistics(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& statistics,
                                std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache);

// The list becomes one record whose four 65536-bin histograms (red, green, blue and luminance
// 0.3/0.6/0.1; bin width 1/32768, values limited to 0..65535/32768, NaN in bin 0) count every
// pixel of the float RGB image's bounds, with the pixel count; nothing else is measured. False, leaving the list alone,
// for an image that is not float with at least three colour samples.
bool basicImageStatistics(const KSImageBuffer& image, std::vector<GlobalStatistics>& statistics);

// The detail summary of a record: 28 values, seven per detail histogram (first occupied bin,
// 5, 30, 50, 70, 95 %, last occupied bin) in units of 1 / 10000.
void statisticsKeyValues(const GlobalStatistics& statistics, std::vector<float>& out);
