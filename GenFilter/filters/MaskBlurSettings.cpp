#include "GenFilter/filters/MaskBlurSettings.h"

#include <algorithm>

#include "GenFilter/filters/SeparableFilterRB.h"
#include "kslib/KSImageBuffer.h"

void MaskBlurSettings::configure(double feathering)
{
    const float f = float(feathering);
    // max(min, NaN) keeps min: a feathering that is not a number blurs nothing.
    sigma = std::min(sigmaMax, std::max(sigmaMin, f / 3.0f));
    // Bounded in float before the conversion: a feathering that is not a number, or one too
    // large for an int, must not reach it.
    const float span = 6.0f * f / 3.0f;
    const int n = span >= 3.0f ? int(std::min(span, float(kMaxTaps))) : 3;
    taps = n % 2 == 0 ? n + 1 : n;
}

bool MaskBlurSettings::apply(const KSImageBuffer& source, KSImageBuffer& destination) const
{
    if (!blurs() || destination.bounds.IsEmpty())
        return true;
    GaussianFilterRB filter(kMaxTaps, sigma, sigma);
    // The filter only reads its input.
    if (!filter.bindImages(const_cast<KSImageBuffer*>(&source), &destination))
        return false;
    return filter.run();
}
