#pragma once

#include <memory>

#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"

class ProgressAbortDelegate;

// Strength of an output-sharpening amount: Low 1, Medium 3, High 6, else 0.
float outputSharpenStrength(int amount);
// Blur sigma for a render whose longer side is longSide, at inverseScale, with radius.
float outputSharpenSigma(int longSide, double inverseScale, float radius);
int outputSharpenMargin(float sigma);

// Sharpens a finished image for its output medium: an unsharp mask on the mean
// of the colour samples that keeps the ratios between them.
class OutputSharpenPipeline : public RenderPipeline
{
public:
    OutputSharpenPipeline(int amount, float radius);
    void BuildStages(const MediaParams& params, int jobKind) override;

    float strength;
    float radius;
};

class OutputSharpenStage : public RenderStage
{
public:
    OutputSharpenStage(RenderPipeline* owner, float strength, float radius);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;

    float strength;
    float radius;
};

// The sharpened copy of image over rect, the image itself for amount None, or an
// empty pointer when the render failed, was aborted or could not be allocated.
std::shared_ptr<KSImageBuffer> outputSharpenImageBuffer(const std::shared_ptr<KSImageBuffer>& image,
                                                        const IntRect& rect, int tileCount, const MediaParams& params,
                                                        const std::shared_ptr<ProgressAbortDelegate>& progress);
