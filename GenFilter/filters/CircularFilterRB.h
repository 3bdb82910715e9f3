#pragma once

#include <vector>

#include "GenFilter/filters/SpatialFilterRB.h"

// Order and moment filters over a disc footprint: the n × n window (n = trunc(d) raised to
// odd) with the cells whose squared distance from the centre is at most (d/2)². Only the disc
// cells enter the offset table, which every row rebuilds since the ring has rotated.
class CircularFilterRB : public SpatialFilterRB
{
public:
    // A negative diameter counts as 0 (one cell). Set before a pass is set up.
    bool setDiameter(float d);
    float diameter() const { return diameter_; }
    void buildOffsets() override;

protected:
    // Rebuilds the table; false without a window to read or a row to write.
    bool beginRow();

    float diameter_ = 0.0f;
};

class MeanFilterRB : public CircularFilterRB
{
public:
    explicit MeanFilterRB(float d) { setDiameter(d); }
    bool filterRow() override;
};

// The middle of the sorted disc samples.
class MedianFilterRB : public CircularFilterRB
{
public:
    explicit MedianFilterRB(float d) { setDiameter(d); }
    bool filterRow() override;

private:
    std::vector<float> scratch_;
};

class MinimumFilterRB : public CircularFilterRB
{
public:
    explicit MinimumFilterRB(float d) { setDiameter(d); }
    bool filterRow() override;
};

class MaximumFilterRB : public CircularFilterRB
{
public:
    explicit MaximumFilterRB(float d) { setDiameter(d); }
    bool filterRow() override;
};

// Population variance S2/N − (S1/N)² of the disc samples.
class VarianceFilterRB : public CircularFilterRB
{
public:
    explicit VarianceFilterRB(float d) { setDiameter(d); }
    bool filterRow() override;

protected:
    void variances();
};

// The root of the variance, taken as at least 0: float sums can leave a flat region's
// variance a rounding below 0.
class StdevFilterRB : public VarianceFilterRB
{
public:
    explicit StdevFilterRB(float d) : VarianceFilterRB(d) {}
    bool filterRow() override;
};
