#pragma once

#include <memory>

#include "kslib/KSImage.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/KSVector.h"

// Per-sample-type pixel algorithms. Each template is instantiated in the .cpp files
// for the types listed beside it. Images are paired by absolute coordinates.
// Rectangles are clipped to the images an operation reads or writes.
namespace KSImageUtils {

// ---- Channel copies, conversions and fills (KSImageUtilsChannels.cpp) ----

// uchar, ushort, float. Over the overlap of both bounds.
template <typename T>
void CopyArbitraryChannel(const Image<T>& source, int sourceChannel, Image<T>& destination, int destinationChannel);
// uchar, ushort. Both images must have opacity; otherwise nothing is copied.
template <typename T> void CopyOpacityChannel(const Image<T>& source, Image<T>& destination);
// uchar, ushort. Destination opacity = mask sample; nothing when it has no opacity.
template <typename T> void CopyImage1ToOpacity(const SingleChannelImage<T>& mask, Image<T>& destination);
// uchar, ushort. The common channels of each pixel within rect ∩ both bounds.
template <typename T> void CopyRegion(const Image<T>& source, Image<T>& destination, const IntRect& rect);
// uchar, ushort, float. Narrows every sample to 8 bits.
template <typename T> void CopyRegionToByte(const Image<T>& source, Image<unsigned char>& destination);
template <typename T>
void CopyRegionToByte(const Image<T>& source, Image<unsigned char>& destination, const IntRect& rect);
// uchar, ushort, float. Widens every 8-bit sample to T.
template <typename T> void CopyFromByteImage(const Image<unsigned char>& source, Image<T>& destination);
template <typename T>
void CopyFromByteImage(const Image<unsigned char>& source, Image<T>& destination, const IntRect& rect);
// uchar, ushort: colour samples from fill, opacity untouched. float: also the opacity when both
// the image and the fill have one.
template <typename T> void FillColors(Image<T>& image, const Pixel<T>& fill);
template <typename T> void FillColors(Image<T>& image, const Pixel<T>& fill, const IntRect& rect);
template <> void FillColors<float>(Image<float>& image, const Pixel<float>& fill);
template <> void FillColors<float>(Image<float>& image, const Pixel<float>& fill, const IntRect& rect);
// ushort, float. Nothing when the image has no opacity.
template <typename T> void FillOpacity(Image<T>& image, T value);
template <typename T> void FillOpacity(Image<T>& image, T value, const IntRect& rect);
// float, double.
template <typename T> void ImageScalarMultiply(SingleChannelImage<T>& image, double factor);
template <typename T> void ImageScalarAdd(SingleChannelImage<T>& image, double addend);
// W double; T uchar, ushort. out = a + trunc((b - a) * t) over the colour samples,
// within a's bounds ∩ b's ∩ out's.
template <typename W, typename T> void LerpColors(W t, const Image<T>& a, const Image<T>& b, Image<T>& out);

// ---- Masking, compositing and measures (KSImageUtilsMask.cpp) ----

// By the source's sample size: 2 -> unsigned short, 1 -> unsigned char, else nothing.
void Mask(const IntRect& rect, const KSImageBuffer& source, const KSImageBuffer& mask, KSImageBuffer& destination);
// uchar, ushort, float. Blends destination back toward source where the mask is low,
// within rect ∩ the mask's bounds.
template <typename T>
void Mask(const IntRect& rect, const Image<T>& source, const SingleChannelImage<T>& mask, Image<T>& destination);
// The blend over all of rect, reading outsideValue outside the mask.
void MaskSafe(const IntRect& rect, const Image<unsigned char>& source, const SingleChannelImage<unsigned char>& mask,
              Image<unsigned char>& destination);
void MaskSafe(const IntRect& rect, const Image<unsigned char>& source, const SingleChannelImage<unsigned char>& mask,
              Image<unsigned char>& destination, ProgressUpdateSink* sink, double from, double to);
// uchar, ushort. Destination opacity = source opacity scaled by the mask.
template <typename T>
void MaskOpacitySafe(const IntRect& rect, const Image<T>& source, const SingleChannelImage<T>& mask,
                     Image<T>& destination);
// uchar, ushort, float. Destination opacity scaled by the source's opacity.
template <typename T> void MaskWithAutoselect(const IntRect& rect, const Image<T>& source, Image<T>& destination);
// uchar, ushort. top over bottom into out.
template <typename T>
void CompositeFramebuffer(const IntRect& rect, const Image<T>& top, const Image<T>& bottom, Image<T>& out);
void GetAverageColor(const Image<unsigned char>& image, const IntRect& rect, Pixel<unsigned char>& out);
// rect averaged over the image repeated as the tile rectangle in both directions.
void GetAverageColorTile(const Image<unsigned char>& image, const IntRect& tile, const IntRect& rect,
                         Pixel<unsigned char>& out);
// Plain mean of the first three colour samples; null for fewer than three colour
// channels or when memory runs out.
std::unique_ptr<Image<unsigned char>> QuickRGBToGray(const Image<unsigned char>& image);
// Bounds of the pixels with non-zero opacity; empty without an opacity channel.
IntRect OpaqueArea(const Image<unsigned char>& image);
// uchar, ushort, float, double. Bounds of the samples above 0.
template <typename T> IntRect NonzeroArea(const SingleChannelImage<T>& image);
void Brighten(Image<unsigned char>& image, double factor);

// ---- Rotated copies and finishing operations (KSImageUtilsTransform.cpp) ----

// Forward matrix a b / c d, inverse e f / g h.
struct RotationTransform
{
    double a, b, c, d;
    double e, f, g, h;
};

// uchar, ushort.
template <typename T>
std::shared_ptr<SingleChannelImage<T>> CreateRotatedCopy(RotationTransform& transform, const IntRect& rect,
                                                         const SingleChannelImage<T>& source);
// uchar, ushort. Throws RenderAbortException when the tester asks to stop at a row start.
template <typename T>
void AnisotropicBlur(SingleChannelImage<T>& image, double threshold, AbortTester& tester, ProgressRange& progress);
// uchar, ushort, float.
template <typename T> void CheckerboardInTransparentAreas(Image<T>& image);
// uchar, ushort. Pixel (x, y) takes the value at (x - dx, y - dy).
template <typename T> void ShiftImageData(Image<T>& image, const Vector2<int>& shift);

// ---- One-dimensional shrinking (KSImageUtilsShrink.cpp) ----

// uchar, ushort, float. Reduces the width (horizontal) or the height; returns
// kKSResultAborted when the tester asks to stop at the start of a line.
template <typename T>
KSResult ShrinkImageInOneDimension(const Image<T>& source, Image<T>& destination, bool horizontal, AbortTester* tester,
                                   ProgressUpdateSink* sink, double from, double to);

} // namespace KSImageUtils
