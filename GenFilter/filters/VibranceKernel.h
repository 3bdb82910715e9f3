#pragma once

#include <cstddef>
#include <vector>

// Vibrance of the basic colour controls: each pixel of linear ProPhoto (planar rows, 0..1)
// is taken to CIE LCh (D50), its chroma moved along a power curve (less for skin tones and
// for colours already very weak or very strong), and brought back with the same lightness
// and hue; last, the caller's colour matrix is blended in by a chroma weight so that
// near-neutral pixels keep their colour. Single precision throughout; stateless.

// The CIE Lab function f(t) at t = i / 65535 for 65536 entries: the cube root above
// 0.008856, 7.787 t + 16/116 below.
std::vector<float> makeLabFunctionTable();

// L (0..100), C (0 or more) and h (radians, -pi..pi) of a linear ProPhoto colour, through
// the Lab function table of n entries (interpolated; positions outside it, NaN included,
// read its ends).
void linearProPhotoToLch(float r, float g, float b, const float* table, int n, float& l, float& c, float& h);

// The first of the skin-tone rules that holds for (L, h, C) writes its factor (one of
// factors[0..2] = 0.3, 0.4, 0.6) and gives true; false, output untouched, when none holds.
bool skinToneProtection(const float factors[3], float l, float h, float c, float& factor);

// The new chroma for chroma c and amount x; activity (0..1) and skinFactor only count for
// x >= 0.
float vibranceChroma(float c, float amount, float activity, float skinFactor);

// In place over n pixels; grey pixels are left bit for bit. Outputs are limited to 0..1
// (NaN to 0). Does nothing when the table has fewer than 65536 entries.
void applyVibrance(float* r, float* g, float* b, size_t n, const std::vector<float>& table, float amount,
                   const float m[9]);
