#pragma once

#include "kslib/KSLine.h"
#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

// How an image is cropped and straightened: an angle in degrees and the crop's top-left
// and bottom-right corners as fractions of the image. A turned crop is the rectangle with
// that diagonal whose sides are turned by the angle about the diagonal's midpoint.
//
// Crop frame of the members: x to the right from the image's left edge, y upwards from
// its top edge, so image points have y <= 0; only the image rectangle's size is used.
// The four sides of a crop in the crop frame: each a line from its first corner towards
// its second and the distances along it where the side starts (0) and ends (its length).
struct CroppedAndRotatedEdge
{
    Line2<float> line;
    float start = 0.0f;
    float end = 0.0f;
};

struct CroppedAndRotatedEdges
{
    CroppedAndRotatedEdge top; // top-left to top-right
    CroppedAndRotatedEdge bottom; // bottom-left to bottom-right
    CroppedAndRotatedEdge left; // top-left to bottom-left
    CroppedAndRotatedEdge right; // top-right to bottom-right
};

class CropAndRotationParameters
{
public:
    float angle = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
    bool valid = false;

    // The four corners of the crop in the crop frame.
    struct Corners
    {
        Vector2<float> topLeft;
        Vector2<float> topRight;
        Vector2<float> bottomLeft;
        Vector2<float> bottomRight;
    };
    Corners getCorners(IntRect image) const;

    CroppedAndRotatedEdges getCroppedAndRotatedEdges(IntRect image) const;

    // (0, 0, width, height) of the straightened crop, rounded to whole pixels.
    IntRect getFinalRect(IntRect image) const;
    // Width and height of the straightened crop, unrounded.
    Vector2<float> getWidthAndHeightinImageCoordinates(IntRect image) const;
    // Midpoint of the two fixed corners; independent of the angle.
    Vector2<float> getCenter(IntRect image) const;
    bool inscribeRectangleInSquare(int side, Vector2<int> size, float sign);
};
