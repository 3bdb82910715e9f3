#include "kslib/KSLine.h"

#include <algorithm>
#include <cmath>

template <typename T> Vector2<T> Line2<T>::normalized(const Vector2<T>& v)
{
    const double x = double(v.x);
    const double y = double(v.y);
    const double len = std::sqrt(x * x + y * y);
    if (len < 1e-10)
        return Vector2<T>(T(1), T(0));
    return Vector2<T>(T(x / len), T(y / len));
}

template <typename T>
Line2<T>::Line2(const Vector2<T>& p, const Vector2<T>& q) : origin(p), direction(normalized(q - p))
{}

template <typename T>
Line2<T>::Line2(const Vector2<T>& p, const Vector2<T>& v, bool isUnit)
    : origin(p), direction(isUnit ? v : normalized(v))
{}

template <typename T>
Line2<T>::Line2(const Vector2<T>& p, float angle) : origin(p), direction(T(std::cos(angle)), T(std::sin(angle)))
{}

template <typename T> Line2<T> Line2<T>::Perpendicular_Bisector(const Vector2<T>& p, const Vector2<T>& q)
{
    const Vector2<T> d = q - p;
    return Line2((p + q) / T(2), Vector2<T>(-d.y, d.x), false);
}

template <typename T> Line2<T> Line2<T>::Offset_Left(T d) const
{
    return Line2(origin + Vector2<T>(-direction.y, direction.x) * d, direction, true);
}

template <typename T> T Line2<T>::DistanceFromLeftSide(const Vector2<T>& p) const
{
    return direction.x * (p.y - origin.y) - direction.y * (p.x - origin.x);
}

template <typename T> T Line2<T>::Distance(const Vector2<T>& p) const
{
    return std::abs(DistanceFromLeftSide(p));
}

template <typename T> int Line2<T>::Intersection(const Line2& other, T& s, T& t) const
{
    const Vector2<T>& o = origin;
    const Vector2<T>& d = direction;
    const Vector2<T>& o2 = other.origin;
    const Vector2<T>& d2 = other.direction;
    const T eps = T(1e-10);
    if (std::abs(d.x) < eps && std::abs(d.y) < eps)
        return -1;
    T k0, k1, r0, r1;
    // Eliminate on the larger component of the direction.
    if (std::abs(d.y) > std::abs(d.x)) {
        k0 = -d2.y / d.y;
        k1 = (o2.y - o.y) / d.y;
        r0 = -d2.x - d.x * k0;
        r1 = (o2.x - o.x) - d.x * k1;
    } else {
        k0 = -d2.x / d.x;
        k1 = (o2.x - o.x) / d.x;
        r0 = -d2.y - d.y * k0;
        r1 = (o2.y - o.y) - d.y * k1;
    }
    if (std::abs(r0) < eps)
        return -1;
    t = r1 / r0;
    s = k1 - k0 * t;
    return 0;
}

template <typename T> int Line2<T>::Intersection(const Line2& other, Vector2<T>& point) const
{
    T s = 0, t = 0;
    if (Intersection(other, s, t) != 0)
        return -1;
    point = origin + direction * s;
    return 0;
}

template <typename T> void Line2<T>::Zoom(double f)
{
    origin = Vector2<T>(T(origin.x / f), T(origin.y / f));
}

template <typename T> void Polygon2<T>::Clear()
{
    points.clear();
    edges.clear();
}

template <typename T> void Polygon2<T>::appendEdge(const Vector2<T>& from, const Vector2<T>& to)
{
    PolygonEdge<T> e;
    const Vector2<T> d = to - from;
    e.start = from;
    e.length = T(d.Length());
    e.direction = d / e.length;
    e.inverseSlope = std::abs(e.direction.y) < T(1e-7) ? T(0) : e.direction.x / e.direction.y;
    edges.push_back(e);
}

template <typename T> void Polygon2<T>::AddPoint(const Vector2<T>& p)
{
    if (!points.empty()) {
        if (points.back() == p)
            return;
        appendEdge(points.back(), p);
    }
    points.push_back(p);
}

template <typename T> void Polygon2<T>::Transform(double sx, double sy, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<Vector2<T>> moved;
    moved.reserve(points.size());
    for (const Vector2<T>& p : points) {
        const double x = double(p.x) * c + double(p.y) * s;
        const double y = -double(p.x) * s + double(p.y) * c;
        const double xs = x * sx;
        const double ys = y * sy;
        moved.emplace_back(T(xs * c - ys * s), T(xs * s + ys * c));
    }
    Clear();
    for (const Vector2<T>& p : moved)
        AddPoint(p);
}

template <typename T> bool Polygon2<T>::Contains(const Vector2<T>& p) const
{
    bool inside = false;
    const size_t n = edges.size();
    for (size_t i = 0; i < n; ++i) {
        const PolygonEdge<T>& e = edges[i];
        const T x0 = e.start.x;
        const T y0 = e.start.y;
        const T y1 = edges[i + 1 < n ? i + 1 : 0].start.y;
        if (((p.y > y0 && p.y <= y1) || (p.y <= y0 && p.y > y1)) && p.x > (p.y - y0) * e.inverseSlope + x0)
            inside = !inside;
    }
    return inside;
}

template <typename T> T Polygon2<T>::SignedDistance(const Vector2<T>& p, bool* inside) const
{
    if (edges.empty()) {
        if (inside)
            *inside = false;
        return T(-1000);
    }
    T vertex2 = T(1e6);
    T edgeDistance = T(1e6);
    for (const PolygonEdge<T>& e : edges) {
        const Vector2<T> d = p - e.start;
        vertex2 = std::min(vertex2, d.LengthSquared());
        const T along = e.direction.Dot(d);
        if (along >= T(0) && along <= e.length)
            edgeDistance = std::min(edgeDistance, T(std::abs(d.Cross(e.direction))));
    }
    const T distance = std::min(T(std::sqrt(vertex2)), edgeDistance);
    const bool in = Contains(p);
    if (inside)
        *inside = in;
    return in ? distance : -distance;
}

template class Line2<double>;
template class Line2<float>;
template class Polygon2<double>;
template class Polygon2<float>;
