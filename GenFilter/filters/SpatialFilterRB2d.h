#pragma once

#include "GenFilter/filters/SpatialFilterRB.h"

// Correlation with any two-dimensional kernel (not flipped), a float sum row by row, left to
// right. Without a kernel the filter refuses to be set up for a pass.
class SpatialFilterRB2d : public SpatialFilterRB
{
public:
    bool filterRow() override;

    // A line of the given length through the centre at angle degrees (0 to 90; false
    // otherwise), weighted across the line, normalised.
    bool setLineKernel(float angle, float length);
    // The normalised n × n Gaussian, n = trunc(6 sigma) raised to odd; the length is only kept.
    // False for a sigma that is not above 0.
    bool setGaussianKernel(float sigma, float length);

    float kernelShape() const { return shape_; } // the line's angle or the Gaussian's sigma
    float kernelLength() const { return length_; }

protected:
    bool isReadyForPass() const override;

private:
    float shape_ = 0.0f;
    float length_ = 0.0f;
};
