#include "FrameworkLib/LayerComposition/OverlayBlendKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kslib/KSImageBuffer.h"

namespace {

constexpr float kTextureScale = 1.0f / 32768.0f;

// The blend functions B(d, s) by mode value.
struct Opacity
{
    static float apply(float, float s) { return s; }
};
struct Multiply
{
    static float apply(float d, float s) { return s * d; }
};
struct Screen
{
    static float apply(float d, float s) { return 1.0f - (1.0f - d) * (1.0f - s); }
};
struct Overlay
{
    static float apply(float d, float s) { return d <= 0.5f ? 2.0f * s * d : 1.0f - 2.0f * (1.0f - d) * (1.0f - s); }
};
struct Lighten
{
    static float apply(float d, float s) { return s > d ? s : d; }
};
struct SoftLight
{
    static float apply(float d, float s) { return d * (1.0f - (1.0f - s) * (1.0f - d)) + d * (1.0f - d) * s; }
};
struct InvertedScreen
{
    static float apply(float d, float s) { return 1.0f - (1.0f - d) * s; }
};
struct InvertedMultiply
{
    static float apply(float d, float s) { return (1.0f - s) * d; }
};
struct InvertedOpacity
{
    static float apply(float, float s) { return 1.0f - s; }
};
struct HardLight
{
    static float apply(float d, float s) { return s <= 0.5f ? 2.0f * s * d : 1.0f - 2.0f * (1.0f - s) * (1.0f - d); }
};

struct Falloff
{
    float k = 0, e0 = 0, e1 = 0, p = 0;
    int cx = 0, cy = 0;
};

inline float falloffAt(const Falloff& f, int x, int y)
{
    const float dx = float(x - f.cx) * f.k, dy = float(y - f.cy) * f.k;
    const float r = std::sqrt(dx * dx + dy * dy);
    float t;
    if (r < f.e0) {
        t = 0.0f;
    } else if (r > f.e1) {
        t = 1.0f;
    } else {
        const float u = (r - f.e0) / (f.e1 - f.e0);
        t = std::clamp(u * u * (3.0f - 2.0f * u), 0.0f, 1.0f);
    }
    return std::max(0.0f, 1.0f - 2.0f * f.p * (1.0f - t));
}

template <class Mode, int Channels, bool Alpha, bool Protect>
void blendLoop(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& overlap, const Vector2<int>& offset,
               const Falloff& falloff, float opacity)
{
    const ptrdiff_t texturePixel = texture.pixelBytes / 2;
    const ptrdiff_t imagePixel = image.pixelBytes / 4;
    for (int y = overlap.top; y < overlap.bottom; ++y) {
        const auto* s = reinterpret_cast<const uint16_t*>(texture.PixelAddress(overlap.left - offset.x, y - offset.y));
        auto* d = reinterpret_cast<float*>(image.PixelAddress(overlap.left, y));
        for (int x = overlap.left; x < overlap.right; ++x, s += texturePixel, d += imagePixel) {
            float a = opacity;
            if (Protect)
                a = opacity * falloffAt(falloff, x, y);
            if (Alpha)
                a = float(s[Channels]) * kTextureScale * a;
            for (int c = 0; c < Channels; ++c) {
                const float v = float(s[c]) * kTextureScale;
                d[c] = d[c] + a * (Mode::apply(d[c], v) - d[c]);
            }
        }
    }
}

template <class Mode, int Channels, bool Alpha>
void blendWithMode(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& overlap,
                   const Vector2<int>& offset, const Falloff* falloff, float opacity)
{
    if (falloff)
        blendLoop<Mode, Channels, Alpha, true>(texture, image, overlap, offset, *falloff, opacity);
    else
        blendLoop<Mode, Channels, Alpha, false>(texture, image, overlap, offset, Falloff(), opacity);
}

template <int Channels, bool Alpha>
void blend(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect, const Vector2<int>& offset,
           const Vector2<float>& centre, int mode, float protect, float opacity)
{
    const IntRect overlap = image.bounds.Intersection(texture.bounds.OffsetEx(offset));
    if (overlap.IsEmpty())
        return;
    Falloff falloff;
    const Falloff* useFalloff = nullptr;
    if (protect > 1e-6f) {
        const float p = protect;
        const int w = imageRect.Width(), h = imageRect.Height();
        const float m = float(std::min(w, h));
        falloff.p = p;
        falloff.k = (1.5f - 0.5f * p) / (0.5f * m);
        falloff.cx = imageRect.left + int(std::floor(float(w) * centre.x + 0.5f));
        falloff.cy = imageRect.top + int(std::floor(float(h) * centre.y + 0.5f));
        const float q = 1.25f * p + 0.25f;
        falloff.e0 = 1.0f - q;
        falloff.e1 = q + 1.0f;
        useFalloff = &falloff;
    }
    switch (mode) {
    case 1: return blendWithMode<Multiply, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 2: return blendWithMode<Screen, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 3: return blendWithMode<Overlay, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 4: return blendWithMode<Lighten, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 5: return blendWithMode<SoftLight, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 6: return blendWithMode<InvertedScreen, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 7:
        return blendWithMode<InvertedMultiply, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 8:
        return blendWithMode<InvertedOpacity, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    case 9: return blendWithMode<HardLight, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    default: return blendWithMode<Opacity, Channels, Alpha>(texture, image, overlap, offset, useFalloff, opacity);
    }
}

} // namespace

void blendOverlayGray(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                      const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect, float opacity)
{
    blend<1, false>(texture, image, imageRect, offset, centre, mode, protect, opacity);
}

void blendOverlayRgb(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                     const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect, float opacity)
{
    blend<3, false>(texture, image, imageRect, offset, centre, mode, protect, opacity);
}

void blendOverlayGrayAlpha(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                           const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect,
                           float opacity)
{
    blend<1, true>(texture, image, imageRect, offset, centre, mode, protect, opacity);
}

void blendOverlayRgbAlpha(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                          const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect,
                          float opacity)
{
    blend<3, true>(texture, image, imageRect, offset, centre, mode, protect, opacity);
}
