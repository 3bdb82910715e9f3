#pragma once

// Crop, straighten and resize a region in one pass, and the source area that a
// tile of the output needs.

#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSImageUtilsResample.h"

namespace KSImageUtils {

// Rect of the source image needed to produce `area` of the output rect when the crop,
// straightened, fills the output. sourceRect is not read; of imageRect only the size.
void ScaleCropAndRotateImageInputAreaDesired(const IntRect& area, const IntRect& sourceRect, const IntRect& outputRect,
                                             Interpolation kind, IntRect& result, CropAndRotationParameters crop,
                                             const IntRect& imageRect);

// Fills the destination's bounds (a tile of outputRect) with its part of the cropped,
// straightened and resized source. An unturned crop is a plain resize by kind; a turned
// one is sampled bilinearly and resized with the adaptive Lanczos kernel. Returns -1
// without writing when the source, the output or the straightened crop is below 2 x 2
// pixels or the images are not interleaved alike; otherwise 0.
template <typename T>
KSResult ScaleCropAndRotateImage(Image<T>& destination, const Image<T>& source, const IntRect& sourceArea,
                                 const IntRect& outputRect, Interpolation kind, CropAndRotationParameters crop,
                                 const IntRect& imageRect);

// The same on buffers, choosing the instance by sample size; -1 also for planar
// buffers and sample sizes other than 1, 2, 4.
KSResult ScaleCropAndRotateImage(KSImageBuffer& destination, const KSImageBuffer& source, const IntRect& sourceArea,
                                 const IntRect& outputRect, Interpolation kind, CropAndRotationParameters crop,
                                 const IntRect& imageRect);

} // namespace KSImageUtils
