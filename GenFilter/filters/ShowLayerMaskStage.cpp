#include "GenFilter/filters/ShowLayerMaskStage.h"

#include <algorithm>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/LayerBlenderStage.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr float kTintStrength = 0.2f;

bool floatProPhoto(const std::shared_ptr<KSImageBuffer>& image)
{
    return image && image->sampleBytes == 4 && image->organization.colorSpace == kColorSpaceProPhoto;
}

} // namespace

ShowLayerMaskStage::ShowLayerMaskStage(RenderPipeline* owner)
    : RenderStage(owner, QStringLiteral("ShowLayerMask"), 0, true)
{}

double ShowLayerMaskStage::RelativeCost(const RenderParameters&)
{
    return 0.5;
}

RenderTaskList ShowLayerMaskStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    maskBackdrop.reset();
    auto* state = dynamic_cast<StrovanRenderPipeline*>(pipeline);
    if (!params || !state)
        return {};
    std::shared_ptr<KSImageBuffer> picture;
    if (floatProPhoto(params->input))
        picture = params->input;
    else if (floatProPhoto(state->layerBase))
        picture = state->layerBase;
    const IntRect rect = params->stageOutputRect.IsEmpty() ? params->outputRegion : params->stageOutputRect;
    // The red strip is the blend's layer image: a picture the blend cannot lay it over would
    // leave the output plain red.
    if (!picture || !canBlendThroughMask(*picture, *picture, state->layerMask.get(), rect))
        return {};
    maskBackdrop = KSImageBuffer::viewOf(picture);
    auto output = std::make_shared<KSImageBuffer>(picture->organization, rect, picture->sampleBytes,
                                                  picture->isEmbeddedPreview);
    output->maxValue = picture->maxValue;
    params->output = output;
    return makeTileTasks<ShowLayerMaskTask>(this, params, *output,
                                            rect.DivideIntoHorizontalStrips(uint32_t(std::max(1, tileCount))));
}

void ShowLayerMaskTask::Run()
{
    auto* owner = static_cast<ShowLayerMaskStage*>(stage);
    auto* state = dynamic_cast<StrovanRenderPipeline*>(owner->pipeline);
    if (!state || !owner->maskBackdrop || !tile)
        return;
    const PixelOrganization& o = tile->organization;
    const int n = o.channelCount;
    const int first = o.FirstColorIndex();
    for (int y = tile->bounds.top; y < tile->bounds.bottom; ++y) {
        auto* p = reinterpret_cast<float*>(tile->PixelAddress(tile->bounds.left, y));
        for (int x = 0; x < tile->bounds.Width(); ++x, p += n) {
            for (int c = 0; c < o.colorChannels; ++c)
                p[first + c] = c == 0 ? 1.0f : 0.0f;
            if (o.hasOpacity)
                p[o.OpacityIndex()] = 1.0f;
        }
    }
    blendWithMask(*tile, *owner->maskBackdrop, state->layerMask.get(), state->layerMaskRect, state->layerMaskUntouched,
                  kTintStrength, *tile);
}
