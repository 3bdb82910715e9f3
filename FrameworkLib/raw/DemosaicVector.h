#pragma once

// A four-float SSE2 value and the plain float behind one set of operator templates, so that
// a pixel formula is written once and both paths perform the same operations in the same
// order: with unfused float arithmetic the two give identical bits.

#include <emmintrin.h>

namespace demosaicvec {

struct F4
{
    __m128 v;
    F4() = default;
    explicit F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {}
};

inline F4 operator+(F4 a, F4 b)
{
    return F4(_mm_add_ps(a.v, b.v));
}
inline F4 operator-(F4 a, F4 b)
{
    return F4(_mm_sub_ps(a.v, b.v));
}
inline F4 operator*(F4 a, F4 b)
{
    return F4(_mm_mul_ps(a.v, b.v));
}
inline F4 operator/(F4 a, F4 b)
{
    return F4(_mm_div_ps(a.v, b.v));
}

template <typename V> V load(const float* p);
template <> inline float load<float>(const float* p)
{
    return *p;
}
template <> inline F4 load<F4>(const float* p)
{
    return F4(_mm_loadu_ps(p));
}

inline void store(float* p, float v)
{
    *p = v;
}
inline void store(float* p, F4 v)
{
    _mm_storeu_ps(p, v.v);
}

inline float absolute(float x)
{
    return x < 0.0f ? -x : x;
}
inline F4 absolute(F4 x)
{
    return F4(_mm_andnot_ps(_mm_set1_ps(-0.0f), x.v));
}

// a when (0.5 - a)(0.5 - b) > 0 and |0.5 - a| > |0.5 - b|, else b.
inline float preferDecided(float a, float b)
{
    const float da = 0.5f - a, db = 0.5f - b;
    return (da * db > 0.0f && absolute(da) > absolute(db)) ? a : b;
}
inline F4 preferDecided(F4 a, F4 b)
{
    const F4 half(0.5f);
    const F4 da = half - a, db = half - b;
    const __m128 same = _mm_cmpgt_ps((da * db).v, _mm_setzero_ps());
    const __m128 more = _mm_cmpgt_ps(absolute(da).v, absolute(db).v);
    const __m128 take = _mm_and_ps(same, more);
    return F4(_mm_or_ps(_mm_and_ps(take, a.v), _mm_andnot_ps(take, b.v)));
}

// Runs f(V, index) over indices [begin, end): four at a time when vector is set, the tail
// (or everything) one at a time. f computes and stores the result at its index.
template <typename Fn> inline void sweep(int begin, int end, bool vector, Fn&& f)
{
    int i = begin;
    if (vector)
        for (; i + 4 <= end; i += 4)
            f(F4(), i);
    for (; i < end; ++i)
        f(0.0f, i);
}

} // namespace demosaicvec
