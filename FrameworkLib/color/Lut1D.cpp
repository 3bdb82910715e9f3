#include "FrameworkLib/color/Lut1D.h"

#include <algorithm>

void Lut1DBuffer::init(int n, float tableRange)
{
    release();
    const int entries = std::max(n, 2);
    values.reset(new float[size_t(entries)]);
    count = entries;
    range = tableRange;
}

void Lut1DBuffer::release()
{
    values.reset();
    count = 0;
    range = 0.0f;
}
