#include "GenFilter/filters/EdgeFilterRB.h"

#include <algorithm>
#include <cmath>

EdgeFilterRB::EdgeFilterRB() = default;

bool EdgeFilterRB::setCoefficients(const float first[3], const float second[3])
{
    for (int k = 0; k < 3; ++k) {
        coefficients_[k] = first[k];
        coefficients_[3 + k] = second[k];
    }
    const float matrix[9] = {first[0], first[1], first[2], 0.0f, 0.0f, 0.0f, second[0], second[1], second[2]};
    return setKernel(matrix, 3, 3, false);
}

bool EdgeFilterRB::hasGradientWindow() const
{
    return rows_ == 3 && columns_ == 3 && isAllocated() && outputRow_ != nullptr;
}

void EdgeFilterRB::squaredMagnitudes()
{
    const float* t = ring_[0];
    const float* m = ring_[1];
    const float* b = ring_[2];
    const float a0 = coefficients_[0], a1 = coefficients_[1], a2 = coefficients_[2];
    const float a3 = coefficients_[3], a4 = coefficients_[4], a5 = coefficients_[5];
    float* out = outputRow_;
    for (int i = 0; i < width_; ++i) {
        float gx = 0.0f;
        gx += a0 * t[i];
        gx += a1 * m[i];
        gx += a2 * b[i];
        gx += a3 * t[i + 2];
        gx += a4 * m[i + 2];
        gx += a5 * b[i + 2];
        float gy = 0.0f;
        gy += a0 * t[i];
        gy += a1 * t[i + 1];
        gy += a2 * t[i + 2];
        gy += a3 * b[i];
        gy += a4 * b[i + 1];
        gy += a5 * b[i + 2];
        out[i] = gx * gx + gy * gy;
    }
}

bool EdgeFilterRB::filterRow()
{
    if (!hasGradientWindow())
        return false;
    squaredMagnitudes();
    for (int i = 0; i < width_; ++i)
        outputRow_[i] = std::sqrt(outputRow_[i]);
    return true;
}

SobelFilterRB::SobelFilterRB()
{
    setSobelKernel();
}

bool SobelFilterRB::setSobelKernel()
{
    const float first[3] = {-1.0f, -2.0f, -1.0f};
    const float second[3] = {1.0f, 2.0f, 1.0f};
    return setCoefficients(first, second);
}

BinarySobelFilterRB::BinarySobelFilterRB(float threshold) : threshold_(threshold * threshold) {}

bool BinarySobelFilterRB::filterRow()
{
    if (!hasGradientWindow())
        return false;
    squaredMagnitudes();
    for (int i = 0; i < width_; ++i)
        outputRow_[i] = threshold_ < outputRow_[i] ? 1.0f : 0.0f;
    return true;
}

void ThresholdSobelFilterRB::setThresholds(float high, float width)
{
    high_ = high;
    rampWidth_ = std::max(0.0f, width);
    low_ = std::max(0.0f, high - rampWidth_);
}

bool ThresholdSobelFilterRB::filterRow()
{
    if (!hasGradientWindow())
        return false;
    squaredMagnitudes();
    const float span = high_ - low_;
    const float inverse = span > 0.0f ? 1.0f / span : 0.0f;
    for (int i = 0; i < width_; ++i) {
        const float m = outputRow_[i];
        if (m > high_)
            outputRow_[i] = 1.0f;
        else if (m < low_)
            outputRow_[i] = 0.0f;
        else // a ramp of no width has only m = high left here
            outputRow_[i] = span > 0.0f ? (m - low_) * inverse : 1.0f;
    }
    return true;
}
