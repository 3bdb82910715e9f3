#pragma once

#include <cstddef>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Adaptive homogeneity-directed demosaic of a 16-bit Bayer tile with three samples per
// pixel. method <= 0: the strip-wise kernel on 512-pixel blocks grown by 6 (context,
// boxSums and brightLevel are used); 1: the classic kernel on a workspace; 2: the
// fallback kernel on a workspace; anything else false. False, tile untouched, for other
// tiles, patterns that are not 2- or 4-row Bayer, or a workspace that cannot be had.
bool AhdDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern, int boxSums,
                       int method, float brightLevel);

// Workspace kernels: 512-pixel tiles, estimates clamped (classic) or 256-pixel tiles,
// rounded estimates with plainer formulas out of range (fallback). False when the
// workspace has no three-sample plane or the tile buffer cannot be had.
bool AhdClassicKernel(DemosaicWorkspace& workspace);
bool AhdFallbackKernel(DemosaicWorkspace& workspace);

// Bytes of the one tile buffer that a workspace method allocates per call (0 for others).
size_t AhdTileBufferBytes(int method);

// The workspace demosaics behind Bayer levels 8 and 9. Their own methods are not part of
// this kernel set; each runs the nearest workspace method that is: level 8 the classic
// AHD kernel (method 1), level 9 the fallback AHD kernel (method 2). Other levels: false.
bool BayerWorkspaceDemosaic(KSImageBuffer& image, const CfaPattern& pattern, int level);
