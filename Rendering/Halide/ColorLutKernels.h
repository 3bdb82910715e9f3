#pragma once

#include <cstdint>

class ColorLutTransform;
class KSImageBuffer;

// The kernels behind ColorLutTransform::apply. Each maps the overlap of source and
// destination (absolute coordinates) through the transform's table and returns true when it
// ran, also for no overlap; false, writing nothing, when it refuses the sample depths, the
// channel layout (equal channel counts, one or three colour channels, interleaved) or,
// for the tetrahedral reference, a float source whose maximum is not 1.
namespace ColorLutKernels {

// Per-pixel, float to float.
bool apply1DReference(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst);
bool apply3DTrilinearReference(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst);
bool apply3DTetrahedralReference(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst);
bool apply3DPixelwise(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, bool tetrahedral);

// Rows: 16-bit or float sources, 8-bit, 16-bit or float destinations.
bool apply1DRows(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst);
bool apply3DRows(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, bool tetrahedral);
bool apply3DRowsIpp(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, bool tetrahedral);

// Lattice arithmetic shared by the kernels, exposed for tests. corners holds the eight
// corner entries' first floats in the order c000, c100, c010, c110, c001, c101, c011, c111.
void tetrahedralWeights(const float* const corners[8], float fx, float fy, float fz, float out[3]);
void trilinearWeights(const float* const corners[8], float fx, float fy, float fz, float out[3]);

} // namespace ColorLutKernels
