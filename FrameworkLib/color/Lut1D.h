#pragma once

#include <memory>

// A float table over 0..range with entries evenly spaced (the first at 0, the last at range).
class Lut1D
{
public:
    // Frees any previous data and allocates max(n, 2) entries, left for the caller to fill.
    void allocate(int n, float range);
    void release();

    std::unique_ptr<float[]> data;
    int entries = 0;
    float range = 0.0f;
};
