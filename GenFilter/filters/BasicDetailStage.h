#pragma once

#include <memory>

#include "FrameworkLib/color/Lut1D.h"
#include "FrameworkLib/render/RenderStage.h"
#include "GenFilter/filters/BasicDetailCurves.h"
#include "platform/dng/DngMatrix.h"

class MediaParams;

// "BasicDetail": develops one image in six steps into float ProPhoto (code 1003) in the
// layout of its input: (1) to planar linear ProPhoto, from camera-native 16-bit channels with
// the raw file's colour specification or from ProPhoto floats; (2) brightness statistics;
// (3) a luminance curve from the statistics and the highlights and shadows settings; (4) a
// highlight soft clip; (5) tone curve and gamma 1.8; (6) the opacity copied over. Driven by
// the research checks; not part of the product pipeline.
//
// Process runs on the render thread, builds each table before the step that reads it and is
// not safe for two overlapping runs; each step cuts its output into horizontal strips and
// runs one task per strip. A step that fails ends the run with its result; an input whose
// layout no step can read fails at once (-1).
class BasicDetailStage : public RenderStage
{
public:
    BasicDetailStage(RenderPipeline* owner, int layerIndex, bool alwaysProcess);
    ~BasicDetailStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // The six steps. Each reads params' input, writes params' output and returns the worst
    // result of its tasks.
    static KSResult ConvertAbcToLinearProPhotoTask(BasicDetailStage& stage, RenderParameters& params,
                                                   std::shared_ptr<ProgressUpdateSink> sink,
                                                   ActiveItemRenderCacheInterface cache);
    static KSResult RunComputeStatisticsTask(BasicDetailStage& stage, RenderParameters& params,
                                             std::shared_ptr<ProgressUpdateSink> sink,
                                             ActiveItemRenderCacheInterface cache);
    static KSResult AdjustLuminanceTask(BasicDetailStage& stage, RenderParameters& params,
                                        std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface cache);
    static KSResult RunSoftClipTask(BasicDetailStage& stage, RenderParameters& params,
                                    std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface cache);
    static KSResult ConvertToProPhotoTask(BasicDetailStage& stage, RenderParameters& params,
                                          std::shared_ptr<ProgressUpdateSink> sink,
                                          ActiveItemRenderCacheInterface cache);
    static KSResult CopyOpacityTask(BasicDetailStage& stage, RenderParameters& params,
                                    std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface cache);

    // Whether the detail processing ('CFde' with denoise or sharpening) and clarity would run.
    static bool isDetailProcessingNeeded(const MediaParams& params, bool cameraNative, int jobKind);
    static bool isClarityProcessingNeeded(const MediaParams& params, bool cameraNative);

    bool isCameraNative = false;
    Lut1D inverseToneCurve;
    platform::dng::DngMatrix cameraToProPhoto;
    platform::dng::DngVector whiteLevels;
    Lut1D toneCurve;
    Lut1D softClipCurve;
    float brightnessMin = 0.0f;
    float brightnessPercentiles[BasicDetailCurves::kLevelCount];
    float brightnessMax = 1.0f;
    float brightnessMean = 0.0f;
    Lut1D luminanceCurve;
    bool alwaysProcess = false;

    // Back to the identity distribution: minimum 0, maximum 1, mean 0, each level its fraction.
    void resetStatistics();
};
