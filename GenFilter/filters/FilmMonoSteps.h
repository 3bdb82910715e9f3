#pragma once

#include <memory>

#include <QString>

#include "FrameworkLib/color/ColorManager.h"

class KSImageBuffer;
class MediaParams;
class ProgressUpdateSink;
class ToneCurve;
struct RenderParameters;

// The per-pixel steps of the black-and-white look: colour filter and warming before the grey
// conversion, the hue-sextant grey conversion with infrared contrast, the tone LUT and the
// two-ink toning. Float samples (4 bytes), interleaved; each call writes only its destination
// rectangle and keeps no state, so tiles run in parallel with shared read-only transforms.

using ColorTransform = std::shared_ptr<ColorManager::ColorTransformWrapper>;

// True when the view's bytes lie inside the outer buffer's bytes (both ends compared).
bool bufferLiesWithin(const KSImageBuffer& outer, const KSImageBuffer& view);

// Colour filter, warming or cooling, and brightness preservation of one tile, followed in colour
// mode by the hue/saturation/luminance adjustment: reads the source over the destination's
// rectangle (same organisation; the same buffer allowed) and writes the destination.
// srgbToWorking brings the filter colour into the working space.
void applyColorProcessing(const RenderParameters& params, const ColorTransform& srgbToWorking,
                          ProgressUpdateSink& progress, const KSImageBuffer& source, KSImageBuffer& destination);
// One pixel's three colour values in place; multiplier is A of the tile.
void applyFilterColor(const float multiplier[3], bool preserve, float v[3]);
void applyFilterColorForBlackAndWhite(float density, const float multiplier[3], bool preserve, float v[3]);

// Grey values of the overlap of source (float RGB, alpha last) and destination (float grey,
// alpha after it): hue-sextant mixer ('BWcc') and infrared contrast ('IRco') computed in sRGB,
// the grey result brought back with grayToWorking. Null transforms act as identities.
void convertToBlackAndWhite(const RenderParameters& params, ProgressUpdateSink& progress,
                            const ColorTransform& workingToSrgb, const ColorTransform& grayToWorking,
                            const KSImageBuffer& source, KSImageBuffer& destination);

// Grey values of the overlap of source (float RGB, alpha last) and destination (channel 0 grey,
// channel 1 the source's alpha when it has one): fixed channel weights of the sRGB values with
// the infrared contrast of infraredPercent. No transform back.
void convertToInfraredGray(const RenderParameters& params, ProgressUpdateSink& progress,
                           const ColorTransform& workingToSrgb, const KSImageBuffer& source, KSImageBuffer& destination,
                           float weightRed, float weightGreen, float weightBlue, float infraredPercent);

// A tone curve value with the channel's amounts. The curve runs monotone-cubic through the
// control points; the amounts then bend it: midtones as a power, contrast towards (positive)
// or away from (negative) the S-curve, shadows and highlights as lifts near either end.
float evaluateToneCurve(const ToneCurve& curve, int channel, float x);
// The curve of the current layer with push processing added to the master contrast.
ToneCurve loadToneCurve(const MediaParams& params);
// Fills the one-row grey LUT through the master curve; false (LUT untouched) for an identity
// curve.
bool buildBlackAndWhiteToneLut(const RenderParameters& params, ProgressUpdateSink& progress, KSImageBuffer& lut);
// Channel 0 of every pixel through the LUT by linear interpolation; NaN and values beyond the
// ends map to the end entries.
void applyToneCurveLut(const KSImageBuffer& lut, KSImageBuffer& image, ProgressUpdateSink& progress);

// Two-ink toning of the grey image's channel 0 into the colour image over their overlap.
void inkToneKernel(const KSImageBuffer& gray, KSImageBuffer& color, const QString& ink1, const QString& ink2,
                   float strength1, float strength2, float position1, float position2);
// The toned strip: the grey source is brought to sRGB tones in place, toned into the
// destination, and the destination returned to the working space.
void applyInkToning(const RenderParameters& params, KSImageBuffer& grayImage, KSImageBuffer& destination,
                    const ColorTransform& workingToSrgbGray, const ColorTransform& srgbToWorkingRgb, float strength1,
                    float strength2);
// n RGB byte triples of the toning of a grey ramp from black to white (positions and strengths
// in percent). Nothing for n below 1; n = 1 is black.
void makeBlackAndWhiteToningGradient(int position1, int position2, int strength1, int strength2, const QString& ink1,
                                     const QString& ink2, int n, unsigned char* out);
