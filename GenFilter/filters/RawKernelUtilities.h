#pragma once

#include <vector>

class IntRect;
class KSImageBuffer;

// The seven-tap interpolation kernel of sharpness a and b, normalised to sum 1:
// -b/4, -a/4, (b + 1)/4, (a + 1)/2, (b + 1)/4, -a/4, -b/4. Returns the kernel's taps.
float* sharpnessKernel7(std::vector<float>& kernel, float a, float b);

// destination = (weightFirst first + weightSecond second) / (weightFirst + weightSecond),
// truncated, over rect. Nothing is written when the weights sum to 0, rect does not lie
// inside all three images or one of them has no 16-bit samples.
void blendImages16(const KSImageBuffer& first, const KSImageBuffer& second, const IntRect& rect,
                   KSImageBuffer& destination, int weightFirst, int weightSecond);
