#include "platform/dng/DngChromaticity.h"

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

DngVector pcsXYZ()
{
    DngVector v(3);
    v[0] = 0.96429567642956771;
    v[1] = 1.0;
    v[2] = 0.82510460251046025;
    return v;
}

DngVector xyToXYZ(const DngXY& xy)
{
    // A NaN clamps to the upper bound, like every clamp of the layer.
    auto clamp = [](double v) {
        const double m = v < 0.999999 ? v : 0.999999;
        return 0.000001 > m ? 0.000001 : m;
    };
    double x = clamp(xy.x);
    double y = clamp(xy.y);
    if (x + y > 0.999999) {
        const double s = 0.999999 / (x + y);
        x *= s;
        y *= s;
    }
    DngVector v(3);
    v[0] = x / y;
    v[1] = 1.0;
    v[2] = (1.0 - x - y) / y;
    return v;
}

DngXY xyzToXY(const DngVector& xyz)
{
    if (xyz.count() != 3)
        throwDngError(kDngErrorProgram);
    const double s = xyz[0] + xyz[1] + xyz[2];
    if (s > 0.0)
        return {xyz[0] / s, xyz[1] / s};
    return kD50xy;
}

} // namespace dng
} // namespace platform
