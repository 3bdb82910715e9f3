#pragma once

#include <memory>

#include <QString>

#include "FrameworkLib/color/ColorManager.h"

class KSImageBuffer;
class ProgressUpdateSink;
struct RenderParameters;

// Two-ink toning of the colour-film look: each ink tints the pixels near its position on the
// lightness scale multiplicatively, and every pixel keeps its HSL lightness.

// Tints every pixel of the destination rectangle from the source pixel at the same place
// (float RGB, alpha after the colours copied). Inks are three floats in the images' space.
void splitToneImage(const KSImageBuffer& source, KSImageBuffer& destination, const float ink1[3], const float ink2[3],
                    float strength1, float strength2, float position1, float position2);
// The render's toning: positions through the grey transform and inks through the RGB
// transform (sRGB to the working space; null transforms leave them as they are).
void applyColorInkToning(const RenderParameters& params, ProgressUpdateSink& progress, const KSImageBuffer& source,
                         KSImageBuffer& destination,
                         const std::shared_ptr<ColorManager::ColorTransformWrapper>& srgbToWorkingGray,
                         const std::shared_ptr<ColorManager::ColorTransformWrapper>& srgbToWorkingRgb);
// n RGB byte triples of the toning of a grey ramp (percent arguments, no transforms). n = 1
// gives the toning of black; nothing is written for n below 1.
void makeSplitToningGradient(int position1, int position2, int strength1, int strength2, const QString& ink1,
                             const QString& ink2, int n, unsigned char* out);
