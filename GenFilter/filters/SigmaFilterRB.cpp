#include "GenFilter/filters/SigmaFilterRB.h"

#include <algorithm>
#include <vector>

namespace {

// One output row of the sigma rule over the cells the offset table lists.
void sigmaRow(const float* block, const ptrdiff_t* offsets, int cells, const float* centre, int width, float s,
              int iterations, float* out)
{
    for (int i = 0; i < width; ++i) {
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
