#include "GenFilter/filters/SaturationRows.h"

#include <cmath>

#include "GenFilter/filters/ToneKernelHelpers.h"
#include "GenFilter/filters/VibranceKernel.h"

namespace {

// The factor that keeps channel v of mean c within 0..1.
inline float limitFor(float v, float c, float f)
{
    if (v > c) {
        const float l = (1.0f - c) / (v - c);
        return l < f ? l : f;
    }
    if (v < c) {
        const float l = -c / (v - c);
        return l < f ? l : f;
    }
    return f;
}

} // namespace

void applySaturationAndVibrance(float* r, float* g, float* b, size_t count, const std::vector<float>& vibranceTable,
                                const float vibranceMatrix[9], float saturation, float vibrance)
{
    using tonekernels::clamp01;
    if (std::fabs(saturation - 1.0f) >= 1e-6f) {
        for (size_t i = 0; i < count; ++i) {
            const float R = r[i], G = g[i], B = b[i];
            const float c = (R + G + B) / 3.0f;
            float f = limitFor(B, c, limitFor(G, c, limitFor(R, c, saturation)));
            // A mean outside 0..1 gives a negative limit, which would invert the colour;
            // grey is the furthest the pixel may go.
            f = f > 0.0f ? f : 0.0f;
            r[i] = clamp01(c + (R - c) * f);
            g[i] = clamp01(c + (G - c) * f);
            b[i] = clamp01(c + (B - c) * f);
        }
    }
    if (std::fabs(vibrance) >= 1e-6f)
        applyVibrance(r, g, b, count, vibranceTable, vibrance, vibranceMatrix);
}
