#pragma once

#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

#include <memory>

class KSImageBuffer;
class ProgressUpdateSink;
class SingleLayer;

// The blend mode a layer with `invert` set uses in place of mode.
int invertedBlendMode(int mode);

// Converts a 16-bit buffer without alpha between RGB and Gray over the overlap of the two
// buffers (grey = rounded Rec. 709 luma; grey to R = G = B). Other pairs leave destination alone.
void convertGrayRgb16(const KSImageBuffer& source, KSImageBuffer& destination);

// texture in the colour model of `colorChannels` (1 grey, 3 RGB), alpha kept: texture itself when
// it already is, else a converted copy (16-bit samples).
std::shared_ptr<KSImageBuffer> textureInColorModel(const std::shared_ptr<KSImageBuffer>& texture, int colorChannels);

// Draws one layer's prepared texture (and its drop shadow) into a float tile of the working
// image. imageRect is the whole rendered image; opacity multiplies the layer's own; protect and
// centre shape the protect-centre falloff. Progress: 0, 0.3, 0.6, 1 on every path. Reads the
// layer and its texture only, so tiles may be composited at the same time.
void compositeLayer(const SingleLayer& layer, KSImageBuffer& image, const IntRect& imageRect,
                    ProgressUpdateSink* progress, float opacity, float protect, const Vector2<float>& centre);
