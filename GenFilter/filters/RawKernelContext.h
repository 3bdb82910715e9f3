#pragma once

#include <cstdint>
#include <vector>

#include "FrameworkLib/raw/CfaPattern.h"
#include "FrameworkLib/raw/LabFunctionTable.h"
#include "FrameworkLib/raw/MosaicContext.h"

// Kernels take the colour-filter pattern by value and may fold 3 into 1 in their copy.

// What every raw tile kernel receives; built once per tile task and only read by kernels.
struct RawKernelContext
{
    std::vector<float> labTable; // CIE L*a*b* f(t) at t = i / 65535, 65,536 entries
    int32_t directionThreshold = 0;
    bool integerVariants = false;
};

// Sizes labTable to exactly 65,536 entries and fills it; the other members stay.
void InitRawKernelContext(RawKernelContext& context);

// The names the raw tile kernels know these helpers by.
using DemosaicWorkspace = MosaicContext;
inline void buildDemosaicWorkspace(DemosaicWorkspace& workspace, const KSImageBuffer& image, const CfaPattern& pattern)
{
    MosaicContext::fromImage(workspace, image, pattern);
}
inline void buildDemosaicWorkspaceFromFloats(DemosaicWorkspace& workspace, const float* values, const IntRect& rect,
                                             const CfaPattern& pattern)
{
    MosaicContext::fromValues(workspace, values, rect, pattern);
}
inline void demosaicCielab(const DemosaicWorkspace& workspace, const uint16_t* rgb, int16_t* lab)
{
    MosaicContext::toLab(workspace, rgb, lab);
}
