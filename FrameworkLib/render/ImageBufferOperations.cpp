#include "FrameworkLib/render/ImageBufferOperations.h"

#include <algorithm>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/UtilityRenderPipelines.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "FrameworkLib/util/Orientation.h"
#include "kslib/KSImageBuffer.h"

namespace {

typedef std::shared_ptr<KSImageBuffer> ImagePtr;

// Runs pipeline over result with the context every operation here uses; result or empty.
ImagePtr runInto(const std::shared_ptr<ProgressAbortDelegate>& progress, int orientation, int tileCount,
                 const MediaParams& params, const IntRect& sourceRect, const IntRect& outputRect, int settingA,
                 int jobKind, const ImagePtr& source, const ImagePtr& auxiliary, ImagePtr result,
                 std::shared_ptr<RenderPipeline> pipeline, ActiveItemRenderCacheInterface* cache)
{
    ActiveItemRenderCacheInterface none;
    RenderContext context(progress, orientation, tileCount, params, false, false, true, sourceRect, sourceRect,
                          sourceRect, outputRect, settingA, jobKind, source, auxiliary, result, cache ? cache : &none);
    return RunSinglePipeline(context, pipeline) == kKSResultSuccess ? result : nullptr;
}

// The result buffer, or empty when it cannot be had: callers get an empty result as for
// any failed render rather than an exception from deep inside the preview cache.
ImagePtr allocateLike(const KSImageBuffer& source, const PixelOrganization& org, const IntRect& bounds, int bytes)
{
    ImagePtr result;
    try {
        result = std::make_shared<KSImageBuffer>(org, bounds, bytes, false);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("image-buffer operation: out of memory for a %1 x %2 result")
                       .arg(bounds.Width())
                       .arg(bounds.Height()));
        return nullptr;
    }
    result->isEmbeddedPreview = source.isEmbeddedPreview;
    return result;
}

// A result must be made of pixels the render writes: a source rectangle that
// reaches past the source has nothing to read there, and a result that reaches
// past the output would keep unwritten pixels.
bool scalingServable(const char* operation, const KSImageBuffer& source, const IntRect& sourceRect,
                     const IntRect& outputRect, const IntRect& destinationRect)
{
    if (!sourceRect.IsEmpty() && sourceRect.EnclosedBy(source.bounds) && !destinationRect.IsEmpty()
        && destinationRect.EnclosedBy(outputRect))
        return true;
    logMessage(
        QStringLiteral("%1: cannot render (%2,%3)-(%4,%5) of an image at (%6,%7)-(%8,%9) onto (%10,%11)-(%12,%13) "
                       "for a result at (%14,%15)-(%16,%17)")
            .arg(QLatin1String(operation))
            .arg(sourceRect.left)
            .arg(sourceRect.top)
            .arg(sourceRect.right)
            .arg(sourceRect.bottom)
            .arg(source.bounds.left)
            .arg(source.bounds.top)
            .arg(source.bounds.right)
            .arg(source.bounds.bottom)
            .arg(outputRect.left)
            .arg(outputRect.top)
            .arg(outputRect.right)
            .arg(outputRect.bottom)
            .arg(destinationRect.left)
            .arg(destinationRect.top)
            .arg(destinationRect.right)
            .arg(destinationRect.bottom));
    return false;
}

bool isAborted(const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    return progress && progress->IsAborted();
}

} // namespace

ImagePtr convertImageBuffer(const ImagePtr& source, const IntRect& rect, int jobKind, int maximum,
                            const PixelOrganization& organization,
                            const std::shared_ptr<ColorManager::ColorProfileWrapper>& destinationProfile, int,
                            bool cacheTransform)
{
    if (!source)
        return nullptr;
    int resultMaximum = maximum;
    int bytes = 0;
    if (maximum < 1) {
        if (jobKind != 0)
            resultMaximum = 255;
        else if (source->sampleBytes == 1)
            resultMaximum = 255;
        else if (source->sampleBytes == 2)
            resultMaximum = 65535;
        else if (source->sampleBytes == 4)
            bytes = 4, resultMaximum = 1; // float stays float
        else
            return nullptr;
    }
    if (bytes == 0) {
        if (resultMaximum > 65535) {
            logMessage(QStringLiteral("convertImageBuffer: no sample size holds the maximum %1").arg(resultMaximum));
            return nullptr;
        }
        bytes = resultMaximum < 256 ? 1 : 2;
    }
    ImagePtr result = allocateLike(*source, organization, rect, bytes);
    if (!result)
        return nullptr;
    result->maxValue = resultMaximum;

    ColorManager& cm = ColorManager::instance();
    std::shared_ptr<ColorManager::ColorProfileWrapper> sourceProfile;
    if (source->organization.colorSpace != kColorSpaceLinearCamera)
        sourceProfile = cm.profileForColorSpace(source->organization);
    std::shared_ptr<ColorManager::ColorProfileWrapper> targetProfile = destinationProfile;
    if (sourceProfile == targetProfile) {
        sourceProfile = makeNullColorProfile();
        targetProfile = sourceProfile;
    }
    if (!sourceProfile || !targetProfile || (sourceProfile->hasHandle() && !sourceProfile->supportsIntent(0, true))
        || (targetProfile->hasHandle() && !targetProfile->supportsIntent(0, false))) {
        sourceProfile = makeNullColorProfile();
        targetProfile = makeNullColorProfile();
    }
    auto transform
        = cm.getTransform(sourceProfile, source->sampleBytes, source->maxValue, source->organization.hasOpacity,
                          targetProfile, result->sampleBytes, result->maxValue, result->organization.hasOpacity,
                          result->organization.colorModel, cacheTransform);
    auto pipeline = std::make_shared<OutputRenderPipeline>(transform);
    return runInto(nullptr, source->organization.orientation, 1, MediaParams(), rect, rect, 1, jobKind, source, nullptr,
                   result, pipeline, nullptr);
}

ImagePtr resizeImageBuffer(const ImagePtr& source, const IntRect& sourceRect, const IntRect& outputRect,
                           const IntRect& destinationRect, int tileCount,
                           const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!source || !scalingServable("resizeImageBuffer", *source, sourceRect, outputRect, destinationRect))
        return nullptr;
    ImagePtr result = allocateLike(*source, source->organization, destinationRect, source->sampleBytes);
    if (!result)
        return nullptr;
    result->maxValue = source->maxValue;
    return runInto(progress, source->organization.orientation, tileCount, MediaParams(), sourceRect, outputRect, 1, 0,
                   source, nullptr, result, std::make_shared<ResizeRenderPipeline>(), nullptr);
}

QList<ImagePtr> resizeImageBuffers(const ImagePtr& source, const IntRect& sourceRect, const QList<IntRect>& outputRects,
                                   const QList<IntRect>& destinationRects, int tileCount,
                                   const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    QList<ImagePtr> results;
    if (outputRects.size() == destinationRects.size()) {
        for (int i = 0; i < outputRects.size() && !isAborted(progress); ++i) {
            ImagePtr r
                = resizeImageBuffer(source, sourceRect, outputRects[i], destinationRects[i], tileCount, progress);
            if (r)
                results.append(r);
        }
    } else {
        return {};
    }
    if (isAborted(progress))
        return {};
    return results;
}

ImagePtr cropRotateResizeImageBuffer(const ImagePtr& source, const IntRect& sourceRect, const IntRect& outputRect,
                                     const IntRect& destinationRect, const MediaParams& params, int tileCount,
                                     const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!source || !scalingServable("cropRotateResizeImageBuffer", *source, sourceRect, outputRect, destinationRect))
        return nullptr;
    ImagePtr result = allocateLike(*source, source->organization, destinationRect, source->sampleBytes);
    if (!result)
        return nullptr;
    result->maxValue = source->maxValue;
    return runInto(progress, source->organization.orientation, tileCount, params, sourceRect, outputRect, 1, 0, source,
                   nullptr, result, std::make_shared<CropRotateResizeRenderPipeline>(), nullptr);
}

ImagePtr orientImageBuffer(const ImagePtr& source, const IntRect& rect, int tileCount,
                           const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!source)
        return nullptr;
    // Only stored pixels can be kept: a rectangle past the source would leave the
    // result partly unwritten.
    if (rect.IsEmpty() || !rect.EnclosedBy(source->bounds)) {
        logMessage(QStringLiteral("orientImageBuffer: the area to keep lies outside the image"));
        return nullptr;
    }
    const int code = source->organization.orientation;
    const IntRect oriented = orientRect(code, source->bounds, rect);
    PixelOrganization org(source->organization);
    org.orientation = 1;
    ImagePtr result = allocateLike(*source, org, oriented, source->sampleBytes);
    if (!result)
        return nullptr;
    result->maxValue = source->maxValue;
    return runInto(progress, code, tileCount, MediaParams(), source->bounds, source->bounds, 1, 0, source, nullptr,
                   result, std::make_shared<OrientationRenderPipeline>(), nullptr);
}

MediaParams creativeRenderParameters(const MediaParams& params, int jobKind)
{
    MediaParams adjusted(params);
    const PreviewDisplayParams& preview = adjusted.displayParams().preview();
    if (jobKind == 11) {
        if (preview.displayMode != 0)
            adjusted.displayParams().previewForWrite().displayMode = 0;
        return adjusted;
    }
    const int key = PreviewDisplayParams::displayModeKey(preview.displayMode);
    if (key != paramKey("PVsa") && key != paramKey("PVsm") && key != paramKey("PVsr"))
        return adjusted;
    const int shown = std::max(0, int(preview.layerToShow));
    for (int i = adjusted.layerCount() - 1; i > shown; --i)
        adjusted.removeLayer(i);
    const MediaParamsLayer original = adjusted.layer(shown);
    MediaParamsLayer reduced;
    reduced.name = original.name;
    reduced.nameIsDefault = original.nameIsDefault;
    reduced.uuid = original.uuid;
    for (int member : ParameterRegistry::groupMembers(paramKey("Detl"))) {
        const auto it = original.values.constFind(member);
        if (it != original.values.constEnd())
            reduced.values.insert(member, it.value());
    }
    adjusted.setLayer(shown, reduced);
    adjusted.remove(paramKey("OvIn"));
    return adjusted;
}

ImagePtr renderWithBasicStatistics(const std::shared_ptr<ProgressAbortDelegate>& progress, int tileCount,
                                   const MediaParams& params, const IntRect& sourceRect, const IntRect& outputRect,
                                   int settingA, int jobKind, const ImagePtr& source, const ImagePtr& auxiliaryImage,
                                   const IntRect& destinationRect, ActiveItemRenderCacheInterface& renderCache)
{
    if (!source)
        return nullptr;
    auto statisticsPipeline = ProductPipelineFactories::makeStatisticsPipeline();
    auto productPipeline = ProductPipelineFactories::makeProductPipeline();
    if (!statisticsPipeline || !productPipeline) {
        logMessage(QStringLiteral("renderWithBasicStatistics: the product pipeline is not installed"));
        return nullptr;
    }
    PixelOrganization org(source->organization);
    if (org.colorSpace == kColorSpaceICCProfile)
        org.iccProfile.reset();
    org.colorSpace = kColorSpaceProPhoto;
    org.extraData.clear();
    ImagePtr result = allocateLike(*source, org, destinationRect, 2);
    if (!result)
        return nullptr;

    if (!runInto(progress, source->organization.orientation, tileCount, MediaParams(), sourceRect, outputRect, settingA,
                 jobKind, source, auxiliaryImage, result, statisticsPipeline, &renderCache))
        return nullptr;
    productPipeline->statistics = statisticsPipeline->statistics;
    return runInto(progress, 1, tileCount, creativeRenderParameters(params, jobKind), sourceRect, outputRect, settingA,
                   jobKind, source, auxiliaryImage, result, productPipeline, &renderCache);
}
