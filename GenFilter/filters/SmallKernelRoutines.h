#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSVector.h"

// Decimal digits of the colours of a 2 x 2 Bayer block row by row: 1201 green-blue /
// red-green, 1021 green-red / blue-green, 2110 blue-green / green-red, 112 red-green /
// green-blue; -1 for anything else.
constexpr int kBayerLayoutGBRG = 1201;
constexpr int kBayerLayoutGRBG = 1021;
constexpr int kBayerLayoutBGGR = 2110;
constexpr int kBayerLayoutRGGB = 112;

// Layout code of the block whose top-left pixel is point (x, y).
int BayerLayoutCode(const CfaPattern& pattern, const Vector2<int>& point);
// The shift (dx, dy), each 0 or 1, that makes a pattern of layout A read as layout B.
Vector2<int> BayerLayoutShift(int codeA, int codeB);
// Fold across the shared edge O-D of triangles O-A-D and O-D-C (points of three floats).
float TriangleFoldMeasure(const float A[3], const float O[3], const float C[3], const float D[3]);
// Fixed-point Lab (scaled by 64, a by 500 x 64, b by 200 x 64) of 16-bit RGB.
void CielabFromRgb16(const float* table, int red, int green, int blue, int32_t out[3]);
void OpponentFromRgb(const float in[3], float out[3]);
void RgbFromOpponent(const float in[3], float out[3]);
// Copies rows of width pixel triples: destination row k from source row end - rows + k - offset + 1.
void CopyPixelRows3(const int32_t* source, int width, int offset, int end, int32_t* destination, int rows);
void CopyPixelRows3(const float* source, int width, int offset, int end, float* destination, int rows);
// half = size / 2, odd = the odd size at or above, halfUp = (size + 1) / 2; returns
// evenUp = 2 halfUp.
int SplitKernelSize(int size, int& half, int& odd, int& halfUp, int& evenUp);
// Copies count values into the array's first entries, growing it when shorter.
void AssignFloats(std::vector<float>& array, const float* values, int count);
