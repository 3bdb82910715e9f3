#pragma once

// Resampling of typed images: the interpolation kinds, tap counts, the Lanczos
// table, the input area of a tiled resize and the resamplers themselves
// (four- and eight-tap, nearest neighbour, adaptive Lanczos) behind ScaleImage.

#include <memory>

#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/KSVector.h"

class KSImageBuffer;
template <typename T> class Image;
template <typename T> class SingleChannelImage;
struct CroppedAndRotatedEdges;

namespace KSImageUtils {

// Resampling kinds. Every caller of the tiled renders passes LanczosAdaptive.
enum Interpolation : int
{
    NearestNeighbor = 0,
    Bilinear = 1,
    Bicubic = 2,
    Lanczos = 3,
    Lanczos2Adaptive = 3,
    LanczosUnscaled = 4,
    Lanczos2 = 4,
    NearestNeighborShift = 5,
    NoResampling = 6,
    LanczosAdaptive = 7
};

// Lobe count of the adaptive Lanczos kernel, fixed for the whole program.
constexpr int _numberOfLobes = 3;
constexpr int numberOfLobes = _numberOfLobes;

// Part of the source rect needed to produce `area` of the output when the whole
// source rect is resized onto the whole output rect with `kind`.
void ScaleImageInputAreaDesired(const IntRect& area, const IntRect& sourceRect, const IntRect& outputRect,
                                Interpolation kind, IntRect& result);

// Rect to rect resize by kind (destination bounds are the part to produce). Equal
// sizes copy; a source rect under 2 pixels in a direction is filtered with the cubic
// kernel; kind 6 and unknown kinds leave the destination alone. Planar images and
// rects of negative size write nothing.
template <typename T>
void ScaleImage(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                const IntRect& destinationRect, Interpolation kind);

// The same on untyped buffers, choosing the instance by sample size. -1 for planar
// buffers, mismatched sample sizes or sizes other than 1, 2, 4; otherwise 0.
KSResult ScaleImage(KSImageBuffer& destination, const KSImageBuffer& source, const IntRect& sourceRect,
                    const IntRect& destinationRect, Interpolation kind);

// Separable filters with a caller-supplied kernel table of n entries spanning tap
// distances 0..2 (four taps) or 0..4 (eight taps).
template <typename T>
void ScaleImage4tap(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                    const IntRect& destinationRect, const float* table, int n);
template <typename T>
void ScaleImage8tap(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                    const IntRect& destinationRect, const float* table, int n);

template <typename T>
void ScaleImageNearestNeighbor(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                               const IntRect& destinationRect);
template <typename T>
void ScaleImageNearestNeighborShift(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                                    const IntRect& destinationRect);

// Three-lobe Lanczos whose support widens with the reduction factor.
template <typename T>
void ScaleLanczosAdapt(Image<T>& destination, const Image<T>& source, const IntRect& sourceRect,
                       const IntRect& destinationRect);

} // namespace KSImageUtils

// Taps of the adaptive Lanczos kernel for a scale (input pixels per output pixel),
// limited to the largest even number not above `limit`.
int NumberOfTaps(int lobes, float scale, int limit);

// 8192 samples of the Lanczos kernel of `lobes` lobes over 0..lobes.
std::shared_ptr<float> GetLanczosLUT(int lobes);

// Normalised Lanczos weight rows: one per column of `intermediate`'s bounds into
// columnWeights (taps.x wide) and one per row of `destination`'s bounds into
// rowWeights (taps.y wide). Taps come from `rect`; those before its start fold back.
template <typename T>
void GenerateXAndYKernels(Image<float>& intermediate, Image<T>& destination, SingleChannelImage<float>& columnWeights,
                          const IntRect& rect, const Vector2<int>& taps, float* columnTable,
                          SingleChannelImage<float>& rowWeights, float* rowTable, Vector2<float> scale,
                          Vector2<float> destinationCentre, Vector2<float> sourceCentre);

// Cuts one output row into the columns whose source points lie inside `rect` with
// their 2x2 neighbourhood ([sectionStart, sectionEnd)) and the outer stretches.
void splitIntoSections(int first, int end, Vector2<float> firstPoint, Vector2<float> endPoint, IntRect rect,
                       int& sectionStart, int& sectionEnd, CroppedAndRotatedEdges& edges, Vector2<float> step);
