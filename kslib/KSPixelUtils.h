#pragma once

#include <cmath>
#include <cstdint>

// Fixed full-intensity values and the exact conversions between 8-bit, 16-bit
// (0..32768) and float (0..1) samples.
namespace KSPixelUtils {

template <typename T> struct FullScale;
template <> struct FullScale<unsigned char>
{
    static constexpr int value = 255;
};
template <> struct FullScale<unsigned short>
{
    static constexpr int value = 32768;
};
template <> struct FullScale<float>
{
    static constexpr float value = 1.0f;
};

inline unsigned char ToByte(unsigned char v)
{
    return v;
}
// v * 255 / 32768 rounded half up; samples above 32768 (buffers on the 0..65535
// output scale) clamp at 255.
inline unsigned char ToByte(unsigned short v)
{
    const uint32_t r = (uint32_t(v) * 255u + 16384u) >> 15;
    return r > 255u ? 255 : (unsigned char)r;
}
inline unsigned char ToByte(float v)
{
    const float r = std::floor(v * 255.0f + 0.5f);
    if (!(r > 0.0f))
        return 0;
    return r >= 255.0f ? 255 : (unsigned char)r;
}

template <typename T> T FromByte(unsigned char s);
template <> inline unsigned char FromByte<unsigned char>(unsigned char s)
{
    return s;
}
// The addend is 128, not 127: every byte survives the round trip through ToByte.
template <> inline unsigned short FromByte<unsigned short>(unsigned char s)
{
    return (unsigned short)((uint32_t(s) * 32768u + 128u) / 255u);
}
template <> inline float FromByte<float>(unsigned char s)
{
    return float(s) / 255.0f;
}

// Stores a double result truncated toward zero (integers) or rounded to float.
template <typename T> inline T Truncate(double v)
{
    return T(v);
}

// Stores a double result rounded half up and clamped to the full scale (integers).
template <typename T> inline T RoundClamp(double v)
{
    const double r = v + 0.5;
    if (!(r > 0.0))
        return T(0);
    return r >= double(FullScale<T>::value) ? T(FullScale<T>::value) : T(r);
}
template <> inline float RoundClamp<float>(double v)
{
    return float(v);
}

// Whole remainder in [0, n) for n > 0.
inline int PositiveMod(int a, int n)
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

} // namespace KSPixelUtils
