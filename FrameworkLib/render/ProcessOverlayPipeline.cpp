#include "FrameworkLib/render/ProcessOverlayPipeline.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "FrameworkLib/render/UtilityRenderPipelines.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSImageUtilsCropRotate.h"

namespace {

int overlayOrientation(int code)
{
    return code == 3 || code == 6 || code == 8 ? code : 1;
}

IntRect transposed(const IntRect& r)
{
    return IntRect(r.top, r.left, r.bottom, r.right);
}

const ProcessOverlayPipeline& ownerOf(const RenderStage& stage)
{
    return *static_cast<const ProcessOverlayPipeline*>(stage.pipeline);
}

class BitDepthTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        parameters->abortTester->CheckAbort();
        const auto& transform = static_cast<const BitDepthColorSpaceStage*>(stage)->transform;
        const KSImageBuffer& input = *parameters->input;
        const bool done
            = transform ? ColorManager::transformImage(*transform, input, *tile) : tile->CopyFrom(input.bounds, input);
        if (!done)
            throw std::runtime_error("overlay conversion between unsupported formats");
    }
};

class MatchOrientationFlipTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        parameters->abortTester->CheckAbort();
        const KSImageBuffer& input = *parameters->input;
        const KSImageBuffer& output = *parameters->output;
        // Pixels are moved as raw bytes, so both sides must hold the same 16-bit layout.
        if (input.sampleBytes != 2 || output.sampleBytes != 2 || input.pixelBytes != tile->pixelBytes
            || input.organization.IsPlanar())
            throw std::runtime_error("overlay turn between different pixel layouts");
        const ProcessOverlayPipeline& owner = ownerOf(*stage);
        const IntRect& o = output.bounds;
        const int W = input.bounds.Width(), H = input.bounds.Height();
        const int code = overlayOrientation(owner.orientation);
        const IntRect t = tile->bounds;
        for (int y = t.top; y < t.bottom; ++y) {
            for (int x = t.left; x < t.right; ++x) {
                const int xm = owner.mirrorColumns ? o.left + o.right - 1 - x : x;
                const int ym = owner.mirrorRows ? o.top + o.bottom - 1 - y : y;
                const int u = xm - o.left, v = ym - o.top;
                int sx = u, sy = v;
                switch (code) {
                case 3: sx = W - 1 - u, sy = H - 1 - v; break;
                case 6: sx = v, sy = H - 1 - u; break;
                case 8: sx = W - 1 - v, sy = u; break;
                default: break;
                }
                std::memcpy(tile->PixelAddress(x, y), input.PixelAddress(input.bounds.left + sx, input.bounds.top + sy),
                            size_t(input.pixelBytes));
            }
        }
    }
};

class RotateScaleTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        parameters->abortTester->CheckAbort();
        const KSImageBuffer& input = *parameters->input;
        if (scaleCropAndRotate(*tile, input, input.bounds, parameters->outputBounds, ownerOf(*stage).crop, input.bounds)
            != kKSResultSuccess)
            throw std::runtime_error("overlay resampling failed");
    }
};

} // namespace

ProcessOverlayPipeline::ProcessOverlayPipeline(int o, bool mc, bool mr, float s, float a, const Vector2<float>& off,
                                               const CropAndRotationParameters& c)
    : orientation(o), mirrorColumns(mc), mirrorRows(mr), scale(s), angle(a), offset(off), crop(c)
{}

void ProcessOverlayPipeline::BuildStages(const MediaParams&, int)
{
    stages.clear();
    stages.push_back(std::make_shared<BitDepthColorSpaceStage>(this));
    stages.push_back(std::make_shared<MatchOrientationFlipStage>(this));
    stages.push_back(std::make_shared<OffsetRotateScaleStage>(this));
}

BitDepthColorSpaceStage::BitDepthColorSpaceStage(ProcessOverlayPipeline* owner)
    : RenderStage(owner, QStringLiteral("BitDepthColorSpace"), 0, false)
{}

RenderTaskList BitDepthColorSpaceStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    const KSImageBuffer& input = *params->input;
    const KSImageBuffer& destination = *params->destinationView;
    params->output
        = std::make_shared<KSImageBuffer>(destination.organization, input.bounds, destination.sampleBytes, false);
    const KSImageBuffer& output = *params->output;
    transform.reset();
    if (input.sampleBytes != output.sampleBytes || input.organization.colorSpace != kColorSpaceProPhoto) {
        ColorManager& cm = ColorManager::instance();
        transform
            = cm.getTransform(cm.profileForColorSpace(input.organization), input.sampleBytes, input.maxValue,
                              input.organization.hasOpacity, cm.builtInProfile(kColorSpaceProPhoto), output.sampleBytes,
                              output.maxValue, output.organization.hasOpacity, input.organization.colorModel, false);
        // No transform for this colour model: a raw copy between formats would corrupt the overlay.
        if (!transform)
            throw std::runtime_error("no colour transform for the overlay's colour model");
    }
    if (output.bounds.IsEmpty())
        return {};
    return makeTileTasks<BitDepthTask>(this, params, output,
                                       output.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(1, tileCount))));
}

MatchOrientationFlipStage::MatchOrientationFlipStage(ProcessOverlayPipeline* owner)
    : RenderStage(owner, QStringLiteral("MatchOrientationFlip"), 0, false)
{}

RenderTaskList MatchOrientationFlipStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    const KSImageBuffer& input = *params->input;
    const int code = overlayOrientation(ownerOf(*this).orientation);
    const IntRect rect = code == 6 || code == 8 ? transposed(input.bounds) : input.bounds;
    if (!params->output)
        params->output = std::make_shared<KSImageBuffer>(input.organization, rect, input.sampleBytes, false);
    return makeTileTasks<MatchOrientationFlipTask>(
        this, params, *params->output, params->output->bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount))));
}

IntRect MatchOrientationFlipStage::InputRectForOutputRect(const IntRect&, const IntRect&,
                                                          const RenderParameters& params, IntRect& space)
{
    space = params.sourceBounds;
    return params.sourceBounds;
}

OffsetRotateScaleStage::OffsetRotateScaleStage(ProcessOverlayPipeline* owner)
    : RenderStage(owner, QStringLiteral("RotateScale"), 0, false)
{}

RenderTaskList OffsetRotateScaleStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    const KSImageBuffer& input = *params->input;
    if (!params->output)
        params->output
            = std::make_shared<KSImageBuffer>(input.organization, params->stageOutputRect, input.sampleBytes, false);
    return makeTileTasks<RotateScaleTask>(this, params, *params->output,
                                          params->output->bounds.DivideIntoSquares(uint32_t(std::max(1, tileCount))));
}

IntRect OffsetRotateScaleStage::InputRectForOutputRect(const IntRect&, const IntRect&, const RenderParameters& params,
                                                       IntRect& space)
{
    const int code = overlayOrientation(ownerOf(*this).orientation);
    const IntRect r = code == 6 || code == 8 ? transposed(params.sourceBounds) : params.sourceBounds;
    space = r;
    return r;
}

void splitOverlayRotation(int sizing, const IntRect& overlayBounds, const IntRect& target, float& angle,
                          int& orientation, bool mirror)
{
    orientation = 1;
    // Angles come from sidecars: a value that is no number is no rotation.
    if (!std::isfinite(angle)) {
        angle = 0.0f;
        return;
    }
    if (sizing == 0 && !overlayBounds.IsEmpty() && !target.IsEmpty()) {
        const float a = float(overlayBounds.Width()) / float(overlayBounds.Height());
        const float b = float(target.Width()) / float(target.Height());
        if ((a > 1.0f && b < 1.0f) || (a < 1.0f && b > 1.0f))
            angle -= 90.0f;
    }
    // fmod rather than repeated steps: a huge angle would never move by adding 360.
    float a = std::fmod(angle, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    if (a >= 360.0f)
        a -= 360.0f;
    if (a <= 45.0f) {
        angle = a;
    } else if (a <= 135.0f) {
        angle = a - 90.0f;
        orientation = mirror ? 8 : 6;
    } else if (a <= 225.0f) {
        angle = a - 180.0f;
        orientation = 3;
    } else if (a <= 315.0f) {
        angle = a - 270.0f;
        orientation = mirror ? 6 : 8;
    } else {
        angle = a - 360.0f;
    }
}

IntRect overlayOutputRect(int sizing, const IntRect& B, const IntRect& T, int orientation)
{
    if (sizing == 0 || sizing == 1)
        return T;
    const int code = overlayOrientation(orientation);
    const IntRect b = code == 6 || code == 8 ? transposed(B) : B;
    if (sizing >= 5 || sizing < 0)
        return b;
    const double sx = double(T.Width()) / double(b.Width()), sy = double(T.Height()) / double(b.Height());
    double s = sizing == 3 ? std::max(sx, sy) : std::min(sx, sy);
    if (sx == sy)
        s = sx;
    auto scaled = [s](int v) { return int(std::floor(double(v) * s + 0.5)); };
    return IntRect(scaled(b.left), scaled(b.top), scaled(b.right), scaled(b.bottom));
}

std::shared_ptr<KSImageBuffer> processOverlayImage(const std::shared_ptr<KSImageBuffer>& overlay, int tileCount,
                                                   const IntRect& target, int sizing, bool mirrorColumns, float scale,
                                                   float angle, bool mirrorRows, float offsetX, float offsetY,
                                                   const CropAndRotationParameters& crop, AbortTester* abortTester,
                                                   int orientation)
{
    // An empty overlay or target has no scale to fit by.
    if (!overlay || overlay->bounds.IsEmpty() || target.IsEmpty())
        return nullptr;
    const IntRect B = overlay->bounds;
    const IntRect R = overlayOutputRect(sizing, B, target, orientation);
    if (R.IsEmpty())
        return nullptr;
    PixelOrganization org(overlay->organization);
    if (org.colorSpace == kColorSpaceICCProfile)
        org.iccProfile.reset();
    org.orientation = 1;
    org.colorSpace = kColorSpaceProPhoto;
    std::shared_ptr<KSImageBuffer> output;
    try {
        output = std::make_shared<KSImageBuffer>(org, R, 2, false);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("processOverlayImage: out of memory for the prepared overlay"));
        return nullptr;
    }

    std::shared_ptr<RenderPipeline> pipeline = std::make_shared<ProcessOverlayPipeline>(
        orientation, mirrorColumns, mirrorRows, scale, angle, Vector2<float>(offsetX, offsetY), crop);
    ActiveItemRenderCacheInterface noCache;
    auto wrapper = std::make_shared<ProgressAbortWrapper>(abortTester);
    RenderContext context(wrapper, orientation, tileCount, MediaParams(), false, false, true, B, B, B, R, 1, 0, overlay,
                          nullptr, output, &noCache);
    return RunSinglePipeline(context, pipeline) == kKSResultSuccess ? output : nullptr;
}
