#pragma once

#include <memory>

#include "FrameworkLib/color/ColorManager.h"

class GrainNoiseField;
class KSImageBuffer;
class ProgressUpdateSink;
struct RenderParameters;

// The colour-film look's own spatial and finishing kernels: colour infrared (a blurred,
// contrast-shaped infrared grey in red, strips 2 and 3 in green and blue) and colour grain
// (tone-weighted octave noise on hue, saturation and value).

using FilmTransform = std::shared_ptr<ColorManager::ColorTransformWrapper>;

// The grey of the infrared copy around the destination (halation reach), blurred as the
// halation is, shaped by the contrast curve, into red; strips 2 and 3 of the source into green
// and blue. Computed in sRGB; null transforms act as identities.
void applyColorInfrared(const RenderParameters& params, ProgressUpdateSink& progress, const FilmTransform& toSrgb,
                        const FilmTransform& toWorking, const KSImageBuffer& infraredCopy, const KSImageBuffer& source,
                        KSImageBuffer& destination);

// Three noise values per pixel of the row starting at (x0, y), each limited to the amplitude.
void sampleGrainNoiseRow(const GrainNoiseField& field, int x0, int y, float* a, float* b, float* c, int n);
void evaluateGradientNoise3(const GrainNoiseField& field, float px, float py, float out[3]);
// Every pixel of the destination rectangle from the source pixel at the same place, grained
// in HSV. Seeds 'RndS' + offset + 31 for the noise; unsaturated pixels take their hue from a
// hash of the seed and the position, so any tiling gives the same grain.
void applyColorGrain(const RenderParameters& params, int seedOffset, ProgressUpdateSink& progress,
                     const KSImageBuffer& source, KSImageBuffer& destination);
