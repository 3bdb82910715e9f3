#include "FrameworkLib/render/ProductPipelineFactories.h"

#include "FrameworkLib/core/Service.h"

ProductPipelineFactories::~ProductPipelineFactories() = default;

std::shared_ptr<ProductRenderPipeline> ProductPipelineFactories::makeProductPipeline()
{
    const auto makers = Service<ProductPipelineFactories>::get();
    return makers ? makers->productPipeline() : nullptr;
}

std::shared_ptr<ProductRenderPipeline> ProductPipelineFactories::makeStatisticsPipeline()
{
    const auto makers = Service<ProductPipelineFactories>::get();
    return makers ? makers->statisticsPipeline() : nullptr;
}
