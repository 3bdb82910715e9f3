#pragma once

// Row loops shared by the rolling-buffer filters. Each has a vector path (SSE2, four output
// columns at a time) and a scalar one; every lane sums or compares in the same order as the
// scalar loop, so the two agree bit for bit. The scalar forms are the reference.
namespace rollingrows {

// dst[i] = Σ over c in 0 .. taps − 1 of src[i + c] × weights[c], summed in order of c.
void correlateRow(const float* src, const float* weights, int taps, float* dst, int n);
void correlateRowScalar(const float* src, const float* weights, int taps, float* dst, int n);

// dst[i] = Σ over r in 0 .. count − 1 of rows[r][offset + i] × weights[r], summed in order of r.
void weightedRowSum(const float* const* rows, int offset, const float* weights, int count, float* dst, int n);
void weightedRowSumScalar(const float* const* rows, int offset, const float* weights, int count, float* dst, int n);

// m = the largest rows[r][i] × weights[r] over r (−∞ for none), then
// dst[i] = m > centre[i] ? m : centre[i], so a NaN centre stays NaN.
void weightedRowMax(const float* const* rows, const float* weights, int count, const float* centre, float* dst, int n);
void weightedRowMaxScalar(const float* const* rows, const float* weights, int count, const float* centre, float* dst,
                          int n);

} // namespace rollingrows
