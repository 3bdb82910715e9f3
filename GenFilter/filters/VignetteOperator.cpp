#include "GenFilter/filters/VignetteOperator.h"

#include <algorithm>

#include "FrameworkLib/core/ApplicationLog.h"

namespace VignetteOperator {

float sizeFactor(float size)
{
    const float k = size > 0.0f ? 0.008f : 0.005f;
    return 1.0f / std::fmax(1e-7f, 1.0f + size * k);
}

VignetteFalloff falloff(const VignetteShape& shape, const IntRect& outputRect)
{
    const float w = float(outputRect.Width()), h = float(outputRect.Height());
    const float maxS = std::max(w, h), minS = std::min(w, h);
    const float r = shape.roundness;
    float p = 2.0f, aspect = 1.0f, circle = 1.0f;
    if (r < 0.0f) {
        p = std::fabs(r) > 1.0f ? 8.0f : 2.0f + 6.0f * std::fabs(r);
    } else {
        aspect = 1.0f + std::fabs(r) * (minS / maxS - 1.0f);
        circle = 1.0f + r * (((maxS / minS - 1.0f) * 0.5f + 1.0f) - 1.0f);
    }
    VignetteFalloff fo;
    fo.p = p;
    fo.inverseP = 1.0f / p;
    fo.sx = shape.scaleX;
    fo.sy = shape.scaleY;
    // The shorter side takes the aspect factor; a square output both.
    if (w <= h)
        fo.sx *= aspect;
    if (w >= h)
        fo.sy *= aspect;
    fo.sx *= circle;
    fo.sy *= circle;
    const float e = std::fmax(shape.softness, 1e-7f) * 0.98f + 0.02f;
    fo.lo = 1.0f - e;
    fo.hi = 1.0f + e;
    fo.band = fo.hi - fo.lo;
    fo.strength = std::fabs(shape.amount);
    return fo;
}

float mask(const VignetteFalloff& fo, float d)
{
    if (d < fo.lo)
        return 0.0f;
    if (d > fo.hi)
        return 1.0f;
    const float s = (d - fo.lo) / fo.band;
    const float t = s * s * (3.0f - 2.0f * s);
    return std::fmin(std::fmax(t, 0.0f), 1.0f);
}

bool layoutsFit(const KSImageBuffer& source, const KSImageBuffer& destination, int samplesPerPixel)
{
    // Both images are walked pixel by pixel with one pixel step.
    const bool fit = source.sampleBytes == 4 && destination.sampleBytes == 4 && !source.organization.IsPlanar()
        && !destination.organization.IsPlanar() && source.pixelBytes == destination.pixelBytes
        && source.pixelBytes >= samplesPerPixel * 4 && source.organization.channelCount >= samplesPerPixel
        && destination.organization.channelCount >= samplesPerPixel;
    if (!fit)
        logMessage(QStringLiteral("Vignette: source and destination pixel layouts differ (%1 and %2 bytes, %3 "
                                  "samples needed); the tile is left as it was")
                       .arg(source.pixelBytes)
                       .arg(destination.pixelBytes)
                       .arg(samplesPerPixel));
    return fit;
}

} // namespace VignetteOperator
