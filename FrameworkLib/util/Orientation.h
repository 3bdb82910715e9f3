#pragma once

#include "kslib/KSRect.h"

class KSImageBuffer;

// Exif orientation codes: how stored pixels turn upright, how rectangles and sizes map
// between stored and upright coordinates, and how quarter turns and mirrors change a code.
// Orientation codes say how stored pixels turn upright: 1 (and 0) upright,
// 2-4 mirrors and the half turn, 5-8 the codes that swap width and height.
// A code outside 0..8 cannot come from a valid image and counts as 1.
int sanitizedOrientation(int code);
bool isTransposingOrientation(int code);

// A rectangle of the stored image (bounds) in oriented coordinates.
IntRect orientRect(int code, const IntRect& bounds, const IntRect& rect);
// A rectangle in oriented coordinates back in stored coordinates.
IntRect unorientRect(int code, const IntRect& bounds, const IntRect& rect);
// (width, height) after orientation.
Vector2<int> orientSize(int code, const Vector2<int>& size);

// Fills the whole destination tile (oriented coordinates) from the stored
// pixels of source, turned by the source's orientation code within bounds.
// Both images interleaved, source covering the stored rectangle of the tile.
template <typename T> void CopyOriented(const KSImageBuffer& source, const IntRect& bounds, KSImageBuffer& destination);

extern template void CopyOriented<unsigned char>(const KSImageBuffer&, const IntRect&, KSImageBuffer&);
extern template void CopyOriented<unsigned short>(const KSImageBuffer&, const IntRect&, KSImageBuffer&);
extern template void CopyOriented<float>(const KSImageBuffer&, const IntRect&, KSImageBuffer&);

// Orientation after a clockwise quarter turn; 0 for codes above 8.
int orientationAfterRightTurn(int orientation);
// Orientation after an anticlockwise quarter turn; 0 for codes above 8.
int orientationAfterLeftTurn(int orientation);
// Whether c is the left-right (horizontal) or top-bottom (vertical) mirror of u. The
// results are only ever set, never cleared.
void mirrorRelationOfOrientations(int u, int c, bool& horizontal, bool& vertical);
