#include "GenFilter/filters/MaskBlurSettings.h"

#include <algorithm>

#include "GenFilter/filters/SeparableFilterRB.h"
#include "kslib/KSImageBuffer.h"

void MaskBlurSettings::configure(double feathering)
{
    const float f = float(feathering);
    // max(min, NaN) keeps min: a feathering that is not a number blurs nothing.
    sigma = std::min(sigmaMax, std::max(sigmaMin, f / 3.0f));
    int n = int(6.0f * f / 3.0f);
    n = std::clamp(n, 3, kMaxTaps);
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
