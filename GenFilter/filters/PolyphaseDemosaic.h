#pragma once

#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Separable Bayer demosaics: a 2r + 1 tap interpolation kernel cut into the phase that
// re-filters known samples and the phase that interpolates missing ones, run along rows
// then columns per colour, then an integer detail correction from green. Results are
// meaningful r pixels inside the tile. All refuse (false, tile untouched) a tile without
// exactly three 16-bit samples per pixel, a pattern that is not a 2- or 4-row Bayer, or a
// tile smaller than the kernel's reach (2r + 1 pixels) in either direction.
bool SincDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, int radius, float cutoff);
bool SharpDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, float sameColourSharpness,
                         float interpolationSharpness);
bool SeparableDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, int radius,
                             const std::vector<float>& horizontalKernel, const std::vector<float>& verticalKernel);

// The windowed-sinc and sharp kernels the two steps build (2r + 1 taps).
std::vector<float> sincInterpolationKernel(int radius, float cutoff);
std::vector<float> sharpInterpolationKernel(float sameColourSharpness, float interpolationSharpness);

// Even offsets (0, +-2, ...) and odd offsets (+-1, +-3, ...), each normalised on its own.
// Nothing for a radius below 3 or fewer than 2r + 1 taps.
void splitPolyphaseKernel(const std::vector<float>& kernel, int radius, std::vector<float>& even,
                          std::vector<float>& odd);

// The passes; they do nothing for a radius below 3 or a pattern of other than 2, 4 or 8
// rows. The pattern must already have its second greens folded.
void horizontalPolyphasePass(KSImageBuffer& tile, int colour, const CfaPattern& pattern, int radius,
                             const std::vector<float>& even, const std::vector<float>& odd);
void verticalGreenPass(KSImageBuffer& tile, int colour, const CfaPattern& pattern, int radius,
                       const std::vector<float>& kernel);
void verticalChromaPass(KSImageBuffer& tile, int colour, const CfaPattern& pattern, int radius,
                        const std::vector<float>& even, const std::vector<float>& odd);
void cfaDetailCorrection(KSImageBuffer& tile, int colour, const CfaPattern& pattern);

// Bilinear demosaic on the two 45-degree lattices, in blocks of 512 grown by 6; always true
// (a refused block keeps its samples).
bool DiagonalBilinearDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern);
bool QuincunxDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, int radius, const std::vector<float>& kernel);
void diagonalChromaFill(KSImageBuffer& tile, int colour, const CfaPattern& pattern, int radius,
                        const std::vector<float>& odd);
void rotatedLatticePass(KSImageBuffer& tile, int colour, const CfaPattern& pattern, int radius,
                        const std::vector<float>& even, const std::vector<float>& odd);

// Separable passes with a one-parameter sharp kernel, then a second pass that interpolates
// each missing value along the smoother of two directions, confirmed by its neighbours.
bool EdgeDirectedDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, float sharpness);
void directionalGreenPass(KSImageBuffer& tile, const CfaPattern& pattern, float sharpness);
void directionalChromaPass(KSImageBuffer& tile, int colour, const CfaPattern& pattern, float sharpness);
