#pragma once

#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;
class MediaParams;
class PixelOrganization;
class ProgressUpdateSink;
struct RenderParameters;

// Neighbourhood effects of the film looks on one tile: halation, focus blur (even or growing
// towards the edges) and sharpening with a soft threshold. Radii are measured on the full
// image in render pixels, so the effects follow the rendered size and not the tile.

float focusBlurRadius(const MediaParams& params, const IntRect& fullImage);
float sharpenRadius(const MediaParams& params, const IntRect& fullImage);
float halationRadius(const MediaParams& params, const IntRect& fullImage);
int halationMargin(const RenderParameters& params);
// The sigmas the enabled effects blur with (0 for an effect that does not run).
float focusBlurSigma(const MediaParams& params, const IntRect& fullImage);
float sharpenSigma(const MediaParams& params, const IntRect& fullImage);
float halationSigma(const MediaParams& params, const IntRect& fullImage);
// Pixels a tile reads beyond each side: the blur reach of every effect that runs.
int spatialEffectsMargin(const MediaParams& params, const IntRect& fullImage);

void premultiplyAlpha(KSImageBuffer& image);
void unpremultiplyAlpha(KSImageBuffer& image);
// Blurs every channel (alpha included) of a float image in place; nothing below sigma 0.01.
void blurImageChannels(KSImageBuffer& image, const IntRect& rect, int mode, AbortTester& abort,
                       ProgressUpdateSink& progress, float sigmaX, float sigmaY, double from, double to);
void applyHalation(const RenderParameters& params, ProgressUpdateSink& progress, KSImageBuffer& image);
// Reads the source around the destination's rectangle and writes that rectangle. colorFlag 0
// for the black-and-white chain, 1 for the colour chain (luminance sharpening allowed).
void applySpatialFilmEffects(const RenderParameters& params, ProgressUpdateSink& progress, const KSImageBuffer& source,
                             KSImageBuffer& destination, int colorFlag);

// Value V = max and the six hue components (at most two non-zero); returns the secondary one.
float decomposeHue(const float rgb[3], float& value, float& red, float& yellow, float& green, float& cyan, float& blue,
                   float& magenta);
float pixelLuminance(const PixelOrganization& organization, const float* pixel);
void scalePixelBrightness(const PixelOrganization& organization, const float* source, float* destination, float factor);
