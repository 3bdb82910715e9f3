#pragma once

#include <vector>

#include "FrameworkLib/color/Lut1D.h"

// One control point of a cubic curve: its position, value and slope (0 until computed).
template <class T> struct CubicKnotOf
{
    float x = 0.0f;
    T y{};
    T tangent{};
};

// A smooth curve through a few knots by piecewise cubic Hermite interpolation, evaluated while
// a Lut1D is built (per-pixel work reads the table). Knots are added in increasing x; nothing
// sorts or checks them. Without computeTangents every slope stays 0, so each segment eases
// between its two knot values and never leaves their band.
template <class T> class CubicInterpolatorOf
{
public:
    void addPoint(float x, const T& y) { knots.push_back({x, y, T{}}); }

    // Slopes from the neighbouring knots, with every turning point flattened.
    void computeTangents()
    {
        const size_t n = knots.size();
        if (n < 2)
            return;
        for (int c = 0; c < components(); ++c) {
            std::vector<float> tangent(n);
            tangent[0] = (value(knots[1].y, c) - value(knots[0].y, c)) / (knots[1].x - knots[0].x);
            tangent[n - 1] = (value(knots[n - 1].y, c) - value(knots[n - 2].y, c)) / (knots[n - 1].x - knots[n - 2].x);
            for (size_t i = 1; i + 1 < n; ++i) {
                tangent[i] = (value(knots[i].y, c) - value(knots[i - 1].y, c)) / ((knots[i].x - knots[i - 1].x) * 2.0f)
                    + (value(knots[i + 1].y, c) - value(knots[i].y, c)) / ((knots[i + 1].x - knots[i].x) * 2.0f);
            }
            // Compared before any is zeroed; a NaN slope is neither positive nor negative.
            std::vector<size_t> flat;
            for (size_t i = 1; i < n; ++i) {
                if ((tangent[i - 1] > 0.0f) != (tangent[i] > 0.0f) || (tangent[i - 1] < 0.0f) != (tangent[i] < 0.0f))
                    flat.push_back(i);
            }
            for (size_t i : flat)
                tangent[i] = 0.0f;
            for (size_t i = 0; i < n; ++i)
                value(knots[i].tangent, c) = tangent[i];
        }
    }

    // Clamped to the end knots' values outside the knot range (NaN gives the last value).
    // Requires at least one knot.
    T evaluate(float x) const
    {
        const size_t n = knots.size();
        if (x < knots[0].x)
            return knots[0].y;
        if (!(x <= knots[n - 1].x))
            return knots[n - 1].y;
        if (n == 1)
            return knots[0].y;
        size_t i = 0;
        while (i + 2 < n && !(knots[i].x <= x && x <= knots[i + 1].x))
            ++i;
        const CubicKnotOf<T>& k0 = knots[i];
        const CubicKnotOf<T>& k1 = knots[i + 1];
        const float h = k1.x - k0.x;
        const float t = (x - k0.x) / h;
        const float a = (t + t) * t;
        const float c = t * (t * t);
        const float s = (3.0f * t) * t;
        const float h00 = (t * a - s) + 1.0f;
        const float h10 = (c - a) + t;
        const float h01 = ((-2.0f * t) * t) * t + s;
        const float h11 = c - t * t;
        return ((h11 * k1.tangent) * h) + ((h01 * k1.y) + (((h10 * k0.tangent) * h) + (h00 * k0.y)));
    }

    std::vector<CubicKnotOf<T>> knots;

private:
    static constexpr int components() { return sizeof(T) / sizeof(float); }
    static float& value(float& v, int) { return v; }
    static float value(const float& v, int) { return v; }
    static float& value(FloatVector3& v, int c) { return v[c]; }
    static float value(const FloatVector3& v, int c) { return v[c]; }
};

using CubicKnot = CubicKnotOf<float>;
using CubicInterpolator = CubicInterpolatorOf<float>;
using CubicInterpolatorVector3 = CubicInterpolatorOf<FloatVector3>;
