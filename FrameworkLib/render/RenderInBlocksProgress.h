#pragma once

#include <mutex>
#include <vector>

#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"

// Spreads the progress of one render over its blocks by their areas. Reports
// never go backwards; tiles of a stage call SetProgress from several threads.
class RenderInBlocksProgress : public ProgressUpdateSink
{
public:
    RenderInBlocksProgress(ProgressUpdateSink* target, const std::vector<IntRect>& blocks);

    void SetProgress(double fraction) override;
    // Moves on to the next block once the current one is finished.
    void NextBlock();
    float weight(int block) const { return blockWeights.at(size_t(block)); }
    float reported() const;

    ProgressUpdateSink* blockTarget;
    int blockTotal;
    int currentBlock = 0;
    std::vector<float> blockWeights;
    float completedWeight = 0.0f;

private:
    mutable std::mutex mutex_; // guards reportedProgress and the forwarded order
    float reportedProgress = 0.0f;
};
