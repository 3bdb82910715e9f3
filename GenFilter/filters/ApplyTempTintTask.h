#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSTypeDefinitions.h"
#include "platform/dng/DngMatrix.h"

class ActiveItemRenderCacheInterface;

// The tile task of the temperature-and-tint stage: fills one horizontal strip of the stage's
// float linear ProPhoto output from its input. Camera-native input (code 1006) is normalised,
// clipped at the white levels and mixed by the camera-to-ProPhoto matrix, which already holds
// the white balance; any other input goes through the colour transform from ProPhoto and, when
// asked, the white-balance correction on the default tone curve's inverse.
//
// Faults stay visible: non-finite input samples are set to 0 before the transform (only those
// samples, logged once per tile), a missing transform or an input layout the route cannot read
// fails the task (-1), and nothing else of the strip is blackened.
class ApplyTempTintTask : public TileRenderStageTask
{
public:
    ApplyTempTintTask(RenderStage* stage, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                      int count);

    void setParameters(bool cameraNative, const platform::dng::DngVector& levels,
                       const platform::dng::DngMatrix& matrix, bool correct, const std::vector<float>& correction,
                       const std::vector<int>* table,
                       std::shared_ptr<ColorManager::ColorTransformWrapper> colorTransform);
    void Run() override;

    bool isCameraNative = false;
    platform::dng::DngVector whiteLevels;
    platform::dng::DngMatrix cameraToProPhoto;
    std::shared_ptr<ColorManager::ColorTransformWrapper> transform;
    bool applyCorrection = false;
    std::vector<float> correctionMatrix;
    const std::vector<int>* toneTable = nullptr; // inverse tone table, 65536 codes; not owned

private:
    void runCameraNative();
    void runColorManaged();
};

// One task per horizontal strip of the output (at most tileCount, never more than its rows);
// none for an empty output.
std::vector<std::shared_ptr<RenderStageTask>>
createApplyTempTintTasks(int tileCount, RenderParameters* params, const KSImageBuffer& outputImage, RenderStage* stage);

// Makes the tasks over params' output with its tile count, gives each the inputs and runs
// them. The colour-managed route without a transform logs once and fails (-1) before any
// task starts.
KSResult runApplyTempTintTasks(RenderStage* stage, RenderParameters& params, bool isCameraNative,
                               const platform::dng::DngVector& whiteLevels,
                               const platform::dng::DngMatrix& cameraToProPhoto, bool applyCorrection,
                               const std::vector<float>& correctionMatrix, const std::vector<int>* toneTable,
                               const std::shared_ptr<ColorManager::ColorTransformWrapper>& transform,
                               const std::shared_ptr<ProgressUpdateSink>& progressSink,
                               ActiveItemRenderCacheInterface& cacheInterface);
