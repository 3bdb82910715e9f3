#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/render/RenderStageTask.h"
#include "kslib/KSRect.h"

class KSImageBuffer;

// A task that fills one tile of its stage's output.
class TileRenderStageTask : public RenderStageTask
{
public:
    TileRenderStageTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView,
                        int index, int count)
        : RenderStageTask(owner, params), tile(std::move(tileView)), tileIndex(index), tileCount(count)
    {}

    std::shared_ptr<KSImageBuffer> tile; // view of the output over this tile; does not own pixels
    int tileIndex;
    int tileCount;
};

// A non-owning view of parent over rect (which must lie inside parent's
// bounds): same strides, organisation, maximum and flag. Parent must outlive it.
std::shared_ptr<KSImageBuffer> makeBufferView(const KSImageBuffer& parent, const IntRect& rect);
// The same view, keeping the parent alive for as long as the view lives (views
// that may outlast the render, such as stage outputs kept in the render cache).
std::shared_ptr<KSImageBuffer> makeKeptBufferView(const std::shared_ptr<KSImageBuffer>& parent, const IntRect& rect);

// One task of type Task per non-empty piece, each with a view of target over
// its piece; tileIndex counts the tasks made, tileCount is the number of pieces.
template <typename Task, typename Stage, typename... Extra>
std::vector<std::shared_ptr<RenderStageTask>> makeTileTasks(Stage* stage, RenderParameters* params,
                                                            const KSImageBuffer& target,
                                                            const std::vector<IntRect>& pieces, Extra&&... extra)
{
    std::vector<std::shared_ptr<RenderStageTask>> tasks;
    const int count = int(pieces.size());
    for (const IntRect& piece : pieces) {
        if (piece.IsEmpty())
            continue;
        tasks.push_back(
            std::make_shared<Task>(stage, params, makeBufferView(target, piece), int(tasks.size()), count, extra...));
    }
    return tasks;
}
