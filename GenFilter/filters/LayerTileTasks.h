#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSImageBuffer.h"

struct RenderParameters;

// The tile tasks of the layer stages: one Task per full-width horizontal strip of target
// (at most tileCount strips, the last taking the remainder), in strip order, each with a
// view of target over its strip, its index and the strip count. None for an empty target.
template <typename Task, typename Stage>
std::vector<std::shared_ptr<RenderStageTask>> CreateTileTasks(int tileCount, RenderParameters* params,
                                                              const KSImageBuffer& target, Stage* stage)
{
    std::vector<std::shared_ptr<RenderStageTask>> tasks;
    if (target.bounds.IsEmpty())
        return tasks;
    const std::vector<IntRect> strips = target.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(0, tileCount)));
    const int count = int(strips.size());
    tasks.reserve(strips.size());
    for (int i = 0; i < count; ++i)
        tasks.push_back(std::make_shared<Task>(stage, params, makeBufferView(target, strips[size_t(i)]), i, count));
    return tasks;
}
