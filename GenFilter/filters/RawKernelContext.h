#pragma once

#include <cstdint>
#include <vector>

// Colour of a raw mosaic: n rows of n colour codes (0 red, 1 green, 2 blue, 3 a second
// green); the pixel at absolute image coordinates (x, y) has entry [y mod n][x mod n].
// Kernels take it by value and may fold 3 into 1 in their copy.
using CfaPattern = std::vector<std::vector<int32_t>>;

// What every raw tile kernel receives; built once per tile task and only read by kernels.
struct RawKernelContext
{
    std::vector<float> labTable; // CIE L*a*b* f(t) at t = i / 65535, 65,536 entries
    int32_t directionThreshold = 0;
    bool integerVariants = false;
};

// Sizes labTable to exactly 65,536 entries and fills it; the other members stay.
void InitRawKernelContext(RawKernelContext& context);

// f(t) for t = i / 65535 (single precision): t^(1/3) above 0.008856, else 7.787 t + 16/116.
void FillLabFunctionTable(std::vector<float>& table);

// Fixed-point CIE Lab of 16-bit sRGB-primaries RGB through a 65,536-entry f(t) table:
// L, a and b scaled by 64, 500 x 64 and 200 x 64, each truncated.
void LabFromRgb16(const float* table, int red, int green, int blue, int32_t out[3]);
