#pragma once

// The histogram pipeline: an image converted to 16-bit ProPhoto RGB, blurred slightly and
// counted into 256-bin red, green and blue histograms. Each stage cuts the image into
// horizontal strips, one task per strip.

#include <cstdint>
#include <memory>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "Rendering/Legacy/HistogramData.h"
#include "kslib/KSImage.h"
#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"

class ActiveItemRenderCacheInterface;
class ProgressAbortDelegate;

// Fills out with the histograms of rect (clipped to the image) and returns 0; out is left as it
// was on any other result (1 cancelled, -1 failure, such as no colour transform for the
// image's profile, -108 out of memory). An empty rectangle gives 0 and empty tables. A tile
// count below 1 counts as 1; with 1 everything runs on the calling thread.
KSResult RunHistogramPipeline(const std::shared_ptr<KSImageBuffer>& image, const IntRect& rect, int tileCount,
                              HistogramData& out, ActiveItemRenderCacheInterface& cache,
                              std::shared_ptr<ProgressAbortDelegate> progress);

// The bin of a sample on a 0..32768 scale: the nearest of 256 levels. Samples above 32768
// (outside the data model, or a rounding of the blur) count in the top bin.
inline int histogramBin16(uint16_t sample)
{
    const uint32_t v = sample > 32768 ? 32768u : sample;
    return int((v * 255u + 16384u) >> 15);
}

// Gaussian blur of every channel (alpha included) of image over workRect, in place, with
// sigmas in pixels; borderMode 1 repeats the edge pixels beyond the image. Nothing happens
// when both sigmas are below 0.01. Values are rounded to the nearest integer.
void blurImageChannels(Image<uint16_t>& image, const IntRect& workRect, int borderMode, AbortTester& abort,
                       ProgressUpdateSink& sink, float sigmaX, float sigmaY, double progressFrom, double progressTo);
void blurImageChannels(Image<uint8_t>& image, const IntRect& workRect, int borderMode, AbortTester& abort,
                       ProgressUpdateSink& sink, float sigmaX, float sigmaY, double progressFrom, double progressTo);
// The same reading a separate, unchanging source (the image as it was before the pass) and
// writing only workRect of destination, so that strips blurred at the same time never read
// each other's results. Source and destination have one organisation.
void blurImageChannels(const Image<uint16_t>& source, Image<uint16_t>& destination, const IntRect& workRect,
                       int borderMode, AbortTester& abort, ProgressUpdateSink& sink, float sigmaX, float sigmaY,
                       double progressFrom, double progressTo);
void blurImageChannels(const Image<uint8_t>& source, Image<uint8_t>& destination, const IntRect& workRect,
                       int borderMode, AbortTester& abort, ProgressUpdateSink& sink, float sigmaX, float sigmaY,
                       double progressFrom, double progressTo);

class ComputeHistogramPipeline : public RenderPipeline
{
public:
    void BuildStages(const MediaParams& params, int jobKind) override;
    // The pipeline makes no output image.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;

    HistogramData histogramData; // the strips' counts, merged in strip order
};

// Stages of the histogram pipeline; each works on the whole requested rectangle and makes its
// tasks inside Process.
class HistogramStage : public RenderStage
{
public:
    HistogramStage(RenderPipeline* owner, const QString& stageName) : RenderStage(owner, stageName, 0, false) {}
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

// To 16-bit ProPhoto RGB, three channels, no alpha, whatever the input's model: grey and CMYK
// inputs are first read as sRGB colours.
class ConvertToProPhotoStage : public HistogramStage
{
public:
    explicit ConvertToProPhotoStage(RenderPipeline* owner);
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    std::shared_ptr<ColorManager::ColorTransformWrapper> transform; // shared by the tasks, only read
    bool readAsRgb = true; // the input goes through the transform as it is
};

class BlurStage : public HistogramStage
{
public:
    explicit BlurStage(RenderPipeline* owner);
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;
};

class ComputeHistogramStage : public HistogramStage
{
public:
    explicit ComputeHistogramStage(RenderPipeline* owner);
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;
};
