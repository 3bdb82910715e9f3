#pragma once

#include <cstdint>
#include <vector>

// Filters of the frequency-domain demosaics over float planes: width x height floats, row
// after row. Every filter reads a source plane and writes a distinct destination plane of
// the same size.
using FloatPlane = std::vector<float>;

struct LumaChromaFilterTable
{
    float energy[11] = {};
    float c1Kernel2D[25] = {}; // 5 x 5, row-major
    float rowCarrier2D[27] = {}; // 9 wide x 3 tall
    float columnCarrier2D[27] = {}; // 3 wide x 9 tall
    float c1Row[11] = {};
    float c1Column[11] = {};
    float rowCarrierRow[11] = {};
    float rowCarrierColumn[11] = {};
    float columnCarrierRow[11] = {};
    float columnCarrierColumn[11] = {};
    int32_t c1Taps = 0;
    int32_t longTaps = 0;
    int32_t shortTaps = 0;
    int32_t separableMode = 0; // 0 the 2-D kernels, otherwise the separable ones
};

// Energy filter and 2-D kernels always; kind 0 and 1 their fixed separable kernels; kind 2
// the given kernels when all counts are positive and all arrays given (the two carriers
// then are exact transposes); other kinds leave the separable part as it was.
void BuildLumaChromaFilterTable(LumaChromaFilterTable& table, int kind, int c1Taps, int longTaps, int shortTaps,
                                const float* c1Kernel, const float* longKernel, const float* shortKernel);
// Only the energy filter and the 2-D kernels.
void FillLumaChromaFixedKernels(LumaChromaFilterTable& table);

// One-dimensional correlation along x (row) or y (column); borders use a shortened run of
// taps that ends at the far end of the kernel and keeps an odd length, not renormalised.
void RowFilter(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* kernel, int taps,
               int radius);
void ColumnFilter(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* kernel,
                  int taps, int radius);
void SeparableFilter(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* rowKernel,
                     int rowTaps, int rowRadius, const float* columnKernel, int columnTaps, int columnRadius,
                     bool columnFirst);
// Two-dimensional correlation, row-major (2 rx + 1) x (2 ry + 1) kernel; taps outside the
// plane count as zero.
void Filter2D(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* kernel, int taps,
              int radiusX, int radiusY);
// Summed-area table (inclusive); squares 2 sums the squared values. Nothing below 4 x 4.
void IntegralImage(const FloatPlane& source, int width, int height, FloatPlane& destination, int squares);
