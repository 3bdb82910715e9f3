#pragma once

class KSImageBuffer;

// Edge-preserving noise filter: each destination sample starts as the source sample and, in
// every pass, becomes the mean of the source samples of its channel in the window x window
// neighbourhood (clipped to the source) that lie within twice the channel's sigma of the
// current value. Sigmas are fractions of the full scale for 1- and 2-byte samples and plain
// values for float samples; channels beyond the third and opacity are copied. Pixels of the
// destination's rectangle are computed independently, reading the source around it, so
// strips of one image give the same result as the whole. False, writing nothing, for a sample
// size other than 1, 2 or 4 bytes, different sample sizes or channel counts, an even or
// non-positive window, or when source and destination are the same pixels.
bool applySigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int window, int passes, float sigma0,
                      float sigma1, float sigma2);
