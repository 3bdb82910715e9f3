#include "FrameworkLib/render/ProductPipelineFactories.h"

#include <atomic>

namespace {

// Written on the main thread before renders start, read by the render threads.
std::atomic<ProductPipelineFactories::Factory> g_product {nullptr};
std::atomic<ProductPipelineFactories::Factory> g_statistics {nullptr};

} // namespace

namespace ProductPipelineFactories {

void setProductPipelineFactory(Factory factory)
{
    g_product.store(factory);
}

void setStatisticsPipelineFactory(Factory factory)
{
    g_statistics.store(factory);
}

std::shared_ptr<ProductRenderPipeline> makeProductPipeline()
{
    const Factory f = g_product.load();
    return f ? f() : nullptr;
}

std::shared_ptr<ProductRenderPipeline> makeStatisticsPipeline()
{
    const Factory f = g_statistics.load();
    return f ? f() : nullptr;
}

} // namespace ProductPipelineFactories
