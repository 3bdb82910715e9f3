#include "GenFilter/filters/CameraRowConversion.h"

void convertCameraRowToProPhoto(const float* inR, const float* inG, const float* inB, float* outR, float* outG,
                                float* outB, size_t count, const float levels[3], const float m[9])
{
    const float l0 = levels[0], l1 = levels[1], l2 = levels[2];
    const float w0 = 0.3f * m[0] + 0.6f * m[3] + 0.1f * m[6];
    const float w1 = 0.3f * m[1] + 0.6f * m[4] + 0.1f * m[7];
    const float w2 = 0.3f * m[2] + 0.6f * m[5] + 0.1f * m[8];
    for (size_t i = 0; i < count; ++i) {
        const float rr = inR[i], gg = inG[i], bb = inB[i];
        const float a = rr < l0 ? rr : l0, b = gg < l1 ? gg : l1, c = bb < l2 ? bb : l2;
        float r = m[0] * a + m[1] * b + m[2] * c;
        float g = m[3] * a + m[4] * b + m[5] * c;
        float bl = m[6] * a + m[7] * b + m[8] * c;
        r = r > 0.0f ? r : 0.0f;
        g = g > 0.0f ? g : 0.0f;
        bl = bl > 0.0f ? bl : 0.0f;
        if (rr > l0 || gg > l1 || bb > l2) {
            const float lum = 0.3f * r + 0.6f * g + 0.1f * bl;
            if (lum > 0.0f) {
                const float k = (w0 * rr + w1 * gg + w2 * bb) / lum;
                r *= k;
                g *= k;
                bl *= k;
            }
        }
        outR[i] = r;
        outG[i] = g;
        outB[i] = bl;
    }
}
