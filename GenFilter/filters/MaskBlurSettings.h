#pragma once

class KSImageBuffer;

// The feathering blur of a layer mask: a separable Gaussian whose sigma follows the colour
// range's feathering (0 to 10). Small sigmas leave the mask as drawn.
struct MaskBlurSettings
{
    int taps = 5;
    float sigmaThreshold = 0.3f;
    float sigmaMin = 0.0f;
    float sigmaMax = 3.5f;
    float sigma = 1.0f;
    int flag = 1;

    static constexpr int kMaxTaps = 21;

    // sigma = f / 3 within the range, in single precision; taps follows (not used by apply).
    void configure(double feathering);
    // Whether apply changes anything.
    bool blurs() const { return sigma > sigmaThreshold; }
    // Blurs source into destination (a view over rows within source's rows), reading
    // source rows around destination's rectangle; source and destination must be distinct
    // pixels. True when there was nothing to do or the blur ran.
    bool apply(const KSImageBuffer& source, KSImageBuffer& destination) const;
};
