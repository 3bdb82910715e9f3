#pragma once

#include <cmath>
#include <cstdint>

// Signed 16.16 fixed-point number: 1.0 is 65536.
typedef int32_t fixdec;
constexpr fixdec kFixdecOne = 65536;

// Plain pair of coordinates. Instantiated over int, float, double and fixdec.
template <typename T> struct Vector2
{
    T x{};
    T y{};

    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}
    template <typename U>
    constexpr explicit Vector2(const Vector2<U>& o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y))
    {}

    constexpr Vector2 operator+(const Vector2& o) const { return {T(x + o.x), T(y + o.y)}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {T(x - o.x), T(y - o.y)}; }
    constexpr Vector2 operator-() const { return {T(-x), T(-y)}; }
    constexpr Vector2 operator*(T s) const { return {T(x * s), T(y * s)}; }
    constexpr Vector2 operator/(T s) const { return {T(x / s), T(y / s)}; }
    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator/=(T s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    constexpr T Dot(const Vector2& o) const { return T(x * o.x + y * o.y); }
    // z of the 3-D cross product: positive when o turns left of this in x-right, y-up axes.
    constexpr T Cross(const Vector2& o) const { return T(x * o.y - y * o.x); }
    constexpr T LengthSquared() const { return T(x * x + y * y); }
    double Length() const { return std::sqrt(double(x) * double(x) + double(y) * double(y)); }
};

template <typename T> constexpr Vector2<T> operator*(T s, const Vector2<T>& v)
{
    return v * s;
}

typedef Vector2<int> Vector2i;
typedef Vector2<float> Vector2f;
typedef Vector2<double> Vector2d;
