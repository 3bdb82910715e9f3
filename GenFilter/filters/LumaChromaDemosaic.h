#pragma once

#include "GenFilter/filters/ChromaWeights.h"
#include "GenFilter/filters/LumaChromaFilters.h"
#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Frequency-domain Bayer demosaic: luma and two chroma components separated by band-pass
// filters, the two estimates of the second chroma blended per pixel by variance weights.
// Works in blocks of about 512 pixels grown by 6; the outermost ring of the tile keeps
// its input. False, tile untouched, for a tile without three 16-bit samples per pixel, a
// pattern that is not a 2- or 4-row Bayer, or a first block lower or narrower than 11.
bool LumaChromaDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern);

// One block. packed: the sample memory is w x h pixels of three samples without padding.
// modeFirst -1 energy, -2 variance, -3 homogeneity weights (only -2 blends per pixel).
bool LumaChromaDemosaicCore(KSImageBuffer& image, CfaPattern pattern, bool packed, bool forceSeparable, float modeFirst,
                            float modeSecond, const LumaChromaFilterTable& table);

// The filter table of the demosaic's own step: short separable kernels, mode 2.
LumaChromaFilterTable LumaChromaStepTable();

// Tables of the perceptual variant, 65,536 levels each.
void BuildPerceptualToneTable(std::vector<int32_t>& table); // T
void BuildSrgbEncodeTable(std::vector<int32_t>& table); // E
void BuildSrgbDecodeTable(std::vector<int32_t>& table); // D
void InvertPerceptualToneTable(const std::vector<int32_t>& tone, std::vector<int32_t>& inverse); // Ti

// The luma-chroma demosaic of a one-sample 16-bit mosaic into the RGB destination's bounds,
// in the perceptual space of the tone curve and sRGB encoding and mapped back afterwards.
// False when the region around the destination is 10 pixels or less, or the weights fail.
bool PerceptualLumaChromaDemosaic(const KSImageBuffer& source, KSImageBuffer& destination, const CfaPattern& pattern,
                                  KernelCheckHook* hook);
