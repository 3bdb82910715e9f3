#pragma once

#include <vector>

#include "kslib/KSVector.h"

// Line origin + t * direction with a unit direction. Instantiated over float and double.
template <typename T> class Line2
{
public:
    Line2() : direction(T(1), T(0)) {}
    // Through p towards q.
    Line2(const Vector2<T>& p, const Vector2<T>& q);
    // Through p along v; v is taken as it stands when isUnit is set.
    Line2(const Vector2<T>& p, const Vector2<T>& v, bool isUnit);
    // Through p at an angle (radians) from the x axis.
    Line2(const Vector2<T>& p, float angle);

    static Line2 Perpendicular_Bisector(const Vector2<T>& p, const Vector2<T>& q);

    const Vector2<T>& Origin() const { return origin; }
    const Vector2<T>& Direction() const { return direction; }
    Vector2<T> PointAlongLine(T t) const { return origin + direction * t; }
    void FlipDirection() { direction = -direction; }
    Line2 Offset_Left(T d) const;

    // Positive on the left of the direction in x-right, y-up axes.
    T DistanceFromLeftSide(const Vector2<T>& p) const;
    // Left as seen on a screen whose y grows downward.
    T DistanceFromLeftSideScreen(const Vector2<T>& p) const { return -DistanceFromLeftSide(p); }
    T Distance(const Vector2<T>& p) const;
    T ProjectedDistanceFromOrigin(const Vector2<T>& p) const { return direction.Dot(p - origin); }

    // s along this line and t along the other; 0 when they meet, -1 (outputs untouched) when
    // they are parallel or this direction is degenerate.
    int Intersection(const Line2& other, T& s, T& t) const;
    int Intersection(const Line2& other, Vector2<T>& point) const;

    void Zoom(double f);

private:
    static Vector2<T> normalized(const Vector2<T>& v);

    Vector2<T> origin;
    Vector2<T> direction;
};

template <typename T> struct PolygonEdge
{
    Vector2<T> start;
    Vector2<T> direction; // unit vector towards the next point
    T length = 0;
    T inverseSlope = 0; // direction.x / direction.y, 0 for a nearly level edge
};

// Outline polygon; a closed outline repeats its first point last. Over float and double.
template <typename T> class Polygon2
{
public:
    void Clear();
    // A point equal to the previous one is skipped: it would make an edge without a direction.
    void AddPoint(const Vector2<T>& p);
    // Scales by sx and sy along axes turned by angle (radians).
    void Transform(double sx, double sy, double angle);
    // Even-odd rule.
    bool Contains(const Vector2<T>& p) const;
    // Distance to the outline, at most 1000, positive inside and negative outside.
    T SignedDistance(const Vector2<T>& p, bool* inside = nullptr) const;

    const std::vector<Vector2<T>>& Points() const { return points; }
    const std::vector<PolygonEdge<T>>& Edges() const { return edges; }

private:
    void appendEdge(const Vector2<T>& from, const Vector2<T>& to);

    std::vector<Vector2<T>> points;
    std::vector<PolygonEdge<T>> edges;
};

typedef Line2<double> Line2d;
typedef Line2<float> Line2f;
typedef Polygon2<double> Polygon2d;
typedef Polygon2<float> Polygon2f;
