#pragma once

class KSImageBuffer;

// Edge-preserving smoothing and detail kernels beside the gradient-pyramid denoiser, on the
// same packed layouts: planes of w x h floats, YUV images of w x h interleaved triples.

// Joint non-local average: every pixel against the partners of a (2 searchRadius + 1)^2
// window, weighted by Gaussian distance (spatialSigma) and by the guide's difference
// (rangeSigma), averaged over a (2 patchRadius + 1)^2 patch where the patch fits.
void nonLocalFilterLum(const float* values, float* output, const float* guide, int width, int height,
                       float spatialSigma, float rangeSigma, int patchRadius, int searchRadius);
// The same over two three-channel float images of equal size, in place on `image`, the
// range weight taken from the mean squared channel difference of `guide`.
void nonLocalFilterColor(KSImageBuffer& image, const KSImageBuffer& guide, int patchRadius, int searchRadius,
                         float spatialSigma, float rangeSigma);
// table[i] = exp(-(i / (n - 1)) a) for n entries (a single entry is 1).
void fillExpDecayTable(float* table, int n, float a);
// `passes` passes of a 3 x 3 average weighted by exp(-c |neighbour - pixel|), c =
// max(1, 101 - strength); the outer rows and columns are copied. The input is not changed.
void iteratedRangeFilterLum(const float* input, float* output, int width, int height, int passes, float strength);
void iteratedRangeFilterColor(const float* input, float* output, int width, int height, int passes, float strength,
                              float weightY, float weightU, float weightV);
// Unsharp masking of a three-channel float image against its five-tap smoothing, the gain
// growing with the pixel's luminance (channel 0).
void boostLocalContrast(KSImageBuffer& image, float strength);
