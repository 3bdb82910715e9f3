#pragma once

#include <memory>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSVector.h"

// Brings an overlay image (texture, border, light leak) into the render's working
// form: 16-bit ProPhoto, turned and mirrored to the requested orientation, and
// resampled with an optional crop and rotation onto an output rectangle.
class ProcessOverlayPipeline : public RenderPipeline
{
public:
    ProcessOverlayPipeline(int orientation, bool mirrorColumns, bool mirrorRows, float scale, float angle,
                           const Vector2<float>& offset, const CropAndRotationParameters& crop);
    void BuildStages(const MediaParams& params, int jobKind) override;

    int orientation; // 1, 3, 6 or 8; every other code counts as 1
    bool mirrorColumns;
    bool mirrorRows;
    float scale; // kept for callers; the geometry comes from the output rectangle and the crop
    float angle;
    Vector2<float> offset;
    CropAndRotationParameters crop;
};

class BitDepthColorSpaceStage : public RenderStage
{
public:
    explicit BitDepthColorSpaceStage(ProcessOverlayPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;

    std::shared_ptr<ColorManager::ColorTransformWrapper> transform;
};

class MatchOrientationFlipStage : public RenderStage
{
public:
    explicit MatchOrientationFlipStage(ProcessOverlayPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

class OffsetRotateScaleStage : public RenderStage
{
public:
    explicit OffsetRotateScaleStage(ProcessOverlayPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

// Lets a render poll the caller's abort tester; progress goes nowhere.
class ProgressAbortWrapper : public ProgressAbortDelegate
{
public:
    explicit ProgressAbortWrapper(AbortTester* tester) : tester_(tester) {}
    bool IsAborted() override { return tester_ && tester_->IsAborted(); }
    void CheckAbort() override
    {
        if (tester_)
            tester_->CheckAbort();
    }

private:
    AbortTester* tester_; // the caller's, outlives the render
};

// Turns a free rotation into an orientation code and a residual angle in (-45, 45]. With
// sizing kind 0 an overlay whose aspect differs in kind from the target's is first turned
// by -90 degrees. A non-finite angle counts as 0.
void splitOverlayRotation(int sizing, const IntRect& overlayBounds, const IntRect& target, float& angle,
                          int& orientation, bool mirror);

// The rectangle an overlay is resampled onto: the target (sizing 0, 1), the overlay scaled to
// fit (2, 4) or to fill (3) the target, or the overlay's own bounds (5 and above); overlay
// bounds count transposed for orientations 6 and 8.
IntRect overlayOutputRect(int sizing, const IntRect& overlayBounds, const IntRect& target, int orientation);

// The prepared overlay, or an empty pointer when the overlay or target is empty or the
// render failed or was aborted.
std::shared_ptr<KSImageBuffer> processOverlayImage(const std::shared_ptr<KSImageBuffer>& overlay, int tileCount,
                                                   const IntRect& target, int sizing, bool mirrorColumns, float scale,
                                                   float angle, bool mirrorRows, float offsetX, float offsetY,
                                                   const CropAndRotationParameters& crop, AbortTester* abortTester,
                                                   int orientation);
