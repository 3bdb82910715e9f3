#pragma once

class MediaParams;

// What the film-look chains need before a render, from the current layer's values alone;
// re-entrant, callable from any thread.

// 'BWpu' / 3.
float pushProcessingAmount(const MediaParams& params);
// 'CFbo' / 100 + 0.6 x the push amount, limited to 0..1.
float focusBlurAmount(const MediaParams& params);
// Focus on, and a focus blur, sharpening or halation to do.
bool isSpatialProcessingNeeded(const MediaParams& params);
// Vignette on with a non-zero amount (negative amounts darken).
bool isVignetteNeeded(const MediaParams& params);
// Colour filter on, colour-film mode, and any hue, saturation or luminance key not 0.
bool isHueSatLumProcessingNeeded(const MediaParams& params);
// Colour filter on with a density or warming, otherwise the hue/saturation/luminance test.
bool isColorProcessingNeeded(const MediaParams& params);
