#pragma once

#include <cstddef>
#include <vector>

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

// The Gaussian-weighted sigma filter (a range-only bilateral mean): every window sample
// weighs exp(−(v − E)² / (2 t²)) around the estimate E, repeated iterations times (below 1: a
// copy); t is sigma × the maximum sample value, truncated, for 16-bit samples, sigma itself for
// float. Pixels whose window leaves the destination's inner part read positions mirrored into
// the source (one step outside reads one step inside); on 16-bit samples those keep an integer
// estimate. Only colour samples are written. False, writing nothing, for 8-bit or other
// unsupported samples, a destination that views the source's own pixels or lies outside it,
// differs in sample size or colour channels, has other than 1 .. 3 colour channels, a size
// below 1, a source not larger than the window's radius in each direction, or a band that is
// not above 0 (which has no valid weights).
bool GaussianSigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                         float sigma0, float sigma1, float sigma2);
bool GaussianSigmaFilter(const KSImageBuffer& source, KSImageBuffer& destination, int size, int iterations,
                         const float sigma[3]);

// Halves every colour sample of a 16-bit buffer and marks it by the maximum 32536; a buffer
// already marked is left alone. 32536 rather than 32768: the mark must differ from the maximum
// every fresh 16-bit buffer has. False for other sample sizes.
bool HalveSixteenBitRange(KSImageBuffer& buffer);
constexpr int kHalvedSixteenBitMaximum = 32536;

// The settings of a window filter over image buffers: an odd window, a pass count and the
// sample offsets of the window cells in the source.
class WindowFilterContext
{
public:
    WindowFilterContext() = default;
    // A size above 0 gives a size × size window (raised to odd).
    WindowFilterContext(int size, int iterations, bool flag, float value);

    // False when either side is below 1; sides raised to odd.
    bool setWindow(int width, int height);
    void setIterations(int n) { iterations_ = n < 1 ? 1 : n; }
    bool setBuffers(const KSImageBuffer* source, KSImageBuffer* destination);
    // Row-major offsets dy × row stride + dx × pixel stride of the source; false without one.
    bool makeOffsetTable();
    void releaseOffsets();

    struct Window
    {
        int width, halfWidth, halfHeight;
    };
    Window window() const { return {width_, width_ / 2, height_ / 2}; }
    struct SourceLayout
    {
        ptrdiff_t rowStride, pixelStride;
        int rows, columns; // the destination's origin from the source's
        ptrdiff_t origin; // in samples
    };
    // False without both buffers.
    bool sourceLayout(SourceLayout& layout) const;
    struct DestinationLayout
    {
        int height, width;
        ptrdiff_t rowStride, pixelStride;
    };
    bool destinationLayout(DestinationLayout& layout) const;

    int width() const { return width_; }
    int height() const { return height_; }
    int iterations() const { return iterations_; }
    bool flag() const { return flag_; }
    float value() const { return value_; }
    int offsetCount() const { return int(offsets_.size()); }
    const std::vector<ptrdiff_t>& offsets() const { return offsets_; }

private:
    int width_ = 3;
    int height_ = 3;
    int iterations_ = 1;
    bool flag_ = false;
    float value_ = 1.0f;
    std::vector<ptrdiff_t> offsets_;
    const KSImageBuffer* source_ = nullptr;
    KSImageBuffer* destination_ = nullptr;
};
