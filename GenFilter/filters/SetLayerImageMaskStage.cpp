#include "GenFilter/filters/SetLayerImageMaskStage.h"

#include <algorithm>
#include <cstdint>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/GenerateBaseLayerStage.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kFullMask = 0x8000;

} // namespace

std::shared_ptr<KSImageBuffer> scaledLayerMask(const std::shared_ptr<KSImageBuffer>& layerMask, bool untouched,
                                               int intensity, const IntRect& imageRect)
{
    const int b = std::clamp(intensity, 0, 100);
    if (layerMask && b == 100)
        return layerMask;
    auto mask = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone), imageRect,
                                                2, false);
    mask->maxValue = kFullMask;
    const auto outside = uint16_t(untouched ? b * kFullMask / 100 : 0);
    const IntRect inside = layerMask ? imageRect.Intersection(layerMask->bounds) : IntRect();
    for (int y = imageRect.top; y < imageRect.bottom; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(mask->PixelAddress(imageRect.left, y));
        std::fill(row, row + imageRect.Width(), outside);
        if (inside.IsEmpty() || y < inside.top || y >= inside.bottom)
            continue;
        const auto* m = reinterpret_cast<const uint16_t*>(layerMask->PixelAddress(inside.left, y));
        uint16_t* d = row + (inside.left - imageRect.left);
        for (int x = 0; x < inside.Width(); ++x, m += layerMask->pixelStride) {
            // A sample above full would wrap past 16 bits once scaled.
            const int v = std::min(int(*m), kFullMask);
            d[x] = uint16_t(v * b / 100);
        }
    }
    return mask;
}

SetLayerImageMaskStage::SetLayerImageMaskStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("SetLayerImageMask"), layerIndex, false)
{}

RenderTaskList SetLayerImageMaskStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

double SetLayerImageMaskStage::RelativeCost(const RenderParameters&)
{
    return 0.5;
}

KSResult SetLayerImageMaskStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink>,
                                         ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    auto* state = dynamic_cast<StrovanRenderPipeline*>(pipeline);
    if (params.jobKind != StrovanRenderPipeline::kLayerPreviewPurpose || !state)
        return kKSResultSuccess;
    cache.setLayerImage(makeRenderCacheEntry(params.input, {}), params.outputBounds, layer);

    // From files: outside 0..100 the scaled samples would pass full strength and wrap.
    const int intensity = EditParams::readInt(params.parameters, ParamRange{paramKey("LyIn"), 100, 0, 100});
    const bool untouched
        = state->layerMask ? state->layerMaskUntouched : currentLayerStrokes(params.parameters).isUntouched();
    const std::shared_ptr<KSImageBuffer> mask
        = scaledLayerMask(state->layerMask, untouched, intensity, params.outputBounds);
    cache.setLayerMask(makeRenderCacheEntry(mask, {}), params.outputBounds, layer);
    return kKSResultSuccess;
}
