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
// white-balance stage runs after its own work. The effect stages install their kernels
// through Service<DetailStepService>; without one the calls below fall back to the basic
// forms noted on each.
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

// Without a service: the basic stage's test of the current layer's 'CFde' and amounts.
bool isDetailProcessingNeeded(const RenderParameters& params, bool raw);
// Without a service: the output region itself.
IntRect detailInputRegion(const RenderParameters& params, const IntRect& outputRegion, bool raw);
// Reads params' input, writes params' output. Without a service the image is handed on as it
// is (output := input), logged once per run of the program.
KSResult runDetailStep(RenderStage* stage, RenderParameters& params, bool raw, const std::vector<float>& keyValues,
                       std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache);
// Statistics of params' output into the first record of the list. Without a service:
// basicImageStatistics.
KSResult computeBasicStatistics(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& statistics,
                                std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache);

// The list becomes one record of four 65536-bin histograms (red, green, blue and luminance
// 0.3/0.6/0.1; bin width 1/32768, values limited to 0..65535/32768, NaN in bin 0) over the
// float RGB image's bounds, with the pixel count. False, leaving the list alone, for an image
// that is not float with at least three colour samples.
bool basicImageStatistics(const KSImageBuffer& image, std::vector<GlobalStatistics>& statistics);

// 28 values, seven per histogram in histogram order, each a sample value (bin / 32768): the
// lowest and the highest occupied bin and the bins where the cumulative count passes 5, 30,
// 50, 70 and 95 percent. An empty histogram gives seven zeros.
void statisticsKeyValues(const GlobalStatistics& statistics, std::vector<float>& out);
