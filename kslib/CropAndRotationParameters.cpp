#include "kslib/CropAndRotationParameters.h"

#include <cmath>

namespace {

const float kDegreesToRadians = 0.017453292f;

float distance(const Vector2<float>& a, const Vector2<float>& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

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
    const Corners c = getCorners(image);
    return {distance(c.topLeft, c.topRight), distance(c.topLeft, c.bottomLeft)};
}

IntRect CropAndRotationParameters::getFinalRect(IntRect image) const
{
    const Vector2<float> size = getWidthAndHeightinImageCoordinates(image);
    return IntRect(0, 0, int(std::floor(size.x + 0.5f)), int(std::floor(size.y + 0.5f)));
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
