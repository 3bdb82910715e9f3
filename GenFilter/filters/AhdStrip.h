#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// AHD demosaic straight on 16-bit image buffers: directional candidates in two full
// images, Lab and homogeneity in strips of at most 200 rows (12 rows overlap), merged
// into output (the vertical candidate). False, nothing written, unless source and output
// hold three 16-bit samples per pixel, output covers source and the pattern is a 2- or
// 4-row Bayer whose second greens are already folded.
bool AhdStripKernel(const RawKernelContext& context, const KSImageBuffer& source, KSImageBuffer& output,
                    CfaPattern pattern, uint8_t boxSums, float brightLevel);

// Copies source into both images, then writes the row-wise and column-wise greens.
void AhdDirectionalGreenKernel(const KSImageBuffer& source, KSImageBuffer& horizontal, KSImageBuffer& vertical,
                               const CfaPattern& pattern);
// Red and blue of both candidates from colour differences to their greens.
void AhdDirectionalChromaKernel(const KSImageBuffer& source, KSImageBuffer& horizontal, KSImageBuffer& vertical,
                                const CfaPattern& pattern);
// Lab (three int32 per pixel) of image rows first..last: the first carried rows come from
// carry, the others are converted.
void AhdLabRowsKernel(const RawKernelContext& context, const KSImageBuffer& image, std::vector<int32_t>& lab, int first,
                      int last, const std::vector<int32_t>& carry, int carried);
// Per pixel of strip rows 1..rows-2, columns 1..width-2: how many of the four neighbours
// are as close in L and in ab as the tighter direction allows (two int32, h and v).
void AhdHomogeneityCountKernel(const int32_t* labH, const int32_t* labV, int32_t* counts, int width, int rows);
// The counts themselves, or with boxSums their 2 x 2 sums (two uint8 per pixel).
void AhdHomogeneityBoxKernel(const int32_t* counts, uint8_t* map, int width, int rows, uint8_t boxSums);
// Output rows firstRow..lastRow (absolute, inclusive): the mean of both candidates where
// the horizontal one is at least level bright or the map ties, else the more homogeneous
// one. Map row 0 is the absolute row mapTop.
void AhdCombineKernel(const KSImageBuffer& horizontal, KSImageBuffer& output, const uint8_t* map, int mapTop,
                      int firstRow, int lastRow, int level);
