#pragma once

#include <vector>

template <typename T> class Image;

// A source position in absolute pixel coordinates of the source image.
struct LensMapPoint
{
    float x;
    float y;
};

// Writes destination row y (destination.left to destination.right - 1) by bilinear
// sampling of source at the positions of map. With one entry per destination pixel every
// channel shares it; with three per pixel they are the red, green and blue positions (the
// alpha sample follows green). A position whose 2 x 2 neighbourhood is not wholly inside the
// source gives the type's full value (255, the destination's full scale for 16-bit, 1.0), so
// uncovered areas come out opaque white. Integer results are rounded half up. Both images
// hold interleaved pixels of three colour samples (resampleRowWithAlpha: and one opacity
// sample); a map of any other length writes nothing.
template <typename T>
void resampleRow(const Image<T>& source, int y, const std::vector<LensMapPoint>& map, const Image<T>& destination);
template <typename T>
void resampleRowWithAlpha(const Image<T>& source, int y, const std::vector<LensMapPoint>& map,
                          const Image<T>& destination);
