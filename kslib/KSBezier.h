#pragma once

#include <vector>

#include "kslib/KSVector.h"

// a t^3 + b t^2 + c t + d = 0. Returns 3 (three real roots), 2 (r1 simple, r2 double),
// 1 (r1 real; r2 and r3 the real and imaginary parts of the complex pair, or 0 for a
// triple root) or, when a is zero, what SolveQuadratic returns for b, c, d.
int SolveCubic(double a, double b, double c, double d, double& r1, double& r2, double& r3);

// B(t) = (1 - t)^2 P0 + 2t(1 - t) P1 + t^2 P2, t in [0, 1].
class QuadraticBezierCurve
{
public:
    QuadraticBezierCurve();
    QuadraticBezierCurve(const Vector2<double>& p0, const Vector2<double>& p1, const Vector2<double>& p2);
    // From the first three points of a sequence.
    explicit QuadraticBezierCurve(const std::vector<Vector2<double>>& points);

    Vector2<double> PointAt(double t) const;
    Vector2<double> DerivativeAt(double t) const;

    // Distance from p to the curve; side is set when p lies on the right of the curve's
    // travel in x-right, y-up axes.
    double DistanceTo(const Vector2<double>& p, bool* side = nullptr) const;
    double NearestPoint(const Vector2<double>& p, Vector2<double>* nearest = nullptr, bool* side = nullptr) const;

    // True when the three control points lie on one line.
    bool IsStraight() const;

    std::vector<Vector2<double>> points; // P0, P1, P2
};

// Closed outline of quadratic curves, each ending where the next begins.
class QuadraticBezierConnectedCurveList
{
public:
    enum DistanceMode
    {
        NoDistance = 0,
        DistanceInside = 1,
        DistanceOutside = 2,
        DistanceAlways = 3
    };

    virtual ~QuadraticBezierConnectedCurveList() = default;

    // Snaps the first curve's start onto the new curve's end when they lie closer than 1e-8.
    void AddCurve(const QuadraticBezierCurve& curve);
    // As AddCurve for each curve, with a snapping distance of 1.
    void AddCurves(const QuadraticBezierConnectedCurveList& other);
    // Distance to the outline when the mode asks for it (else 0), positive inside and
    // negative outside; inside (even-odd rule) is always written.
    double SignedDistance(const Vector2<double>& p, int mode, bool* inside = nullptr) const;
    // Scales by sx and sy along axes turned by angle (radians).
    void Transform(double sx, double sy, double angle);

    const std::vector<QuadraticBezierCurve>& Curves() const { return curves; }
    void Clear() { curves.clear(); }

private:
    void add(const QuadraticBezierCurve& curve, double snapDistance);

    std::vector<QuadraticBezierCurve> curves;
};
