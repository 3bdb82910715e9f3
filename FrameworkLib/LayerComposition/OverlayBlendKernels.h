#pragma once

#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

class KSImageBuffer;

// Blends a prepared 16-bit overlay texture (32768 = 1.0) into the float samples of an image in
// place, without clamping: image pixel (x, y) takes texture pixel (x - offset.x, y - offset.y).
// imageRect is the whole rendered image and centre the protect centre as fractions of it;
// protect above 1e-6 weakens the overlay around that centre. Mode values outside 0..9 blend as
// Opacity. The alpha variants weight each pixel by the texture's alpha sample, which follows
// the colour samples.
void blendOverlayGray(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                      const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect, float opacity);
void blendOverlayRgb(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                     const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect, float opacity);
void blendOverlayGrayAlpha(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                           const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect,
                           float opacity);
void blendOverlayRgbAlpha(const KSImageBuffer& texture, KSImageBuffer& image, const IntRect& imageRect,
                          const Vector2<int>& offset, const Vector2<float>& centre, int mode, float protect,
                          float opacity);
