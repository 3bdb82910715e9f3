#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Scatters the raw CFA value (first sample of each pixel, pixels three samples apart) of
// every row into four single-channel 16-bit planes by colour, filling each plane's gaps
// along the row by the mean of the two neighbours. Pattern rows by absolute y, columns
// relative to the source's left edge.
void SplitCfaPlanesKernel(const KSImageBuffer& source, KSImageBuffer& plane0, KSImageBuffer& plane1,
                          KSImageBuffer& plane2, KSImageBuffer& plane3, const CfaPattern& pattern);
// Fills the rows of the colour's plane whose pattern row lacks the colour from the rows
// above and below, and the edge columns from their neighbours.
void FillPlaneRowsKernel(KSImageBuffer& plane, const CfaPattern& pattern, int colour);
// Inverse of a non-decreasing table of count levels by secant iteration.
void InvertToneTable(const std::vector<int32_t>& table, std::vector<int32_t>& inverse, int count);
