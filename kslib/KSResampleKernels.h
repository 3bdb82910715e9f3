#pragma once

// Building blocks shared by the adaptive Lanczos resize and the crop, rotate and
// resize: weight rows, window starts, the two separable passes and the stores.
// Internal to kslib; callers use KSImageUtilsResample.h and KSImageUtilsCropRotate.h.

#include <cstddef>
#include <vector>

#include "kslib/KSRect.h"

namespace KSImageUtils {
namespace resample {

// First tap of a Lanczos window at position t, clamped so that the window lies in
// [start, end) where it fits (and never before start).
int LanczosWindowStart(float t, int taps, int start, int end);

// `count` normalised weight rows of `taps` entries for positions t0, t0 + step, ...
// (single-precision accumulation), taps drawn from [start, end); taps before start
// fold back about it, and a window wholly past the end folds back about the last
// sample. Rows are `rowStride` floats apart.
void LanczosWeightRows(float* weights, ptrdiff_t rowStride, int count, float t0, float step, int taps, int start,
                       int end, const float* table);

// Horizontal pass of one row: out[k * channels + c] = sum over n < tapsRead of
// in[offsets[k] + n * channels + c] * weights[k * taps + n], summed in tap order.
// `in` must be readable one sample past its last pixel (the vector path loads four).
void FilterRow(float* out, const float* in, int width, int channels, const int* offsets, const float* weights, int taps,
               int tapsRead);

// Vertical pass: acc = rows[0] * w[0] + rows[1] * w[1] + ... over n samples.
void AccumulateRows(float* acc, const float* const* rows, const float* w, int taps, size_t n);

// Samples to float.
template <typename T> void RowToFloat(float* out, const T* in, size_t n);

// Float row to samples: integers round half up in double precision, clamp to
// [0, maxValue] and NaN becomes maxValue; floats clamp to [0, maxValue].
template <typename T> void StoreRow(T* out, const float* in, size_t n, float maxValue);

// Kernel tables of the fixed-kernel kinds: kTableSize entries over tap distances
// 0..2 (four taps: tent, cubic) or 0..4 (eight taps: Lanczos lobe).
constexpr int kTableSize = 10000;
std::vector<float> CubicTable();
// A tent of half-width s and height 1/s.
std::vector<float> TentTable(float s);
// The central lobe of a two-lobe Lanczos window stretched to s.
std::vector<float> LanczosLobeTable(float s);
// How far kinds 1 and 3 widen their kernel when shrinking: 0.9 x the larger
// corner-to-corner reduction, kept in 1..2.
float WideningFactor(const IntRect& sourceRect, const IntRect& destinationRect);

// A float buffer with a few samples of slack so that four-wide loads at the last
// pixel stay inside it.
class FloatRows
{
public:
    FloatRows(size_t rowLength, size_t rows) : length_(rowLength), data_(rowLength * rows + 4, 0.0f) {}
    float* Row(size_t i) { return data_.data() + i * length_; }
    size_t Length() const { return length_; }

private:
    size_t length_;
    std::vector<float> data_;
};

} // namespace resample
} // namespace KSImageUtils
