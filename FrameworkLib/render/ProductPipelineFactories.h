#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QtGlobal>

#include "FrameworkLib/render/RenderPipeline.h"

// Global statistics of an image: four 65536-bin histograms (bin width 1/32768) and the
// pixel count; the element of the product pipeline's statistics list.
struct GlobalStatistics
{
    std::array<std::vector<quint32>, 4> histograms;
    quint64 pixelCount = 0;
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
