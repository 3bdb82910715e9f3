#include "GenFilter/filters/SigmaFilterRB.h"

#include <emmintrin.h>

#include <algorithm>
#include <vector>

namespace {

// One output row of the sigma rule over the cells the offset table lists.
void sigmaRow(const float* block, const ptrdiff_t* offsets, int cells, const float* centre, int width, float s,
              int iterations, float* out)
{
    // Four columns at a time, each with the same sums in table order as the scalar tail; a
    // column with nothing in its band keeps its estimate, as the scalar loop stops.
    const __m128 high = _mm_set1_ps(s);
    const __m128 low = _mm_set1_ps(-s);
    const __m128 one = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        __m128 estimate = _mm_loadu_ps(centre + i);
        for (int pass = 0; pass < iterations; ++pass) {
            __m128 sum = _mm_setzero_ps();
            __m128 count = _mm_setzero_ps();
            for (int k = 0; k < cells; ++k) {
                const __m128 v = _mm_loadu_ps(block + offsets[k] + i);
                const __m128 d = _mm_sub_ps(v, estimate);
                const __m128 in = _mm_and_ps(_mm_cmplt_ps(low, d), _mm_cmplt_ps(d, high));
                sum = _mm_add_ps(sum, _mm_and_ps(in, v));
                count = _mm_add_ps(count, _mm_and_ps(in, one));
            }
            const __m128 empty = _mm_cmpeq_ps(count, _mm_setzero_ps());
            const __m128 mean = _mm_div_ps(sum, _mm_or_ps(count, _mm_and_ps(empty, one)));
            estimate = _mm_or_ps(_mm_and_ps(empty, estimate), _mm_andnot_ps(empty, mean));
        }
        _mm_storeu_ps(out + i, estimate);
    }
    for (; i < width; ++i) {
        float estimate = centre[i];
        for (int pass = 0; pass < iterations; ++pass) {
            float sum = 0.0f;
            float count = 0.0f;
            for (int k = 0; k < cells; ++k) {
                const float v = block[offsets[k] + i];
                const float d = v - estimate;
                if (-s < d && d < s) {
                    sum += v;
                    count += 1.0f;
                }
            }
            if (count == 0.0f)
                break; // a NaN centre: nothing qualifies, the estimate stays
            estimate = sum / count;
        }
        out[i] = estimate;
    }
}

bool usableSigma(const float sigma[3], int channel)
{
    return channel >= 0 && channel < 3 && sigma[channel] > 0.0f;
}

} // namespace

SigmaFilterRB::SigmaFilterRB(int size, int iterations, const float sigma[3])
{
    int n = std::max(3, size);
    if (n % 2 == 0)
        ++n;
    n = std::min(n, 4095);
    size_ = n;
    iterations_ = std::max(1, iterations);
    std::copy(sigma, sigma + 3, sigma_);
    const std::vector<float> ones(size_t(n) * size_t(n), 1.0f);
    setKernel(ones.data(), n, n, false);
}

bool SigmaFilterRB::filterRow()
{
    if (!isAllocated() || outputRow_ == nullptr || !usableSigma(sigma_, channel_))
        return false;
    buildOffsets();
    const float* centre = ring_[size_t(rows_ / 2)] + columns_ / 2;
    sigmaRow(block_.get(), offsets_.data(), offsetCount_, centre, width_, sigma_[channel_], iterations_, outputRow_);
    return true;
}

SigmaFilterCircRB::SigmaFilterCircRB(int iterations, const float sigma[3], float diameter)
{
    setDiameter(diameter);
    iterations_ = std::max(1, iterations);
    std::copy(sigma, sigma + 3, sigma_);
}

bool SigmaFilterCircRB::filterRow()
{
    if (!usableSigma(sigma_, channel_) || !beginRow())
        return false;
    const float* centre = ring_[size_t(rows_ / 2)] + columns_ / 2;
    sigmaRow(block_.get(), offsets_.data(), offsetCount_, centre, width_, sigma_[channel_], iterations_, outputRow_);
    return true;
}
