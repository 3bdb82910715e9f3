#pragma once

// Per-pixel steps shared by the tone and colour kernels; inline so the pixel loops keep them.
namespace tonekernels {

// Limits to lo..hi; NaN becomes lo, so a NaN never reaches an index or an output.
inline float clampRange(float v, float lo, float hi)
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

inline float clamp01(float v)
{
    return clampRange(v, 0.0f, 1.0f);
}

// The one conversion of a float to an index or an integer sample: limited to lo..hi in float
// first (NaN becomes lo), then truncated, so the conversion itself is always defined. lo and
// hi must be exact as floats (magnitude at most 2^24).
inline int toIntClamped(float v, int lo, int hi)
{
    return int(clampRange(v, float(lo), float(hi)));
}

// Keeps the hue of a pixel mapped channel by channel: the channel whose input lies between
// the other two is placed between their outputs at the same relative position. r, g, b are
// the (finite) inputs, o* the outputs of the per-channel mapping.
inline void applyHueRule(float r, float g, float b, float& oR, float& oG, float& oB)
{
    if (r == g && g == b)
        return;
    if (r > g && g > b)
        oG = (oR - oB) * ((g - b) / (r - b)) + oB;
    else if (g > b && b > r)
        oB = (oG - oR) * ((b - r) / (g - r)) + oR;
    else if (b > r && r > g)
        oR = (oB - oG) * ((r - g) / (b - g)) + oG;
    else if (r <= g && g <= b)
        oG = (oB - oR) * ((g - r) / (b - r)) + oR;
    else if (g <= b && b <= r)
        oB = (oR - oG) * ((b - g) / (r - g)) + oG;
    else // b <= r <= g
        oR = (oG - oB) * ((r - b) / (g - b)) + oB;
}

// Outputs above 1 move towards their luminance by one factor until the brightest reaches 1,
// so the colour keeps luminance and hue and gives up saturation.
inline void recoverHighlights(float& oR, float& oG, float& oB)
{
    if (!(oR > 1.0f || oG > 1.0f || oB > 1.0f))
        return;
    const float l = clamp01(0.1f * oB + (0.6f * oG + 0.3f * oR));
    float f = 1.0f;
    if (oR > l)
        f = f < (1.0f - l) / (oR - l) ? f : (1.0f - l) / (oR - l);
    if (oG > l)
        f = f < (1.0f - l) / (oG - l) ? f : (1.0f - l) / (oG - l);
    if (oB > l)
        f = f < (1.0f - l) / (oB - l) ? f : (1.0f - l) / (oB - l);
    oR = (oR - l) * f + l;
    oG = (oG - l) * f + l;
    oB = (oB - l) * f + l;
}

} // namespace tonekernels
