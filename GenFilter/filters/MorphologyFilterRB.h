#pragma once

#include <vector>

#include "GenFilter/filters/SpatialFilterRB.h"

// Grey-level morphology with a weighted structuring element, held in the framework's
// two-dimensional kernel.
class MorphologyFilterRB : public SpatialFilterRB
{
public:
    // The n × n element e^(−((j − c)² + (i − c)²) / (2 sigma²)), n = trunc(6 sigma) raised to
    // odd, c = n / 2, unnormalised (the centre weighs 1); also kept as its 1-D factor
    // e^(−(k − c)² / (2 sigma²)). A sigma that is not positive gives the 1 × 1 element of
    // weight 1, the limit of a narrowing Gaussian.
    bool setGaussianElement(float sigma);
    // The 1-D factor whose outer product with itself is the element (up to float rounding).
    const std::vector<float>& elementFactor() const { return factor_; }
    float elementSigma() const { return sigma_; }

protected:
    std::vector<float> factor_{1.0f};
    float sigma_ = 0.0f;
};

// Stamps the element around every positive sample and combines the stamps by maximum: the
// output is the largest weight that reaches a column from a positive sample, or the column's
// own sample when that is larger (a NaN sample stays NaN). The element is separable, so a
// row pass (the weight of the nearest positive sample along each ring row, done once as the
// row enters the ring) is followed by a weighted column maximum over the ring. Its results
// lie within float rounding of stamping the K × K element directly.
class DilationFilterRB : public MorphologyFilterRB
{
public:
    explicit DilationFilterRB(float sigma);
    bool prime(int channel) override;
    bool filterRow() override;

private:
    void rowPass(int slot);

    // Row-pass results of every ring row, indexed by the row's place in the block so that
    // they need no rotation; stale after a new set-up or priming.
    std::vector<float> rowMax_;
    std::vector<const float*> slotRows_;
    std::vector<int> nearest_;
    uint64_t rowMaxGeneration_ = 0;
    bool rowMaxValid_ = false;
};

// The weighted minimum: the smallest sample × element weight over the window, from 1e30. With
// the unnormalised Gaussian element a constant v gives v × the corner weight.
class ErosionFilterRB : public MorphologyFilterRB
{
public:
    explicit ErosionFilterRB(float sigma);
    bool filterRow() override;
};
