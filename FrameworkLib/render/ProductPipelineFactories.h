#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QtGlobal>

#include "FrameworkLib/render/RenderPipeline.h"

// Whole-image statistics: while measuring, one record per horizontal strip; afterwards the
// first record of the list holds the merged result. A new record is the zeroed record the
// statistics pass starts every strip from. Value semantics.
struct GlobalStatistics
{
    static constexpr int kValueCount = 61;
    static constexpr int kHistogramBins = 65536; // per histogram; four of them: R, G, B, luminance
    static constexpr int kDetailBins = 1000; // per detail histogram; bin 999 holds the total

    GlobalStatistics() : histogram(size_t(4) * kHistogramBins, 0), detailHistograms(size_t(4) * kDetailBins, 0.0f) {}

    qint32 valueCount = kValueCount;
    qint32 extraCount = 2; // noise entries per group asked of the kernel
    // Per strip: sums and counts; merged: means, deviations, colour groups and fractions.
    std::array<float, kValueCount> values{};
    std::vector<qint32> histogram; // four 65,536-bin histograms, one after the other
    // Luminance gradient, colour gradient, luminance noise, colour noise: 1,000 bins each.
    std::vector<float> detailHistograms;
    qint64 sampleCount = 0;
    float whiteLevel = 0.0f; // largest min(R, G, B) over the maximum sample value
};

// What the render framework needs of the product's pipeline and of its statistics pass,
// which live with the product filter above this library: a pipeline that carries the
// list of basic statistics its stages consult.
class ProductRenderPipeline : public RenderPipeline
{
public:
    std::vector<GlobalStatistics> statistics;
};

// Makers of the product's pipelines. The product filter installs its own object through
// Service<ProductPipelineFactories> when it is built, on the main thread and before any
// render; without one the creative render fails.
class ProductPipelineFactories
{
public:
    virtual ~ProductPipelineFactories();
    virtual std::shared_ptr<ProductRenderPipeline> productPipeline() const = 0;
    virtual std::shared_ptr<ProductRenderPipeline> statisticsPipeline() const = 0;

    // A new pipeline from the installed makers, or an empty pointer when none are installed.
    static std::shared_ptr<ProductRenderPipeline> makeProductPipeline();
    static std::shared_ptr<ProductRenderPipeline> makeStatisticsPipeline();
};
