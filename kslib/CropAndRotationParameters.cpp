#include "kslib/CropAndRotationParameters.h"

#include <cmath>
#include <limits>

namespace {

const float kDegreesToRadians = 0.017453292f;

float distance(const Vector2<float>& a, const Vector2<float>& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

CroppedAndRotatedEdge makeEdge(const Vector2<float>& from, const Vector2<float>& to)
{
    CroppedAndRotatedEdge e;
    e.end = distance(from, to);
    e.line = e.end > 0.0f ? Line2<float>(from, to) : Line2<float>(from, Vector2<float>(1.0f, 0.0f), true);
    return e;
}

// floor(v + 0.5) as an int; a crop that is not finite has no size, a vast one is held
// inside int rather than converted out of range.
int roundedLength(float v)
{
    const float f = std::floor(v + 0.5f);
    if (!(f == f))
        return 0;
    if (f >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (f < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(f);
}

Vector2<float> endPoint(const CroppedAndRotatedEdge& e)
{
    return e.line.PointAlongLine(e.end);
}

} // namespace

CroppedAndRotatedEdges CropAndRotationParameters::getCroppedAndRotatedEdges(IntRect image) const
{
    const float w = float(image.Width());
    const float h = float(image.Height());
    const Vector2<float> topLeft(left * w, -top * h);
    const Vector2<float> bottomRight(right * w, -bottom * h);
    CroppedAndRotatedEdges edges;
    if (angle == 0.0f) {
        const Vector2<float> topRight(right * w, -top * h);
        const Vector2<float> bottomLeft(left * w, -bottom * h);
        edges.top = makeEdge(topLeft, topRight);
        edges.bottom = makeEdge(bottomLeft, bottomRight);
        edges.left = makeEdge(topLeft, bottomLeft);
        edges.right = makeEdge(topRight, bottomRight);
        return edges;
    }
    // The left side leaves the top-left corner and the bottom side the bottom-right
    // corner, both turned by the angle; being perpendicular they meet in the
    // bottom-left corner.
    const Line2<float> leftSide(topLeft, (angle + 270.0f) * kDegreesToRadians);
    const Line2<float> bottomSide(bottomRight, (angle + 180.0f) * kDegreesToRadians);
    Vector2<float> bottomLeft = topLeft;
    leftSide.Intersection(bottomSide, bottomLeft);
    edges.bottom = makeEdge(bottomLeft, bottomRight);
    edges.left = makeEdge(topLeft, bottomLeft);
    // The top-right corner mirrors the bottom-left one through the crop's centre.
    const Vector2<float> m((left * w + right * w) * 0.5f, (top * h + bottom * h) * -0.5f);
    const Vector2<float> leftEnd = endPoint(edges.left);
    const Vector2<float> topRight(m.x - leftEnd.x + m.x, m.y - leftEnd.y + m.y);
    edges.top = makeEdge(topLeft, topRight);
    edges.right = makeEdge(endPoint(edges.top), endPoint(edges.bottom));
    return edges;
}

CropAndRotationParameters::Corners CropAndRotationParameters::getCorners(IntRect image) const
{
    const float w = float(image.Width());
    const float h = float(image.Height());
    Corners c;
    c.topLeft = {left * w, -top * h};
    c.bottomRight = {right * w, -bottom * h};
    if (angle == 0.0f) {
        c.topRight = {right * w, -top * h};
        c.bottomLeft = {left * w, -bottom * h};
        return c;
    }
    // The left side leaves the top-left corner downwards, the bottom side leaves the
    // bottom-right corner to the left, both turned by the angle; they meet at right
    // angles in the bottom-left corner.
    const float leftAngle = (angle + 270.0f) * kDegreesToRadians;
    const float bottomAngle = (angle + 180.0f) * kDegreesToRadians;
    const Vector2<float> d1(std::cos(leftAngle), std::sin(leftAngle));
    const Vector2<float> d2(std::cos(bottomAngle), std::sin(bottomAngle));
    const Vector2<float> delta = c.bottomRight - c.topLeft;
    const float denom = d1.x * d2.y - d1.y * d2.x;
    const float t = (delta.x * d2.y - delta.y * d2.x) / denom;
    // Taken as the end of the left side: the top-left corner moved by its length.
    const float leftLength = std::fabs(t);
    const Vector2<float> dir = t < 0 ? -d1 : d1;
    c.bottomLeft = {c.topLeft.x + dir.x * leftLength, c.topLeft.y + dir.y * leftLength};
    const Vector2<float> m((left * w + right * w) * 0.5f, (top * h + bottom * h) * -0.5f);
    c.topRight = {m.x - c.bottomLeft.x + m.x, m.y - c.bottomLeft.y + m.y};
    return c;
}

Vector2<float> CropAndRotationParameters::getWidthAndHeightinImageCoordinates(IntRect image) const
{
    // From the edges, so that every user of the straightened size agrees with the renderer.
    const CroppedAndRotatedEdges e = getCroppedAndRotatedEdges(image);
    return {e.top.end - e.top.start, e.left.end - e.left.start};
}

IntRect CropAndRotationParameters::getFinalRect(IntRect image) const
{
    const Vector2<float> size = getWidthAndHeightinImageCoordinates(image);
    return IntRect(0, 0, roundedLength(size.x), roundedLength(size.y));
}

Vector2<float> CropAndRotationParameters::getCenter(IntRect image) const
{
    const float w = float(image.Width());
    const float h = float(image.Height());
    return {(w * right + left * w) * 0.5f, (h * bottom + top * h) * -0.5f};
}

bool CropAndRotationParameters::inscribeRectangleInSquare(int side, Vector2<int> size, float sign)
{
    const float b = float(size.y) * 1.4142135f * 0.5f / float(side);
    if (sign < 0.0f) {
        left = 0.0f;
        top = b;
        right = 1.0f;
        bottom = 1.0f - b;
    } else {
        left = 1.0f - b;
        top = 0.0f;
        right = b;
        bottom = 1.0f;
    }
    return true;
}
