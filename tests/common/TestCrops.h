#pragma once

#include "kslib/CropAndRotationParameters.h"

namespace testutils {

// A set crop value from its five numbers, angle in degrees and edges as fractions.
inline CropAndRotationParameters crop(float angle, float left, float top, float right, float bottom)
{
    CropAndRotationParameters c;
    c.angle = angle;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    c.valid = true;
    return c;
}

} // namespace testutils
