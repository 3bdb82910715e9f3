#pragma once

#include <cstddef>

// One row of camera-native red, green and blue to linear ProPhoto: each channel clipped at
// its level, multiplied by the 3x3 matrix m (row-major) and floored at 0; where the input
// lay above a level, the result is scaled to the luminance of the unclipped input through
// the matrix. Nothing is limited from above. The outputs may be the inputs.
void convertCameraRowToProPhoto(const float* inR, const float* inG, const float* inB, float* outR, float* outG,
                                float* outB, size_t count, const float levels[3], const float m[9]);
