#pragma once

#include <cstdint>

#include "platform/dng/DngLinearization.h"
#include "platform/dng/DngRect.h"

namespace platform {
namespace dng {

// Opcode ids of the DNG opcode lists that the program knows by name.
enum DngOpcodeId : uint32_t
{
    kDngOpcodeWarpRectilinear = 1,
    kDngOpcodeWarpFisheye = 2,
    kDngOpcodeFixVignetteRadial = 3,
};

// One opcode of an opcode list: its id and the flags of its header.
class DngOpcode
{
public:
    DngOpcode(uint32_t id, uint32_t flags) : id_(id), flags_(flags) {}
    virtual ~DngOpcode() = default;
    uint32_t id() const { return id_; }
    uint32_t flags() const { return flags_; }

private:
    uint32_t id_;
    uint32_t flags_;
};

// The parameters of a WarpRectilinear opcode: for each plane (one set may serve all planes)
// the radial coefficients kr0..kr3 and the tangential kt0, kt1, and the optical centre as a
// fraction of the image's width and height.
struct DngWarpRectilinearParams
{
    static constexpr uint32_t kMaxPlanes = 4;

    uint32_t planes = 1;
    double radial[kMaxPlanes][4]
        = {{1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}};
    double tangential[kMaxPlanes][2] = {};
    double centreX = 0.5;
    double centreY = 0.5;

    // 1 to kMaxPlanes planes, finite coefficients and a centre within [0, 1].
    bool isValid() const;
};

class DngOpcodeWarpRectilinear : public DngOpcode
{
public:
    explicit DngOpcodeWarpRectilinear(const DngWarpRectilinearParams& params, uint32_t flags = 0)
        : DngOpcode(kDngOpcodeWarpRectilinear, flags), params_(params)
    {}
    const DngWarpRectilinearParams& params() const { return params_; }

private:
    DngWarpRectilinearParams params_;
};

// Applies a rectilinear warp from a source view into a destination view of the same bounds,
// area by area (areas may be processed at once on several threads: each writes only its own
// pixels of the destination and reads the source only).
//
// The model is that of the DNG format's WarpRectilinear opcode. Pixel (x, y) has its centre
// at (x + 0.5, y + 0.5); the optical centre is (left + cx W, top + cy H) for the image's
// bounds of width W and height H; m is the distance from that centre to the farthest corner
// of the bounds. For a destination pixel centre, with dx, dy its offset from the centre
// divided by m and r2 = dx^2 + dy^2:
//   f = kr0 + kr1 r2 + kr2 r2^2 + kr3 r2^3
//   sx = centre x + m (f dx + kt0 2 dx dy + kt1 (r2 + 2 dx^2))
//   sy = centre y + m (f dy + kt1 2 dx dy + kt0 (r2 + 2 dy^2))
// and the destination takes the source there, bilinearly interpolated between the four
// nearest pixel centres, positions outside the bounds clamped to the edge pixels. Integer
// samples are rounded to the nearest value.
class DngWarpFilter
{
public:
    // Throws DngException(kDngErrorProgram) for views of different bounds, plane counts or
    // pixel types, a pixel type other than byte, short or float, or invalid parameters.
    DngWarpFilter(const DngImageView& source, const DngImageView& destination, const DngWarpRectilinearParams& params);

    // The tile size the filter prefers for work on the destination's bounds.
    DngRect tileSize() const;

    // Writes the destination pixels of area (clipped to the bounds).
    void processArea(const DngRect& area) const;

    // The source position (pixel coordinates, centres at +0.5) that the destination pixel
    // centre (x, y) of the plane reads.
    void sourcePosition(uint32_t plane, double x, double y, double& sx, double& sy) const;

private:
    DngImageView source_;
    DngImageView destination_;
    DngWarpRectilinearParams params_;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    double maxDistance_ = 1.0;
};

} // namespace dng
} // namespace platform
