#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/render/RenderResult.h"
#include "FrameworkLib/render/RenderStage.h"
#include "kslib/KSRect.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class MediaParams;
class ProgressUpdateSink;
struct RenderParameters;

// The detail pass of the temperature/tint/detail stage: noise reduction into a YUV detail
// working image over the output plus the sharpening border, then sharpening from it into the
// stage's output in RGB.

// The detail panel's switches and sliders of the current layer. A stored value that is not a
// number reads as 0.
bool isDetailProcessingNeeded(const RenderParameters& params, bool raw);
// The output grown by the sharpening blur's margin and the 20-pixel tile margin.
IntRect detailInputRect(const IntRect& outputRect, const RenderParameters& params, bool raw);
// 'CFdr' limited to the slider's 0.5..5, as the sharpening and its margins read it.
float sharpeningRadius(const MediaParams& params);

// Reads params' input (white-balanced linear ProPhoto float) and writes params' output; the
// input is the render's again when this returns, whatever the result.
KSResult runDetailPass(RenderStage* stage, RenderParameters& params, bool raw, const std::vector<float>& detailSummary,
                       std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache);

RenderTaskList createDenoiseTasks(int tileCount, RenderParameters* params, const KSImageBuffer& detailImage,
                                  RenderStage* stage);
RenderTaskList createSharpenTasks(int tileCount, RenderParameters* params, const KSImageBuffer& output,
                                  RenderStage* stage);

// A detail slider as stored, unclamped; declared default when absent, 0 when not a number.
double storedDetailValue(const MediaParams& params, const char (&key)[5], double defaultValue);
// Whether the preview shows this sharpening view (a display-mode bit) for the current layer.
bool isSharpenPreview(const MediaParams& params, unsigned mode);
