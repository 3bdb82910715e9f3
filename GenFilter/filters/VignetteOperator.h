#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kslib/KSImageBuffer.h"
#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"

// Shape of a vignette, filled by the film-look caller from the edit's vignette settings.
struct VignetteShape
{
    int32_t centerX = 0; // absolute pixel column
    int32_t centerY = 0; // absolute pixel row
    float scaleX = 1.0f; // pixels to shape units
    float scaleY = 1.0f;
    float softness = 0.901f; // half width of the falloff band
    float amount = 0.0f; // signed strength
    float roundness = 0.6f; // below 0 squarer, above 0 rounder
};

// The destination's colour channel count and the burn of a darkening vignette.
struct VignetteTone
{
    int32_t channelCount = 3;
    float burnBase = 0.5f; // 1 - burn / 100
};

// The per-call constants of the falloff: distance d = (|dx sx|^p + |dy sy|^p)^(1/p), mask 0
// below lo, 1 above hi, smoothstep over the band between.
struct VignetteFalloff
{
    float p = 2.0f;
    float inverseP = 0.5f;
    float sx = 1.0f;
    float sy = 1.0f;
    float lo = 0.0f;
    float hi = 0.0f;
    float band = 0.0f;
    float strength = 0.0f;
};

// Darkens (amount >= 0) or lightens (amount < 0) float images towards the frame edge along a
// falloff between rounded rectangle (roundness -1) and ellipse or circle (0, 1), its edge
// optionally roughened by two noise fields sampled at integer pixel positions. Single
// precision throughout. Each call writes only the overlap of source and destination, whose
// pixels must have the same size; several tiles of one image may run at once. Field is any
// type with float valueAt(const int point[2]) const (the film-look lattice noise).
namespace VignetteOperator {

// 1 / max(1e-7, 1 + size k), k = 0.008 for size > 0, else 0.005: the caller's shape scale.
float sizeFactor(float size);
VignetteFalloff falloff(const VignetteShape& shape, const IntRect& outputRect);
// The mask t at distance d; a NaN distance gives 0.
float mask(const VignetteFalloff& falloff, float d);

// False, after a log line, when the two buffers cannot be walked together (sample size,
// pixel size, channels); the variants then write nothing.
bool layoutsFit(const KSImageBuffer& source, const KSImageBuffer& destination, int samplesPerPixel);

namespace detail {

template <bool Darken, bool Alpha, bool Distort, typename Field>
void rows(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& region, const Field& noiseX,
          const Field& noiseY, const VignetteShape& shape, const VignetteFalloff& fo, const VignetteTone& tone,
          ProgressUpdateSink* progress, AbortTester* abort)
{
    const int channels = tone.channelCount;
    const int step = source.pixelBytes / 4;
    const float burn = tone.burnBase;
    // Outside the band f = 1; its exponent is the same for every such pixel.
    const float outerGain = 1.0f / ((1.0f - burn) * 1.0f + burn);
    const float rowCount = float(region.Height());
    for (int y = region.top; y < region.bottom; ++y) {
        if (abort)
            abort->CheckAbort();
        if (progress)
            progress->SetProgress(double(float(y - region.top) / rowCount));
        const float* in = reinterpret_cast<const float*>(source.PixelAddress(region.left, y));
        float* out = reinterpret_cast<float*>(destination.PixelAddress(region.left, y));
        const float v = Distort ? 0.0f : std::pow(std::fabs(float(y - shape.centerY) * fo.sy), fo.p);
        for (int x = region.left; x < region.right; ++x, in += step, out += step) {
            float d;
            if (Distort) {
                const int point[2] = {x, y};
                const float dx = float(x) + noiseX.valueAt(point) - float(shape.centerX);
                const float dy = float(y) + noiseY.valueAt(point) - float(shape.centerY);
                d = std::pow(std::pow(std::fabs(dx * fo.sx), fo.p) + std::pow(std::fabs(dy * fo.sy), fo.p),
                             fo.inverseP);
            } else {
                d = std::pow(std::pow(std::fabs(float(x - shape.centerX) * fo.sx), fo.p) + v, fo.inverseP);
            }
            const float t = mask(fo, d);
            const float f = 1.0f - t * fo.strength;
            if (Darken) {
                // fmax, not std::max: NaN samples become 0 like negative ones.
                if (t == 0.0f && outerGain == 1.0f) {
                    for (int c = 0; c < channels; ++c)
                        out[c] = std::fmax(in[c], 0.0f);
                } else {
                    const float g = t == 0.0f ? outerGain : 1.0f / ((1.0f - burn) * f + burn);
                    for (int c = 0; c < channels; ++c)
                        out[c] = std::pow(std::fmax(in[c], 0.0f), g) * f;
                }
            } else if (f == 1.0f) {
                // (in - 1) x 1 + 1 would round small samples away.
                if (out != in)
                    std::memcpy(out, in, size_t(channels) * sizeof(float));
            } else {
                for (int c = 0; c < channels; ++c)
                    out[c] = (in[c] - 1.0f) * f + 1.0f;
            }
            if (Alpha)
                std::memcpy(out + channels, in + channels, sizeof(float));
        }
    }
}

template <bool Darken, bool Alpha, typename Field>
void run(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& outputRect, const Field& noiseX,
         const Field& noiseY, const VignetteShape& shape, bool distort, const VignetteTone& tone,
         ProgressUpdateSink* progress, AbortTester* abort)
{
    const IntRect region = destination.bounds.Intersection(source.bounds);
    if (region.IsEmpty() || tone.channelCount < 1)
        return;
    if (!layoutsFit(source, destination, tone.channelCount + (Alpha ? 1 : 0)))
        return;
    const VignetteFalloff fo = falloff(shape, outputRect);
    if (distort)
        rows<Darken, Alpha, true>(source, destination, region, noiseX, noiseY, shape, fo, tone, progress, abort);
    else
        rows<Darken, Alpha, false>(source, destination, region, noiseX, noiseY, shape, fo, tone, progress, abort);
}

} // namespace detail

template <typename Field>
void darken(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& outputRect, const Field& noiseX,
            const Field& noiseY, const VignetteShape& shape, bool distort, const VignetteTone& tone,
            ProgressUpdateSink* progress, AbortTester* abort)
{
    detail::run<true, false>(source, destination, outputRect, noiseX, noiseY, shape, distort, tone, progress, abort);
}

template <typename Field>
void darkenWithAlpha(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& outputRect,
                     const Field& noiseX, const Field& noiseY, const VignetteShape& shape, bool distort,
                     const VignetteTone& tone, ProgressUpdateSink* progress, AbortTester* abort)
{
    detail::run<true, true>(source, destination, outputRect, noiseX, noiseY, shape, distort, tone, progress, abort);
}

template <typename Field>
void lighten(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& outputRect, const Field& noiseX,
             const Field& noiseY, const VignetteShape& shape, bool distort, const VignetteTone& tone,
             ProgressUpdateSink* progress, AbortTester* abort)
{
    detail::run<false, false>(source, destination, outputRect, noiseX, noiseY, shape, distort, tone, progress, abort);
}

template <typename Field>
void lightenWithAlpha(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& outputRect,
                      const Field& noiseX, const Field& noiseY, const VignetteShape& shape, bool distort,
                      const VignetteTone& tone, ProgressUpdateSink* progress, AbortTester* abort)
{
    detail::run<false, true>(source, destination, outputRect, noiseX, noiseY, shape, distort, tone, progress, abort);
}

} // namespace VignetteOperator
