#pragma once

#include "GenFilter/filters/CircularFilterRB.h"
#include "GenFilter/filters/SpatialFilterRB.h"

// Rolling sigma filters: each sample becomes the mean of the window samples strictly within
// ±sigma of the current estimate (the sample itself at first), repeated iterations times.
// Sigma is a fraction of full scale per colour channel; a row of a channel whose sigma is not
// above 0 (or NaN) is refused rather than written as NaN.
class SigmaFilterRB : public SpatialFilterRB
{
public:
    // A size below 3 becomes 3 and an even one the next odd; iterations at least 1.
    SigmaFilterRB(int size, int iterations, const float sigma[3]);
    bool filterRow() override;

    int size() const { return size_; }
    int iterations() const { return iterations_; }

private:
    float sigma_[3] = {0.0f, 0.0f, 0.0f};
    int iterations_ = 1;
    int size_ = 3;
};

// The same over the disc of CircularFilterRB.
class SigmaFilterCircRB : public CircularFilterRB
{
public:
    SigmaFilterCircRB(int iterations, const float sigma[3], float diameter);
    bool filterRow() override;

    int iterations() const { return iterations_; }

private:
    float sigma_[3] = {0.0f, 0.0f, 0.0f};
    int iterations_ = 1;
};
