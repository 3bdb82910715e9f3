#pragma once

#include <opencv2/core.hpp>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class MediaParams;

// "PerspectiveCorrection": the transform panel's settings as one projective warp of the whole
// ProPhoto (1003) working image with bicubic sampling and a black border. Any output pixel may
// come from any input pixel, so the stage asks for the whole render region and works in one
// task. Neutral settings, 'Tfel' off, the 'PVit' display mode, another colour space, a layout
// other than 3 float colour channels (with or without alpha) and a degenerate matrix all
// leave the output empty: the input goes on unchanged.
class PerspectiveCorrectionStage : public RenderStage
{
public:
    PerspectiveCorrectionStage(RenderPipeline* owner, int layerIndex);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;
};

// Whether the current layer's settings ask for the warp (and the preview shows the image).
bool isPerspectiveCorrectionNeeded(const MediaParams* params);

// Warps the stage's whole input into its tile with the matrix the stage built.
class PerspectiveCorrectionStageTask : public TileRenderStageTask
{
public:
    PerspectiveCorrectionStageTask(RenderStage* owner, RenderParameters* params,
                                   std::shared_ptr<KSImageBuffer> tileView, int index, int count,
                                   const cv::Matx33d& forward);
    void Run() override;

    cv::Matx33d matrix;
};

// Fills target with the bicubic warp of input by forward, which maps positions relative to
// input's top-left pixel to positions in the same frame; the warped image covers input's
// bounds, and target pixels outside them, or whose source lies outside input, are 0 in every
// sample. Works in blocks of at most blockSize pixels a side whose source regions stay inside
// the image library's 16-bit coordinate limit, so panoramas of any width warp; each pixel's
// sample position depends only on its own place, so any block size gives the same pixels.
// Both images: float, the same interleaved channels. False, writing nothing, when forward
// cannot be inverted or the layouts do not fit.
bool warpPerspectiveInto(const KSImageBuffer& input, KSImageBuffer& target, const cv::Matx33d& forward,
                         int blockSize = 512);
