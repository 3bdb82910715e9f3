#pragma once

#include "platform/dng/DngMatrix.h"

namespace platform {
namespace dng {

// The ProPhoto (ROMM) RGB primaries relative to the profile connection space, with its white
// scaled to exactly XYZ(D50). The two matrices are made once and shared.
class DngProPhotoSpace
{
public:
    // Linear ProPhoto RGB to PCS XYZ.
    static const DngMatrix& toPCS();
    // PCS XYZ to linear ProPhoto RGB: the inverse of toPCS.
    static const DngMatrix& fromPCS();
};

} // namespace dng
} // namespace platform
