#pragma once

#include <cstdint>
#include <vector>

#include <QList>
#include <QMultiMap>

#include "kslib/KSImage.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/KSVector.h"

class RenderStage;
struct RenderParameters;

// Block matching of the spot-source search: an 8-bit channel of brightness plus local
// contrast over the whole photo, the cost of placing a copy of the spot's target rectangle
// somewhere else, and the scoring of a list of placements on the thread pool.

// The sRGB encoding curve at i / 4096 for i = 0..4096, and one guard entry equal to the last.
const std::vector<float>& blockMatchSrgbTable();

// Fills the channel over strip (inside channel's bounds, which equal the source's) from the
// source's first three samples (1, 2 or 4 bytes): brightness (sRGB-encoded for linear camera
// data, 1006), plus the absolute horizontal and vertical central differences, at most 255;
// the outermost rows and columns repeat their inner neighbours. Each strip computes the rows
// it needs itself, so strips of any height give the channel of the whole image. Images under
// 3 px in a direction get the brightness alone. Values outside the source's range, NaN
// included, stay inside 0..255.
void computeBlockMatchChannel(const KSImageBuffer& source, SingleChannelImage<uint8_t>& channel, const IntRect& strip);

// Mean over the target rectangle (the mask's bounds) of the channel differences between the
// spot's surroundings (mask 0) and the same places relative to placement, and of 255 x
// mask / 32768 for every spot pixel the placed rectangle covers; 0 when nothing counts. The
// placed rectangle must lie inside the channel.
float blockMatchCost(const SingleChannelImage<uint8_t>& channel, const SingleChannelImage<uint16_t>& mask,
                     Vector2<int> placement);

using PlacementCosts = QMultiMap<float, Vector2<int>>;

// Scores candidates in runs of consecutive entries, one task per run (at most the tile
// count), and merges them so that the map equals inserting every candidate in list order:
// ascending cost, equal costs from the latest candidate to the earliest. Runs the tasks on
// stage; on a non-zero result (1 aborted, -108, -1) out is left as it was.
KSResult multiThreadedBlockMatch(RenderStage& stage, RenderParameters& params,
                                 const SingleChannelImage<uint8_t>& channel, const SingleChannelImage<uint16_t>& mask,
                                 const QList<Vector2<int>>& candidates, PlacementCosts& out);
