#pragma once

#include <memory>
#include <vector>

#include <QList>

#include "kslib/KSRect.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class MediaParams;
class RenderStage;
struct RenderParameters;

// An ordered list of stages that together produce one render.
class RenderPipeline
{
public:
    RenderPipeline();
    virtual ~RenderPipeline();

    virtual void BuildStages(const MediaParams& params, int jobKind);
    virtual void PrepareRender(bool flag);
    virtual std::vector<IntRect> SplitIntoBlocks(const IntRect& inputRect, const MediaParams& params);
    // factor is the render's source-to-output scale (RenderParameters::inverseScale).
    virtual IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect,
                                           const MediaParams& params, double factor);
    virtual IntRect OutputRectForInputRect(int, int, const IntRect& rect);
    virtual void FindResumePoint(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                 const std::vector<IntRect>& stageRects, int& lastStage,
                                 std::shared_ptr<KSImageBuffer>& restored, QList<int>& stageList);

    // Sets each stage's index to its position in the list.
    void NumberStages();

    bool resumable = false;
    std::vector<std::shared_ptr<RenderStage>> stages;
    bool restoreBlocked = false;
};
