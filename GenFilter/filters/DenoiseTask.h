#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSRect.h"

class AbortTester;
class MediaParams;
class ProgressUpdateSink;

// The noise-reduction half of the detail pass: each task converts its tile of the stage's
// linear ProPhoto input, grown by a fixed margin, to YUV, reduces luminance and colour noise
// there and writes the YUV tile into the detail working image.

// The settings handed to the gradient-pyramid kernel, scaled with the render scale and the
// image size relative to a 7000-pixel reference.
struct DenoiseParameterBlock
{
    float luminanceStrength = 0.0f;
    float colorStrength = 0.0f;
    int levels = 6;
    float detailPreservation = 0.0f;
    float smoothing = 0.0f;
    float scale = 1.0f;
};

// renderScale is source pixels per rendered pixel; fullResolution the whole image at full size.
DenoiseParameterBlock denoiseParameters(const MediaParams& params, bool raw, const IntRect& fullResolution,
                                        double renderScale);

// The colour strength: camera data always gets at least 50 (the slider spans 50..100 there).
float colorDenoiseAmount(const MediaParams& params, bool raw);

// Pixels around a denoise or sharpen tile: 20 for every setting.
float detailTileMargin(const MediaParams& params, bool raw, const IntRect& fullResolution, double renderScale);

class DenoiseTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;

    bool raw = false;
    const std::vector<float>* detailSummary = nullptr; // 28 values; not owned
};

// One tile: nothing is written when neither sharpening nor noise reduction is asked for.
// std::bad_alloc and aborts leave to the caller; a source that is not float throws
// std::invalid_argument (the tile could not be filled).
void denoiseTile(const RenderParameters& params, const std::vector<float>* detailSummary, ProgressUpdateSink& progress,
                 const KSImageBuffer& source, KSImageBuffer& tile, const IntRect& workRect, bool raw);

// BT.601 YUV of the overlap of both images; the rest of the working image (packed three
// floats) repeats the nearest converted pixel. For a source that is not float, or no overlap,
// the working image is zero-filled and -1 returned; 0 otherwise.
int convertRgbToYuv(const KSImageBuffer& source, KSImageBuffer& working);

// Fills the working image (packed three floats) outside inner by repeating the edge pixels
// of inner: sideways first within its rows, then its first and last rows up and down.
void replicateEdgePixels(KSImageBuffer& working, const IntRect& inner);
