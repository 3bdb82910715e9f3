#include "FrameworkLib/render/RenderInBlocksProgress.h"

#include <algorithm>

RenderInBlocksProgress::RenderInBlocksProgress(ProgressUpdateSink* target, const std::vector<IntRect>& blocks)
    : blockTarget(target), blockTotal(int(blocks.size()))
{
    double sum = 0.0;
    for (const IntRect& b : blocks) {
        long long area = (long long)b.Width() * (long long)b.Height();
        if (area <= 0)
            area = 1;
        blockWeights.push_back(float(area));
        sum += double(float(area));
    }
    for (float& w : blockWeights)
        w = float(double(w) / sum);
}

void RenderInBlocksProgress::SetProgress(double fraction)
{
    const float w = currentBlock < int(blockWeights.size()) ? blockWeights[size_t(currentBlock)] : 0.0f;
    float v = float(fraction) * w + completedWeight;
    std::lock_guard<std::mutex> lock(mutex_);
    v = std::max(v, reportedProgress);
    reportedProgress = v;
    if (blockTarget)
        blockTarget->SetProgress(v);
}

void RenderInBlocksProgress::NextBlock()
{
    if (currentBlock < int(blockWeights.size()))
        completedWeight = std::min(1.0f, completedWeight + blockWeights[size_t(currentBlock)]);
    ++currentBlock;
}

float RenderInBlocksProgress::reported() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reportedProgress;
}
