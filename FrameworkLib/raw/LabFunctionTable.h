#pragma once

#include <cstdint>
#include <vector>

// f(t) for t = i / 65535 (single precision): t^(1/3) above 0.008856, else 7.787 t + 16/116.
// Sizes the table to exactly 65,536 entries.
void FillLabFunctionTable(std::vector<float>& table);

// Fixed-point CIE Lab of 16-bit sRGB-primaries RGB through a 65,536-entry f(t) table:
// L, a and b scaled by 64, 500 x 64 and 200 x 64, each truncated.
void LabFromRgb16(const float* table, int red, int green, int blue, int32_t out[3]);
