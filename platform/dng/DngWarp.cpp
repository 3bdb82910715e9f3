#include "platform/dng/DngWarp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

bool DngWarpRectilinearParams::isValid() const
{
    if (planes < 1 || planes > kMaxPlanes)
        return false;
    for (uint32_t p = 0; p < planes; ++p) {
        for (double k : radial[p])
            if (!std::isfinite(k))
                return false;
        for (double k : tangential[p])
            if (!std::isfinite(k))
                return false;
    }
    return centreX >= 0.0 && centreX <= 1.0 && centreY >= 0.0 && centreY <= 1.0;
}

DngWarpFilter::DngWarpFilter(const DngImageView& source, const DngImageView& destination,
                             const DngWarpRectilinearParams& params)
    : source_(source), destination_(destination), params_(params)
{
    const bool knownType = source.pixelType == kDngPixelTypeByte || source.pixelType == kDngPixelTypeShort
        || source.pixelType == kDngPixelTypeFloat;
    if (!(source.bounds == destination.bounds) || source.planes != destination.planes
        || source.pixelType != destination.pixelType || !knownType || !params.isValid() || !source.data
        || !destination.data || source.bounds.isEmpty())
        throwDngError(kDngErrorProgram);
    // One set of coefficients serves every plane; otherwise there must be one per plane.
    if (params.planes != 1 && params.planes != source.planes)
        throwDngError(kDngErrorProgram);
    const DngRect& b = source.bounds;
    centreX_ = double(b.left) + params.centreX * double(b.width());
    centreY_ = double(b.top) + params.centreY * double(b.height());
    const double dx = std::max(centreX_ - double(b.left), double(b.right) - centreX_);
    const double dy = std::max(centreY_ - double(b.top), double(b.bottom) - centreY_);
    maxDistance_ = std::max(std::sqrt(dx * dx + dy * dy), 1e-9);
}

DngRect DngWarpFilter::tileSize() const
{
    DngRect r;
    r.bottom = std::min(256, destination_.bounds.height());
    r.right = std::min(256, destination_.bounds.width());
    return r;
}

void DngWarpFilter::sourcePosition(uint32_t plane, double x, double y, double& sx, double& sy) const
{
    const uint32_t p = params_.planes == 1 ? 0 : std::min(plane, params_.planes - 1);
    const double* kr = params_.radial[p];
    const double* kt = params_.tangential[p];
    const double dx = (x - centreX_) / maxDistance_;
    const double dy = (y - centreY_) / maxDistance_;
    const double r2 = dx * dx + dy * dy;
    const double f = kr[0] + r2 * (kr[1] + r2 * (kr[2] + r2 * kr[3]));
    const double tx = kt[0] * 2.0 * dx * dy + kt[1] * (r2 + 2.0 * dx * dx);
    const double ty = kt[1] * 2.0 * dx * dy + kt[0] * (r2 + 2.0 * dy * dy);
    sx = centreX_ + maxDistance_ * (f * dx + tx);
    sy = centreY_ + maxDistance_ * (f * dy + ty);
}

namespace {

template <typename T> double readSample(const DngImageView& v, int32_t row, int32_t col, uint32_t p)
{
    return double(*v.sample<T>(row, col, p));
}

template <typename T> void writeSample(const DngImageView& v, int32_t row, int32_t col, uint32_t p, double value)
{
    T* out = v.sample<T>(row, col, p);
    if (std::is_floating_point<T>::value) {
        *out = T(value);
    } else {
        const double top = double(std::numeric_limits<T>::max());
        *out = T(std::min(top, std::max(0.0, std::floor(value + 0.5))));
    }
}

template <typename T>
void warpArea(const DngImageView& source, const DngImageView& destination, const DngRect& area,
              const DngWarpFilter& filter)
{
    const DngRect& b = source.bounds;
    for (uint32_t p = 0; p < destination.planes; ++p)
        for (int32_t row = area.top; row < area.bottom; ++row)
            for (int32_t col = area.left; col < area.right; ++col) {
                double sx = 0.0, sy = 0.0;
                filter.sourcePosition(p, double(col) + 0.5, double(row) + 0.5, sx, sy);
                // Back to pixel indices; the centres lie at whole numbers.
                const double fx = std::min(double(b.right - 1), std::max(double(b.left), sx - 0.5));
                const double fy = std::min(double(b.bottom - 1), std::max(double(b.top), sy - 0.5));
                const int32_t x0 = int32_t(std::floor(fx));
                const int32_t y0 = int32_t(std::floor(fy));
                const int32_t x1 = std::min(x0 + 1, b.right - 1);
                const int32_t y1 = std::min(y0 + 1, b.bottom - 1);
                const double wx = fx - double(x0), wy = fy - double(y0);
                const double top
                    = readSample<T>(source, y0, x0, p) * (1.0 - wx) + readSample<T>(source, y0, x1, p) * wx;
                const double bottom
                    = readSample<T>(source, y1, x0, p) * (1.0 - wx) + readSample<T>(source, y1, x1, p) * wx;
                writeSample<T>(destination, row, col, p, top * (1.0 - wy) + bottom * wy);
            }
}

} // namespace

void DngWarpFilter::processArea(const DngRect& requested) const
{
    const DngRect& b = destination_.bounds;
    DngRect area;
    area.top = std::max(requested.top, b.top);
    area.left = std::max(requested.left, b.left);
    area.bottom = std::min(requested.bottom, b.bottom);
    area.right = std::min(requested.right, b.right);
    if (area.isEmpty())
        return;
    switch (source_.pixelType) {
    case kDngPixelTypeByte: warpArea<uint8_t>(source_, destination_, area, *this); break;
    case kDngPixelTypeShort: warpArea<uint16_t>(source_, destination_, area, *this); break;
    default: warpArea<float>(source_, destination_, area, *this); break;
    }
}

} // namespace dng
} // namespace platform
