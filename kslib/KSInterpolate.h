#pragma once

#include "kslib/KSImage.h"
#include "kslib/KSVector.h"

// Sampling of typed images at fractional positions; pixel (i, j) sits at the
// integer position (i, j). Instantiated in KSInterpolate.cpp.
namespace KSInterpolate {

// Bilinear, each neighbour weighted by its opacity so that transparent neighbours
// lend no colour; neighbours outside the image count as transparent. When the
// opacity sum is 0 the output's colour samples are left as they were. Images
// without opacity go to InterpolatePremultiplied. S = D = uchar, ushort, float; P = double.
template <typename S, typename D, typename P>
void Interpolate(const Image<S>& image, const Vector2<P>& position, Pixel<D>& out);

// Plain bilinear over every sample with the position clamped into the image and
// the last column and row repeated.
template <typename S, typename D, typename P>
void InterpolatePremultiplied(const Image<S>& image, const Vector2<P>& position, Pixel<D>& out);

// Bilinear sample of a single-channel image, reading outsideValue outside its
// bounds; truncated toward zero. T = uchar, ushort, float; P = double.
template <typename T, typename P> T Interpolate(const SingleChannelImage<T>& image, const Vector2<P>& position);

} // namespace KSInterpolate
