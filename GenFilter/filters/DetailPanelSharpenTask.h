#pragma once

#include <cstdint>
#include <memory>

#include "FrameworkLib/render/TileRenderStageTask.h"
#include "GenFilter/filters/DetailSharpening.h"
#include "kslib/KSRect.h"

class AbortTester;
class MediaParams;
class ProgressUpdateSink;

// The sharpening half of the detail pass: each task sharpens its tile of the YUV detail
// working image (plus a margin) and writes RGB into its tile of the stage's output, or only
// converts back to RGB, or draws the sharpening preview of the slider being dragged.

// The detail sharpener's parameter block, from the four sharpening sliders, the render scale
// and the image size (the same damped size factor as the noise reduction).
struct DetailSharpenerParameters
{
    std::int32_t reserved1 = 0;
    float amount = 0.0f; // 0..150
    std::int32_t kernelRadius = 2; // ceil of the blur radius limited to 2..15
    float sigma = 0.0f;
    float texture = 0.0f;
    float threshold = 0.0f;
    std::int32_t reserved7 = 0;
    float exponent = 1.0f;

    double blurRadius = 0.0; // R before the kernel radius is taken from it
    // The unsharp mask these settings describe.
    SharpenKernel kernel() const;
};

DetailSharpenerParameters detailSharpenerParameters(const MediaParams& params, const IntRect& fullResolution,
                                                    double renderScale);

class DetailPanelSharpenTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;

    bool raw = false;
};

// One tile from the YUV source (the detail working image). std::bad_alloc and aborts leave
// to the caller.
void sharpenTile(const KSImageBuffer& source, KSImageBuffer& destination, const RenderParameters& params, bool raw,
                 ProgressUpdateSink& progress, AbortTester& abort);

// Whole pixels as 32-bit words over the overlap of both rects, cut to limit when that covers
// two pixels or more. Images of different sample counts per pixel: nothing.
void copyFloatTile(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit);

// Float RGB from the YUV of the source's first three samples over the overlap (cut to limit
// as above); negative results are written as 0.
void convertYuvToRgb(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit);
