#include "platform/dng/DngProPhotoSpace.h"

#include "platform/dng/DngChromaticity.h"

namespace platform {
namespace dng {

namespace {

DngMatrix makeToPCS()
{
    const double primaries[9] = {0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0, 0.0, 0.8249};
    const DngMatrix m(3, 3, primaries);
    const DngVector r = m * DngVector::identity(3);
    const DngVector pcs = pcsXYZ();
    DngVector s(3);
    for (int j = 0; j < 3; ++j)
        s[j] = pcs[j] / r[j];
    return DngMatrix::diagonal(s) * m;
}

} // namespace

const DngMatrix& DngProPhotoSpace::toPCS()
{
    static const DngMatrix m = makeToPCS();
    return m;
}

const DngMatrix& DngProPhotoSpace::fromPCS()
{
    static const DngMatrix m = invert(toPCS());
    return m;
}

} // namespace dng
} // namespace platform
