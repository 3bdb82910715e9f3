#pragma once

class KSImageBuffer;

// Edge-preserving smoothing of a whole buffer into another: each colour sample becomes the
// mean of the window samples lying strictly within ±2t of the current estimate, repeated
// iterations times (below 1: a copy). The window is size × size (an even size raised by one);
// t is sigma × the maximum sample value, truncated for 8/16-bit samples, sigma itself for
// float. Sigma is clamped to [one sample step, 1] first, so the band is never empty; when no
// sample qualifies the estimate is kept. Destination pixels whose window would leave the
// source are copied; alpha is copied, or made opaque when the source has none.
// False, writing nothing, when the destination views the source's own pixels, lies outside
// the source, differs in sample size or colour channels, has other than 1 .. 3 colour
// channels or an unsupported sample size, for a size below 1 or a sigma of a colour channel
// that is not above 0. Throws std::bad_alloc when the offset table cannot be had.
bool SigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations, float sigma0,
                 float sigma1, float sigma2);
bool SigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                 const float sigma[3]);
