#include "FrameworkLib/LayerComposition/OverlayCompositing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "FrameworkLib/LayerComposition/OverlayBlendKernels.h"
#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/render/BlurImage16.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

uint16_t luma(const uint16_t* rgb)
{
    return uint16_t(std::floor(0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] + 0.5));
}

bool isGray(const PixelOrganization& o)
{
    return o.colorChannels == 1;
}

// Grey to RGB or RGB to grey with the alpha sample (when both have one) copied.
void convertWithAlpha(const KSImageBuffer& source, KSImageBuffer& destination)
{
    const IntRect overlap = source.bounds.Intersection(destination.bounds);
    const int from = source.organization.colorChannels, to = destination.organization.colorChannels;
    const bool alpha = source.organization.hasOpacity && destination.organization.hasOpacity;
    for (int y = overlap.top; y < overlap.bottom; ++y)
        for (int x = overlap.left; x < overlap.right; ++x) {
            const auto* s = reinterpret_cast<const uint16_t*>(source.PixelAddress(x, y));
            auto* d = reinterpret_cast<uint16_t*>(destination.PixelAddress(x, y));
            if (from == 3 && to == 1)
                d[0] = luma(s);
            else if (from == 1 && to == 3)
                d[0] = d[1] = d[2] = s[0];
            if (alpha)
                d[to] = s[from];
        }
}

void blendInto(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect, const Vector2<int>& offset,
               const Vector2<float>& centre, int mode, float protect, float opacity)
{
    const int channels = image.organization.colorChannels;
    const bool alpha = texture.organization.hasOpacity;
    if (channels == 1)
        (alpha ? blendOverlayGrayAlpha : blendOverlayGray)(texture, image, imageRect, offset, centre, mode, protect,
                                                           opacity);
    else if (channels == 3)
        (alpha ? blendOverlayRgbAlpha : blendOverlayRgb)(texture, image, imageRect, offset, centre, mode, protect,
                                                         opacity);
}

void setProgress(ProgressUpdateSink* progress, double v)
{
    if (progress)
        progress->SetProgress(v);
}

} // namespace

int invertedBlendMode(int mode)
{
    static const int table[10] = {8, 6, 7, 9, 7, 5, 1, 2, 0, 3};
    return mode >= 0 && mode <= 9 ? table[mode] : 8;
}

void convertGrayRgb16(const KSImageBuffer& source, KSImageBuffer& destination)
{
    if (source.organization.hasOpacity || destination.organization.hasOpacity)
        return;
    const int from = source.organization.colorChannels, to = destination.organization.colorChannels;
    if (!((from == 3 && to == 1) || (from == 1 && to == 3)))
        return;
    convertWithAlpha(source, destination);
}

std::shared_ptr<KSImageBuffer> textureInColorModel(const std::shared_ptr<KSImageBuffer>& texture, int colorChannels)
{
    if (!texture || texture->organization.colorChannels == colorChannels || (colorChannels != 1 && colorChannels != 3))
        return texture;
    PixelOrganization org(texture->organization);
    org.colorModel = colorChannels == 1 ? ColorModelGray : ColorModelRGB;
    org.colorChannels = colorChannels;
    org.channelCount = colorChannels + (org.hasOpacity ? 1 : 0);
    auto converted = std::make_shared<KSImageBuffer>(org, texture->bounds, 2, false);
    converted->maxValue = texture->maxValue;
    convertWithAlpha(*texture, *converted);
    return converted;
}

void compositeLayer(const SingleLayer& layer, KSImageBuffer& image, const IntRect& imageRect,
                    ProgressUpdateSink* progress, float opacity, float protect, const Vector2<float>& centre)
{
    const int mode = layer.invert ? invertedBlendMode(layer.blendMode) : layer.blendMode;
    setProgress(progress, 0.0);
    const float o = opacity * layer.opacity;
    const std::shared_ptr<KSImageBuffer> prepared = layer.texture;
    if (!prepared || prepared->sampleBytes != 2 || prepared->bounds.IsEmpty()) {
        setProgress(progress, 0.3);
        setProgress(progress, 0.6);
        setProgress(progress, 1.0);
        return;
    }

    // Normally brought into the image's model once, when the composition was prepared.
    const bool gray = isGray(image.organization);
    const std::shared_ptr<KSImageBuffer> T = textureInColorModel(prepared, image.organization.colorChannels);
    setProgress(progress, 0.3);

    const int W = imageRect.Width(), H = imageRect.Height();
    const int Tw = T->bounds.Width(), Th = T->bounds.Height();
    float px, py;
    if (layer.anchor != 0) {
        const int Fx = std::max(0, W - Tw), Fy = std::max(0, H - Th);
        px = layer.offsetX * float(Fx);
        py = layer.offsetY * float(Fy);
        // Left and top take precedence over the centres, the centres over right and bottom.
        if (!(layer.anchor & SingleLayer::AnchorLeft)) {
            if (layer.anchor & SingleLayer::AnchorHCenter)
                px += float(imageRect.left + imageRect.right) * 0.5f - float(T->bounds.left + T->bounds.right) * 0.5f;
            else if (layer.anchor & SingleLayer::AnchorRight)
                px += float(imageRect.right - Tw);
        }
        if (!(layer.anchor & SingleLayer::AnchorTop)) {
            if (layer.anchor & SingleLayer::AnchorVCenter)
                py += float(imageRect.top + imageRect.bottom) * 0.5f - float(T->bounds.top + T->bounds.bottom) * 0.5f;
            else if (layer.anchor & SingleLayer::AnchorBottom)
                py += float(imageRect.bottom - Th);
        }
    } else {
        // A texture larger than the image in either direction is centred on both axes.
        Vector2<int> base(0, 0);
        if (Tw > W || Th > H)
            base = Vector2<int>((W - Tw) / 2, (H - Th) / 2);
        px = layer.offsetX * float(W) * 0.5f + float(base.x);
        py = layer.offsetY * float(H) * 0.5f + float(base.y);
    }

    if (layer.shadowEnable) {
        const float m = float(std::min(prepared->bounds.Width(), prepared->bounds.Height()));
        const float b = std::clamp(layer.shadowBlur, 0.0f, 1.0f);
        const float sigma = b * m * 0.2f;
        const int margin = sigma < 0.01f ? 0 : int(std::ceil(3.0f * sigma));
        const int sx = int(std::floor(layer.shadowOffsetX * m + px + 0.5f));
        const int sy = int(std::floor(m * layer.shadowOffsetY + py + 0.5f));
        const IntRect P = T->bounds.OffsetEx(Vector2<int>(sx, sy));
        const IntRect E = image.bounds.Expanded(margin);
        const IntRect C = E.Intersection(P);
        if (!C.IsEmpty()) {
            const IntRect M = E.Intersection(P.Expanded(margin));
            auto mask = std::make_shared<KSImageBuffer>(
                PixelOrganization(ColorModelGray, 1, false, kColorSpaceProPhoto), M, 2, false);
            mask->maxValue = 32768;
            for (int y = M.top; y < M.bottom; ++y)
                std::fill_n(reinterpret_cast<uint16_t*>(mask->PixelAddress(M.left, y)), M.Width(), uint16_t(32768));
            const bool alpha = T->organization.hasOpacity;
            const int alphaAt = T->organization.colorChannels;
            const int full = T->FullScale();
            for (int y = C.top; y < C.bottom; ++y)
                for (int x = C.left; x < C.right; ++x) {
                    uint16_t v = 0;
                    if (alpha)
                        v = uint16_t(std::clamp(
                            full - int(reinterpret_cast<const uint16_t*>(T->PixelAddress(x - sx, y - sy))[alphaAt]), 0,
                            65535));
                    *reinterpret_cast<uint16_t*>(mask->PixelAddress(x, y)) = v;
                }
            if (sigma > 1e-6f) {
                ProgressAbortDelegate quiet; // neither reports nor cancels
                blurImage16(*mask, M, 1, &quiet, &quiet, sigma, sigma, 0.0, 1.0);
            }
            std::shared_ptr<KSImageBuffer> shadow = mask;
            if (!gray) {
                PixelOrganization org(image.organization);
                org.hasOpacity = false;
                org.channelCount = org.colorChannels;
                shadow = std::make_shared<KSImageBuffer>(org, M, 2, false);
                convertGrayRgb16(*mask, *shadow);
            }
            blendInto(*shadow, image, imageRect, Vector2<int>(0, 0), centre, SingleLayer::Multiply, protect,
                      layer.shadowOpacity * o);
        }
    }
    setProgress(progress, 0.6);

    const Vector2<int> offset(int(std::floor(px + 0.5f)), int(std::floor(py + 0.5f)));
    blendInto(*T, image, imageRect, offset, centre, mode, protect, o);
    setProgress(progress, 1.0);
}
