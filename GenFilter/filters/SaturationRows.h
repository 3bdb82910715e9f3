#pragma once

#include <cstddef>
#include <vector>

// The saturation step of the basic panel over one run of planar float pixels, in place:
// each pixel's distance from its grey mean is scaled by one common factor, reduced so that
// no channel leaves 0..1 (hue and mean stay), then the vibrance kernel (applyVibrance) runs
// with the caller's Lab table and vibrance matrix when the amount is not 0. A saturation of 1
// and a vibrance of 0 leave the planes untouched. Allocates nothing; re-entrant.
void applySaturationAndVibrance(float* r, float* g, float* b, size_t count, const std::vector<float>& vibranceTable,
                                const float vibranceMatrix[9], float saturation, float vibrance);
