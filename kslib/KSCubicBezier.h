#pragma once

#include <vector>

#include "kslib/KSVector.h"

// Settings of the nearest-point search on cubics: the deepest subdivision and the flatness
// at which a control polygon's crossing is taken as the root.
extern int BezierMaxDepth;
extern double BezierEpsilon;
void SetBezierEpsilon(double epsilon);

// Receives each straight piece of a flattened curve.
typedef void (*BezierFlattenCallback)(const Vector2<double>& from, const Vector2<double>& to, void* context);

struct CubicNearestPoint
{
    Vector2<double> point;
    Vector2<double> difference; // point - the query point
    double distance = 0;
    double t = 0;
    int depth = 0; // subdivision depth at which the last root was accepted
    bool side = false;
    int curveIndex = -1;
};

class CubicBezierCurve
{
public:
    CubicBezierCurve() = default;
    CubicBezierCurve(const Vector2<double>& p0, const Vector2<double>& p1, const Vector2<double>& p2,
                     const Vector2<double>& p3)
        : P{p0, p1, p2, p3}
    {}

    Vector2<double> PointAt(double t) const;
    // The part between t0 and t1 (t1 > 0) as a curve of its own.
    CubicBezierCurve Segment(double t0, double t1) const;
    // Pieces are split at the middle until their ends lie closer than tolerance.
    void Flatten(BezierFlattenCallback callback, void* context, double tolerance) const;
    CubicNearestPoint NearestPoint(const Vector2<double>& p) const;

    Vector2<double> P[4];
};

class CubicBezierCurveList
{
public:
    void Add(const CubicBezierCurve& c) { curves.push_back(c); }
    void Offset(const Vector2<double>& d);
    void Scale(const Vector2<double>& s);
    void Rotate90();
    void RotateMinus90();
    void Flatten(BezierFlattenCallback callback, void* context, double tolerance) const;
    // The first curve with the strictly smallest distance wins; curveIndex -1 for an empty list.
    CubicNearestPoint NearestPoint(const Vector2<double>& p) const;

    std::vector<CubicBezierCurve> curves;
};

// De Casteljau on degree + 1 control points (degree up to 5): the point at t, and the
// control points of the parts before and after t when asked for.
Vector2<double> SplitBezier(const Vector2<double>* points, int degree, double t, Vector2<double>* before,
                            Vector2<double>* after);
Vector2<double> CubicPointAt(const Vector2<double> P[4], double t);
Vector2<double> CubicDerivative(const Vector2<double> P[4], double t);
bool CubicIsFlat(const Vector2<double> P[4], double tolerance);
