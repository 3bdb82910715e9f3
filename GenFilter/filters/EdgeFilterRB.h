#pragma once

#include "GenFilter/filters/SpatialFilterRB.h"

// 3 × 3 gradient filters. With coefficients a0 .. a5, over the window's top, middle and
// bottom rows T, M, B: gx = a0·T[i] + a1·M[i] + a2·B[i] + a3·T[i+2] + a4·M[i+2] + a5·B[i+2]
// (left column against right) and gy = a0·T[i] + a1·T[i+1] + a2·T[i+2] + a3·B[i] + a4·B[i+1]
// + a5·B[i+2] (top row against bottom). EdgeFilterRB writes √(gx² + gy²).
class EdgeFilterRB : public SpatialFilterRB
{
public:
    // Prewitt coefficients (−1, −1, −1, 1, 1, 1); the window stays 1 × 1 until a
    // coefficient set-up makes it 3 × 3, and a row is refused before that.
    EdgeFilterRB();
    // a0 .. a2 = first, a3 .. a5 = second; the window becomes 3 × 3.
    bool setCoefficients(const float first[3], const float second[3]);
    const float* coefficients() const { return coefficients_; }
    bool filterRow() override;

protected:
    // False unless the window is the 3 × 3 that the gradient reads.
    bool hasGradientWindow() const;
    // gx² + gy² of every output column into outputRow().
    void squaredMagnitudes();

    float coefficients_[6] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
};

class SobelFilterRB : public EdgeFilterRB
{
public:
    SobelFilterRB();
    // Coefficients (−1, −2, −1, 1, 2, 1).
    bool setSobelKernel();
};

// 1.0 where the squared gradient magnitude exceeds threshold², else 0.0: the edge rows
// that the defringe engine feeds into a dilation.
class BinarySobelFilterRB : public SobelFilterRB
{
public:
    explicit BinarySobelFilterRB(float threshold);
    float threshold() const { return threshold_; }
    bool filterRow() override;

private:
    float threshold_ = 0.0f; // squared
};

// A ramp on the squared gradient magnitude m: 0 below low = max(0, high − width), 1 above
// high, linear between; with no ramp (width 0) m = high counts as above.
class ThresholdSobelFilterRB : public SobelFilterRB
{
public:
    void setThresholds(float high, float width);
    float high() const { return high_; }
    float rampWidth() const { return rampWidth_; }
    float low() const { return low_; }
    bool filterRow() override;

private:
    float high_ = 0.0f;
    float rampWidth_ = 0.0f;
    float low_ = 0.0f;
};
