#pragma once

#include <initializer_list>
#include <memory>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "GenFilter/filters/UnpackStage.h"

class MediaParams;

// A dependency entry of a stage's key list: a parameter key or a group code standing for
// all of the group's members in declaration order.
struct StageKey
{
    enum Kind
    {
        Key,
        Group
    };
    Kind kind;
    int code;
};
QList<int> stageKeyList(std::initializer_list<StageKey> entries);

// "Pack": the float working image into the caller's 8- or 16-bit destination, one task per
// full-width strip. Layer 99, never cached.
class PackStage : public RenderStage
{
public:
    explicit PackStage(RenderPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;
};

class PackStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// The stage constructors of the product pipeline.
namespace StrovanStages {
std::shared_ptr<RenderStage> generateBaseLayer(RenderPipeline* owner, int layer);
std::shared_ptr<RenderStage> tempTintDetail(RenderPipeline* owner, int layer, bool flag);
std::shared_ptr<RenderStage> shadowsHighlightsBasicPanel(RenderPipeline* owner, int layer);
std::shared_ptr<RenderStage> basicPanel(RenderPipeline* owner, int layer);
std::shared_ptr<RenderStage> bokeh(RenderPipeline* owner, int layer);
std::shared_ptr<RenderStage> setLayerImageMask(RenderPipeline* owner, int layer);
std::shared_ptr<RenderStage> layerBlender(RenderPipeline* owner, int layer);
std::shared_ptr<RenderStage> defringe(RenderPipeline* owner);
std::shared_ptr<RenderStage> spotFix(RenderPipeline* owner);
std::shared_ptr<RenderStage> showLayerMask(RenderPipeline* owner);
std::shared_ptr<RenderStage> maskGeneration(RenderPipeline* owner, int layer, const MediaParams& params);
std::shared_ptr<RenderStage> perspectiveCorrection(RenderPipeline* owner, int index);
} // namespace StrovanStages
