#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class AbortTester;
class BasicPanelStage;
class BasicToneTables;
struct BasicDevelopState;

// The two passes of the basic panel stage. Tasks read the stage's tables and the source image
// and write only their own tile of the destination.

// One horizontal strip: the raw or the standard pixel loop.
class PixelBasicStageTask : public TileRenderStageTask
{
public:
    PixelBasicStageTask(RenderStage* stage, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView,
                        int index, int count, std::shared_ptr<KSImageBuffer> sourceImage);
    void Run() override;

    std::shared_ptr<KSImageBuffer> source;
};

// One near-square tile of clarity: reads the source over the tile grown by the clarity
// radius (cut to the source) and writes the tile.
class ClarityTask : public TileRenderStageTask
{
public:
    ClarityTask(RenderStage* stage, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                int count, std::shared_ptr<KSImageBuffer> sourceImage);
    void Run() override;

    std::shared_ptr<KSImageBuffer> source;
};

// Strips of the destination (at most tileCount, never more than its rows).
RenderTaskList buildPixelTasks(int tileCount, RenderParameters* params, const KSImageBuffer& destination,
                               BasicPanelStage* stage, const std::shared_ptr<KSImageBuffer>& source);
// Near-square tiles of the destination; empty tiles make no task.
RenderTaskList buildClarityTasks(int tileCount, RenderParameters* params, const KSImageBuffer& destination,
                                 BasicPanelStage* stage, const std::shared_ptr<KSImageBuffer>& source);

// The pixel loops over the overlap of the destination tile and the source, row by row through
// three planar float rows. The raw loop adds the hue/saturation map, exposure ramp, look table
// and tone curve of the develop state.
void developRows(const KSImageBuffer& source, const BasicDevelopState& develop, const BasicToneTables& tone,
                 KSImageBuffer& destination, AbortTester* abortTester);
void developRawRows(const KSImageBuffer& source, const BasicDevelopState& develop, const BasicToneTables& tone,
                    KSImageBuffer& destination, AbortTester* abortTester);
