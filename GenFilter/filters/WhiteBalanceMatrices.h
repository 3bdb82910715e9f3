#pragma once

#include <vector>

class KSImageBuffer;

// White balance of rendered images in linear ProPhoto: a 3x3 correction (9 floats, row-major)
// for the temperature and tint sliders, interpolated in a grid of fixed matrices, and the
// per-pixel kernel that undoes the default tone curve and applies the correction with
// luminance-preserving highlight handling. Also the vibrance colour matrix.
// Matrices are built on the stage's thread before its tasks start; the pixel kernel only
// reads them and writes its own pixels, so several tiles may run it at once.

// In place over the first three samples of each pixel of a float image: each channel looked
// up in the 65536-entry tone table (values limited to 0..1 first); with tableOnly that is
// all; otherwise clipped at the white levels, multiplied by the correction and floored at 0,
// and pixels that were clipped rescaled to the luminance of their unclipped values. Does
// nothing when a vector is too short or the image is empty or not float.
void applyToneTableCorrection(KSImageBuffer& image, const std::vector<float>& correction,
                              const std::vector<float>& whiteLevels, const std::vector<int>& toneTable, bool tableOnly);

// Copies the first 9 values of source (when it has them), growing destination to 9 if shorter.
void copyCorrectionMatrix(const std::vector<float>& source, std::vector<float>& destination);

// out = to * (1 - d) + from * d with d = (high - t) / (high - low), t limited to low..high
// (NaN counts as low): t = low gives from, t = high gives to. Nothing when an input is short.
void interpolateMatrix3x3(const std::vector<float>& from, const std::vector<float>& to, std::vector<float>& out,
                          float low, float high, float t);

// The correction for temperature slider t and tint slider n (percent, -100..100; beyond
// acts as the end). A NaN tint gives the identity.
void tempTintCorrectionMatrix(std::vector<float>& out, float temperature, float tint);

// out = W x whitePointMatrix with W the correction for the sliders: a colour is first
// multiplied by the white-point matrix, then by W. Always writes a full matrix.
void applyTempTintCorrection(const std::vector<float>& whitePointMatrix, std::vector<float>& out, float temperature,
                             float tint);

// The vibrance matrix for an amount in -1..1 (beyond acts as the end; NaN as 0).
void vibranceMatrix(float out[9], float amount);
