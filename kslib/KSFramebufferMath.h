#pragma once

#include <cstdint>

// Per-sample blend formulas shared by masking and compositing.
namespace KSFramebufferMath {

// Destination blended back toward the source: full mask keeps d, zero mask gives s.
inline unsigned char MaskBlend(unsigned char s, unsigned char d, unsigned char m)
{
    return (unsigned char)(int(s) + ((int(d) - int(s)) * int(m)) / 255);
}
inline unsigned short MaskBlend(unsigned short s, unsigned short d, unsigned short m)
{
    return (unsigned short)(int64_t(s) + ((int64_t(d) - int64_t(s)) * int64_t(m)) / 32768);
}
inline float MaskBlend(float s, float d, float m)
{
    return (d - s) * m + s;
}

// Opacity a scaled by b, both at full scale M.
inline unsigned char ScaleOpacity(unsigned char a, unsigned char b)
{
    return (unsigned char)((int(a) * int(b)) / 255);
}
inline unsigned short ScaleOpacity(unsigned short a, unsigned short b)
{
    return (unsigned short)((uint64_t(a) * uint64_t(b)) >> 15);
}
inline float ScaleOpacity(float a, float b)
{
    return a * b;
}

// The 8-bit compositing table: for (top opacity, bottom opacity) the byte pair
// (w, result opacity) with w = floor(bottom * (255 - top) / 255). Built once, on
// first use, safely from several threads; read-only afterwards.
struct CompositePair
{
    unsigned char weight;
    unsigned char opacity;
};
const CompositePair* CompositeTable8();
inline const CompositePair& Composite8(unsigned char top, unsigned char bottom)
{
    return CompositeTable8()[int(top) * 256 + int(bottom)];
}

} // namespace KSFramebufferMath
