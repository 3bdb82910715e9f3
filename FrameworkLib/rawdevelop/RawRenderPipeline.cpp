#include "FrameworkLib/rawdevelop/RawRenderPipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <QThread>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/util/Orientation.h"
#include "GenFilter/filters/RawColourSteps.h"
#include "GenFilter/filters/RawDemosaicDispatch.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSImageBuffer.h"

namespace {

static_assert(sizeof(LensCameraModel) == sizeof(RawDevelopSettings::lensParameters),
              "the lens parameter block is the camera-model calibration");
static_assert(sizeof(LensPolynomialModel) == sizeof(RawDevelopSettings::lensValues),
              "the three lens values are the polynomial record");

// The lens record a tile is developed through: the calibration block (1), the polynomial of
// the three values (2), or that polynomial refitted to the matched points around the image's
// centre (3). Null for any other mode.
std::shared_ptr<LensCorrection> lensCorrectionFor(const RawDevelopSettings& s)
{
    if (s.lensMode == 1) {
        LensCameraModel model;
        std::memcpy(static_cast<void*>(&model), s.lensParameters.data(), sizeof model);
        return LensCorrection::fromCameraModel(model);
    }
    if (s.lensMode != 2 && s.lensMode != 3)
        return nullptr;
    LensPolynomialModel model;
    std::memcpy(static_cast<void*>(&model), s.lensValues.data(), sizeof model);
    auto record = LensCorrection::fromPolynomial(model);
    if (s.lensMode == 3) {
        record->setCentreForSize(s.lensImageRect.Width(), s.lensImageRect.Height());
        std::vector<LensMapPoint> a, b;
        for (const RawDevelopSettings::Point& p : s.lensPointsA)
            a.push_back(LensMapPoint{p.x, p.y});
        for (const RawDevelopSettings::Point& p : s.lensPointsB)
            b.push_back(LensMapPoint{p.x, p.y});
        // Too few or unusable pairs leave the record as the values built it.
        record->fitPTLens(a, b);
    }
    return record;
}

void checkAbort(RenderParameters& params)
{
    if (params.abortTester)
        params.abortTester->CheckAbort();
}

RawRenderPipeline& rawPipelineOf(RenderStage* stage)
{
    return *static_cast<RawRenderPipeline*>(stage->pipeline);
}

} // namespace

void RawRenderPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<RawColorStage>(this));
    NumberStages();
}

std::vector<IntRect> RawRenderPipeline::SplitIntoBlocks(const IntRect& inputRect, const MediaParams&)
{
    return {inputRect};
}

IntRect RawRenderPipeline::InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect,
                                                  const MediaParams& params, double factor)
{
    const IntRect scaled = outputRect.ScaledWithRounding(factor);
    bool ok = false;
    const int orientation = params.value(kOrientationParamKey).toInt(&ok);
    if (!ok || orientation < 2 || orientation > 8)
        return inputRect;
    return unorientRect(orientation, inputRect, scaled);
}

RawColorStage::RawColorStage(RawRenderPipeline* owner) : RenderStage(owner, QStringLiteral("RawColor"), 0, false) {}

RenderTaskList RawColorStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    if (!params->output || params->output->bounds.IsEmpty())
        return {};
    return makeTileTasks<RawColorStageTask>(this, params, *params->output,
                                            params->output->bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount))));
}

IntRect RawColorStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                              IntRect& space)
{
    space = params.sourceBounds;
    return params.sourceBounds;
}

void RawColorStageTask::Run()
{
    RawDevelopSettings& s = rawPipelineOf(stage).settings;
    if (!tile || !s.enabled.load())
        return;
    checkAbort(*parameters);
    const std::shared_ptr<KSImageBuffer>& source = parameters->input;
    if (!source)
        throw std::runtime_error("RawColor: no source image");

    // Each task builds its own record: the geometry is written while it is used.
    const std::shared_ptr<LensCorrection> lens = lensCorrectionFor(s);
    const IntRect sourceArea = lens ? lens->inputRectFor(s.lensImageRect, tile->bounds) : tile->bounds;

    const int rows = int(s.cfaPattern.size());
    const IntRect needed = sourceArea.Expanded(rows == 6 ? 6 : 16).Intersection(source->bounds);
    if (needed.IsEmpty())
        return;

    std::shared_ptr<KSImageBuffer> work;
    try {
        work = std::make_shared<KSImageBuffer>(tile->organization, needed, 2, false);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("RawColor: out of memory for a work tile of %1 x %2")
                       .arg(needed.Width())
                       .arg(needed.Height()));
        s.enabled.store(false);
        checkAbort(*parameters);
        return;
    }
    work->maxValue = 65535;
    work->CopyFrom(needed, *source);

    RawKernelContext context;
    InitRawKernelContext(context);
    context.directionThreshold = 3 * std::max(s.directionLevel, 0);
    context.integerVariants = s.integerKernels;

    if (s.demosaicLevel != 0) {
        context.integerVariants = true;
        bool demosaiced = true;
        if (rows == 6)
            demosaiced = RunXTransDemosaic(context, *work, s.cfaPattern, s.demosaicLevel, true);
        else if (rows == 4)
            demosaiced = RunBayerDemosaic(context, *work, s.cfaPattern, 12, true);
        if (!demosaiced)
            throw std::runtime_error("RawColor: the demosaic refused its tile");
    }

    ConvertRawTile(context, *work, s.columnOffset, s.rowOffset, s.conversionMode, s.cfaPattern, s.conversionLevel,
                   s.toneParameter, s.channelLevels, s.cameraMatrix, tile->organization.colorSpace, s.adjustColours,
                   s.gammaTable, s.toneTableA, s.toneTableB, 0.f, 0.f, 0.f);
    if (lens) {
        if (!correctWithLensCorrection(*lens, *work, *tile, s.lensImageRect))
            throw std::runtime_error("RawColor: the lens correction refused its tile");
    } else {
        tile->CopyFrom(tile->bounds, *work);
    }

    if (s.adjustColours) {
        if (s.lumaOnly)
            AdjustLuma(context, *tile, s.colourOffset.data());
        else
            ApplyColourMatrix(context, *tile, s.colourMatrix, s.colourOffset.data(), s.colourAmount);
    }
    ApplyFinishing(context, *tile, s.finishing.data());
    checkAbort(*parameters);
    if (progressSink)
        progressSink->SetProgress(1.0);
}

bool RunRawRenderPipeline(const std::shared_ptr<KSImageBuffer>& source,
                          const std::shared_ptr<KSImageBuffer>& destination, const IntRect& requestRect,
                          const IntRect& outputRect, int mode, const RawDevelopSettings& settings,
                          const std::shared_ptr<ProgressAbortDelegate>& progress)
{
    if (!source || !destination)
        return false;
    const std::pair<double, double> scale = orientedScale(requestRect, outputRect, 1);
    const IntRect scaled = scaleRectRounded(requestRect, scale.first, scale.second);
    auto pipeline = std::make_shared<RawRenderPipeline>(settings);
    ActiveItemRenderCacheInterface noCache;
    const int tiles = std::max(1, QThread::idealThreadCount());
    RenderContext context(progress, 1, tiles, MediaParams(), false, false, true, requestRect, requestRect, requestRect,
                          scaled, 1, mode, source, nullptr, destination, &noCache);
    std::shared_ptr<RenderPipeline> run = pipeline;
    const KSResult result = RunSinglePipeline(context, run);
    return result == kKSResultSuccess && pipeline->settings.enabled.load();
}
