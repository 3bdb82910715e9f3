#pragma once

#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSRect.h"

struct FourierPlanPair;

// Real two-dimensional Fourier transforms in place on single-channel float images laid out
// over one transform rect (W x H, dense rows). A spectrum is kept in the same W x H floats:
// columns 0 and (for even W) 1 hold the DC and Nyquist columns as real values and vertical
// re/im pairs, every other column pair a complex value; see multiplyPermSpectra. The backward
// transform is scaled by 1 / (W x H), so Backward(Forward(x)) is x.
//
// A plan belongs to one thread; the transform plans behind it are shared process-wide per
// size (their creation is serialised) and run on the plan's own aligned scratch rows.
class RealFourierPlan
{
public:
    RealFourierPlan() = default;
    RealFourierPlan(const RealFourierPlan&) = delete;
    RealFourierPlan& operator=(const RealFourierPlan&) = delete;
    ~RealFourierPlan();

    // Throws std::invalid_argument for an empty rect and std::runtime_error when no
    // transform can be planned for the size.
    void SetUp(const IntRect& transformRect, const IntRect& tileRect);
    void SelectTile(int index);
    IntRect TransformRect() const { return rect; }
    int CurrentTile() const { return currentTile; }
    const std::vector<IntRect>& Tiles() const { return tiles; }

    // The image's bounds must equal the transform rect (std::invalid_argument otherwise).
    void Forward(SingleChannelImage<float>& image);
    void Backward(SingleChannelImage<float>& image);
    // c = a x b element by element in the spectrum layout; c may be a or b.
    static void MultiplySpectra(const SingleChannelImage<float>& a, const SingleChannelImage<float>& b,
                                SingleChannelImage<float>& c);
    void Reset();

private:
    void check(const SingleChannelImage<float>& image) const;

    IntRect rect;
    int currentTile = -1;
    std::vector<IntRect> tiles;
    const FourierPlanPair* plans = nullptr;
    float* scratch = nullptr; // H rows of 2 (W / 2 + 1) floats
};

// The spectrum product on W x H floats (all three arrays W x H; c may alias a or b).
void multiplyPermSpectra(const float* a, const float* b, float* c, int width, int height);

// The smallest n' >= n whose only prime factors are 2, 3, 5 and 7 (fast transform lengths).
int nextFastFourierLength(int n);
