#include "FrameworkLib/color/Lut1D.h"

#include <algorithm>

void Lut1D::allocate(int n, float tableRange)
{
    release();
    const int count = std::max(n, 2);
    data.reset(new float[size_t(count)]);
    entries = count;
    range = tableRange;
}

void Lut1D::release()
{
    data.reset();
    entries = 0;
    range = 0.0f;
}
