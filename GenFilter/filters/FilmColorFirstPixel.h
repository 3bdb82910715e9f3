#pragma once

#include <memory>

#include "FrameworkLib/color/ColorManager.h"

class KSImageBuffer;
class ProgressUpdateSink;
struct RenderParameters;

// The per-pixel kernels that only the colour-film look's first pass uses: the three-strip dye
// emulation and the colour tone LUT (with the LUT's construction).

// Fills the one-row colour LUT through the red, green and blue curves and then the master
// curve; false (LUT untouched) for an identity curve.
bool buildColorFilmToneLut(const RenderParameters& params, ProgressUpdateSink& progress, KSImageBuffer& lut);
// Each colour channel through its LUT channel by linear interpolation; NaN and values beyond
// the ends map to the end entries. Alpha is copied when the two images differ.
void applyColorToneLut(const KSImageBuffer& lut, const KSImageBuffer& source, KSImageBuffer& destination,
                       ProgressUpdateSink& progress);
// Three film strips, each recording the hue components its filters pass, recombined through
// the dye colours (additive, or subtractive for any other colour system), computed in sRGB.
void applyDyeStrips(const RenderParameters& params, const std::shared_ptr<ColorManager::ColorTransformWrapper>& toSrgb,
                    const std::shared_ptr<ColorManager::ColorTransformWrapper>& toWorking, ProgressUpdateSink& progress,
                    const KSImageBuffer& source, KSImageBuffer& destination);
