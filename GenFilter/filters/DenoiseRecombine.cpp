#include <algorithm>
#include <cmath>
#include <cstddef>

#include "GenFilter/filters/GradPyrDenoise.h"

namespace {

// Local contrast (max - min) / (|min| + |max| + 1e-4) of the 5 x 5 window centred on
// (x, y); `stride` floats between pixels.
float windowContrast(const float* data, int w, int x, int y, int stride)
{
    float lo = data[(size_t(y - 2) * w + (x - 2)) * stride];
    float hi = lo;
    for (int yy = y - 2; yy <= y + 2; ++yy) {
        const float* row = data + size_t(yy) * w * stride;
        for (int xx = x - 2; xx <= x + 2; ++xx) {
            const float v = row[size_t(xx) * stride];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    return (hi - lo) / (std::fabs(lo) + std::fabs(hi) + 1e-4f);
}

// A smooth step from 0 (no loss) through 1 at a loss of 0.5 to 2 (total loss).
float shapeLoss(float loss)
{
    if (loss <= 0.0f)
        return 0.0f;
    if (loss >= 1.0f)
        return 2.0f;
    return (4.0f * loss - 2.0f) / (4.0f * loss * loss - 4.0f * loss + 2.0f) + 1.0f;
}

} // namespace

void recombineLumLevels(const EdgeValue* axis, const float* sourceYuv, float* work, const float* finalLevel,
                        const float* middleLevel, const float* fineLevel, float a, float strength, int w, int h)
{
    if (w < 5 || h < 5)
        return;
    const float beta = strength / 100.0f;
    const float gamma = 7.65f / (a + 1.0f);
    const float middleGain = 1.0f + a / 1000.0f;
    const float middleDetailGain = a / 100.0f;
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            const size_t i = size_t(y) * w + x;
            const float gx = axis[i].first;
            const float gy = axis[i].second;
            const float g = std::pow((gx * gx + gy * gy) * 0.5f, gamma);
            const float contrastSource = windowContrast(sourceYuv, w, x, y, 3);
            const float contrastFinal = windowContrast(finalLevel, w, x, y, 1);
            const float t = std::clamp(g * shapeLoss(contrastSource - contrastFinal), 0.0f, 1.0f);
            const float fin = finalLevel[i];
            const float mid = middleLevel[i];
            const float d = 0.66f * ((1.0f - t) * fin + t * fineLevel[i])
                + 0.34f * (middleGain * mid + middleDetailGain * (mid - fin));
            work[3 * i] = d * beta + sourceYuv[3 * i] * (1.0f - beta);
        }
}
