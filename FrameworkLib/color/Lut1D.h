#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

// Three floats sampled and interpolated together (a three-channel curve).
struct FloatVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    float& operator[](int c) { return c == 0 ? x : c == 1 ? y : z; }
    float operator[](int c) const { return c == 0 ? x : c == 1 ? y : z; }
    friend FloatVector3 operator+(const FloatVector3& a, const FloatVector3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend FloatVector3 operator*(float s, const FloatVector3& v) { return {s * v.x, s * v.y, s * v.z}; }
    friend FloatVector3 operator*(const FloatVector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
    friend bool operator==(const FloatVector3& a, const FloatVector3& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

// A function sampled evenly from xMin to xMax, read per pixel by linear interpolation; the
// end segments continue as straight lines outside the domain. Built once while a stage is
// set up, then only read: any number of threads may call Lookup at once.
template <class T> class Lut1DTable
{
public:
    // Samples f at n points, the first exactly at xMin and the last exactly at xMax. A table
    // built again keeps its storage.
    template <class F> void init(F&& f, float domainMin, float domainMax, int n)
    {
        if (n < 2 || !(domainMax != domainMin))
            throw std::invalid_argument("Lut1D needs at least 2 samples over a non-empty domain");
        xMin = domainMin;
        xMax = domainMax;
        invRange = 1.0f / (xMax - xMin);
        values.resize(size_t(n));
        const float last = float(n - 1);
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = T(f((xMax - xMin) * (float(i) / last) + xMin));
    }

    T Lookup(float x) const
    {
        const int n = int(values.size());
        const float t = ((x - xMin) * invRange) * float(n - 1);
        // i = floor(t) limited to 0..n-2, without a libm call: floor(t) > n - 2 exactly when
        // t >= n - 1, and truncation equals floor for the non-negative t left. NaN and
        // negative positions take the first segment, so a NaN input gives NaN rather than an
        // undefined float-to-int conversion.
        int i = 0;
        if (t >= float(n - 1))
            i = n - 2;
        else if (t >= 0.0f)
            i = int(t);
        const float f = t - float(i);
        return f * values[size_t(i) + 1] + (1.0f - f) * values[size_t(i)];
    }

    int size() const { return int(values.size()); }

    float xMin = 0.0f;
    float xMax = 1.0f;
    float invRange = 1.0f;
    std::vector<T> values;
};

using Lut1D = Lut1DTable<float>;
using Lut1DVector3 = Lut1DTable<FloatVector3>;

// A float table over 0..range with entries evenly spaced (the first at 0, the last at range),
// filled and read by its owner.
class Lut1DBuffer
{
public:
    // Frees any previous array and allocates max(n, 2) entries, left for the caller to fill.
    void init(int n, float tableRange);
    void release();

    std::unique_ptr<float[]> values;
    int count = 0;
    float range = 0.0f;
};
