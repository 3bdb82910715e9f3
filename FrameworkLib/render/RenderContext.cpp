#include "FrameworkLib/render/RenderContext.h"

#include <QVariant>

RenderContext::RenderContext(std::shared_ptr<ProgressAbortDelegate> progress_, int orientation_, int tileCount_,
                             const MediaParams& parameters_, bool useAlpha_, bool stageFlag_, bool prepareFlag_,
                             const IntRect& sourceBounds_, const IntRect& sourceRegion_, const IntRect& inputRect_,
                             const IntRect& outputBounds_, int settingA_, int jobKind_,
                             std::shared_ptr<KSImageBuffer> source_, std::shared_ptr<KSImageBuffer> auxiliaryImage_,
                             std::shared_ptr<KSImageBuffer> destination_, ActiveItemRenderCacheInterface* renderCache_)
    : tileCount(tileCount_ < 1 ? 1 : tileCount_), orientation(orientation_), useAlpha(useAlpha_), stageFlag(stageFlag_),
      prepareFlag(prepareFlag_), parameters(parameters_), sourceBounds(sourceBounds_), sourceRegion(sourceRegion_),
      inputRect(inputRect_), outputBounds(outputBounds_), settingA(settingA_), jobKind(jobKind_),
      progress(std::move(progress_)), source(std::move(source_)), destination(std::move(destination_)),
      auxiliaryImage(std::move(auxiliaryImage_)), renderCache(renderCache_)
{
    parameters.setValue(kOrientationParamKey, QVariant(orientation));
}
