#include "FrameworkLib/render/UtilityRenderPipelines.h"

#include <stdexcept>

#include <QElapsedTimer>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/util/Orientation.h"
#include "FrameworkLib/util/ValueConversions.h"
#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSImageUtilsCropRotate.h"

namespace {

void reportProgress(const std::shared_ptr<ProgressUpdateSink>& sink, double fraction)
{
    if (!sink)
        return;
    if (ProgressUpdateSink* target = sink->TargetSink())
        target->SetProgress(sink->MapProgress(fraction));
}

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// The tile receives the source's pixels of the same coordinates through transform.
void transformIntoTile(const std::shared_ptr<ColorManager::ColorTransformWrapper>& transform,
                       const RenderParameters& parameters, KSImageBuffer& tile)
{
    // Without a transform (colour models other than RGB and grey) there is no way to convert.
    require(transform != nullptr, "no colour transform for the conversion");
    require(parameters.sourceView != nullptr, "no source for the conversion");
    require(ColorManager::transformImage(*transform, *parameters.sourceView, tile),
            "conversion between unsupported sample formats");
}

} // namespace

bool cropInUse(const MediaParams& params, const IntRect& imageBounds, CropAndRotationParameters& crop)
{
    const QVariant enabled = params.value(ParamKeys::CRtE);
    const bool on
        = enabled.type() == QVariant::Bool ? enabled.toBool() : (enabled.canConvert<bool>() && enabled.toBool());
    if (!on)
        return false;
    crop = cropFromText(params.value(ParamKeys::CrRt).toString());
    // A crop text from a sidecar may hold anything: only a usable crop is applied.
    return crop.valid && isCropUsable(crop, imageBounds);
}

KSResult scaleCropAndRotate(KSImageBuffer& tile, const KSImageBuffer& source, const IntRect& sourceArea,
                            const IntRect& outputRect, const CropAndRotationParameters& crop, const IntRect& imageRect)
{
    const Vector2<int> shift(-imageRect.left, -imageRect.top);
    if (shift.x == 0 && shift.y == 0)
        return KSImageUtils::ScaleCropAndRotateImage(tile, source, sourceArea, outputRect,
                                                     KSImageUtils::LanczosAdaptive, crop, imageRect);
    KSImageBuffer moved(source, source.bounds);
    moved.bounds.Offset(shift);
    IntRect area(sourceArea), image(imageRect);
    area.Offset(shift);
    image.Offset(shift);
    return KSImageUtils::ScaleCropAndRotateImage(tile, moved, area, outputRect, KSImageUtils::LanczosAdaptive, crop,
                                                 image);
}

template <typename Task>
RenderTaskList UtilityRenderStage<Task>::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    if (!params->destinationView || params->destinationView->bounds.IsEmpty())
        return {};
    const std::vector<IntRect> squares
        = params->destinationView->bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount)));
    return makeTileTasks<Task>(this, params, *params->destinationView, squares);
}

template <typename Task>
IntRect UtilityRenderStage<Task>::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                                         IntRect& space)
{
    space = params.inputBounds;
    return params.inputBounds;
}

template class UtilityRenderStage<OutputRenderStageTask>;
template class UtilityRenderStage<InputRenderStageTask>;
template class UtilityRenderStage<ResizeRenderStageTask>;
template class UtilityRenderStage<CropRotateResizeRenderStageTask>;
template class UtilityRenderStage<OrientationRenderStageTask>;

OutputRenderStage::OutputRenderStage(RenderPipeline* owner) : UtilityRenderStage(owner, QStringLiteral("Output")) {}

IntRect OutputRenderStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&,
                                                  const RenderParameters& params, IntRect& space)
{
    space = params.inputBounds;
    return outputRect;
}

InputRenderStage::InputRenderStage(RenderPipeline* owner) : UtilityRenderStage(owner, QStringLiteral("Input")) {}

IntRect InputRenderStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&,
                                                 const RenderParameters& params, IntRect& space)
{
    space = params.inputBounds;
    return outputRect;
}

ResizeRenderStage::ResizeRenderStage(RenderPipeline* owner) : UtilityRenderStage(owner, QStringLiteral("Resize")) {}

CropRotateResizeRenderStage::CropRotateResizeRenderStage(RenderPipeline* owner)
    : UtilityRenderStage(owner, QStringLiteral("CropRotateResize"))
{}

OrientationRenderStage::OrientationRenderStage(RenderPipeline* owner)
    : UtilityRenderStage(owner, QStringLiteral("Orientation"))
{}

void OutputRenderStageTask::Run()
{
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    const auto* owner = static_cast<const OutputRenderPipeline*>(stage->pipeline);
    QElapsedTimer timer;
    if (parameters->jobKind == 1)
        timer.start();
    transformIntoTile(owner ? owner->colorTransform : nullptr, *parameters, *tile);
    if (parameters->jobKind == 1)
        logMessage(QStringLiteral("OutputRenderStageTask: %1 ms").arg(timer.elapsed()));
    abort.CheckAbort();
}

void InputRenderStageTask::Run()
{
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    const auto* owner = static_cast<const InputRenderPipeline*>(stage->pipeline);
    transformIntoTile(owner ? owner->colorTransform : nullptr, *parameters, *tile);
    abort.CheckAbort();
}

void ResizeRenderStageTask::Run()
{
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    require(parameters->sourceView != nullptr, "no source to resize");
    require(KSImageUtils::ScaleImage(*tile, *parameters->sourceView, parameters->inputBounds, parameters->outputBounds,
                                     KSImageUtils::LanczosAdaptive)
                == kKSResultSuccess,
            "resize of an unsupported sample size or layout");
    abort.CheckAbort();
}

void CropRotateResizeRenderStageTask::Run()
{
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    require(parameters->sourceView != nullptr, "no source to resize");
    CropAndRotationParameters crop;
    KSResult result;
    if (cropInUse(parameters->parameters, parameters->sourceBounds, crop))
        result = scaleCropAndRotate(*tile, *parameters->sourceView, parameters->inputBounds, parameters->outputBounds,
                                    crop, parameters->sourceBounds);
    else
        result = KSImageUtils::ScaleImage(*tile, *parameters->sourceView, parameters->inputBounds,
                                          parameters->outputBounds, KSImageUtils::LanczosAdaptive);
    require(result == kKSResultSuccess, "crop and resize of an unsupported sample size or layout");
    abort.CheckAbort();
}

void OrientationRenderStageTask::Run()
{
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    const std::shared_ptr<KSImageBuffer>& source = parameters->sourceView;
    require(source != nullptr, "no source to orient");
    require(!source->organization.IsPlanar() && !tile->organization.IsPlanar()
                && source->sampleBytes == tile->sampleBytes,
            "orientation of a planar image or between sample sizes");
    switch (source->sampleBytes) {
    case 1: CopyOriented<unsigned char>(*source, parameters->outputBounds, *tile); break;
    case 2: CopyOriented<unsigned short>(*source, parameters->outputBounds, *tile); break;
    case 4: CopyOriented<float>(*source, parameters->outputBounds, *tile); break;
    default: require(false, "orientation of an unsupported sample size");
    }
    abort.CheckAbort();
}

void CopyImageTask::Run()
{
    reportProgress(progressSink, 0.1);
    AbortTester& abort = *parameters->abortTester;
    abort.CheckAbort();
    require(parameters->input != nullptr, "no input to copy");
    require(tile->CopyFrom(tile->bounds, *parameters->input), "copy between different sample sizes");
    abort.CheckAbort();
    reportProgress(progressSink, 1.0);
}

OutputRenderPipeline::OutputRenderPipeline(std::shared_ptr<ColorManager::ColorTransformWrapper> transform)
    : colorTransform(std::move(transform))
{}

void OutputRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<OutputRenderStage>(this));
}

InputRenderPipeline::InputRenderPipeline(std::shared_ptr<ColorManager::ColorTransformWrapper> transform)
    : colorTransform(std::move(transform))
{}

void InputRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<InputRenderStage>(this));
}

void ResizeRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<ResizeRenderStage>(this));
}

void CropRotateResizeRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<CropRotateResizeRenderStage>(this));
}

void OrientationRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<OrientationRenderStage>(this));
}

IntRect OrientationRenderPipeline::InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect,
                                                          const MediaParams& params, double factor)
{
    bool ok = false;
    int code = params.value(paramKey("InOr")).toInt(&ok);
    if (!ok)
        code = 0;
    return orientRect(code, inputRect.ScaledWithRounding(1.0 / factor), outputRect);
}
