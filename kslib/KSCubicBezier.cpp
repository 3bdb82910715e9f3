#include "kslib/KSCubicBezier.h"

#include <algorithm>
#include <cmath>

int BezierMaxDepth = 30;
double BezierEpsilon = std::ldexp(1.0, -(30 + 1));

void SetBezierEpsilon(double epsilon)
{
    BezierEpsilon = epsilon;
}

Vector2<double> SplitBezier(const Vector2<double>* points, int degree, double t, Vector2<double>* before,
                            Vector2<double>* after)
{
    Vector2<double> tri[6][6];
    degree = std::min(std::max(degree, 0), 5);
    for (int j = 0; j <= degree; ++j)
        tri[0][j] = points[j];
    for (int i = 1; i <= degree; ++i)
        for (int j = 0; j <= degree - i; ++j)
            tri[i][j] = tri[i - 1][j] * (1 - t) + tri[i - 1][j + 1] * t;
    if (before)
        for (int j = 0; j <= degree; ++j)
            before[j] = tri[j][0];
    if (after)
        for (int j = 0; j <= degree; ++j)
            after[j] = tri[degree - j][j];
    return tri[degree][0];
}

Vector2<double> CubicPointAt(const Vector2<double> P[4], double t)
{
    const double u = 1 - t;
    return P[0] * (u * u * u) + P[1] * (3 * t * u * u) + P[2] * (3 * t * t * u) + P[3] * (t * t * t);
}

Vector2<double> CubicDerivative(const Vector2<double> P[4], double t)
{
    const double u = 1 - t;
    return (P[1] - P[0]) * (3 * u * u) + (P[2] - P[1]) * (6 * t * u) + (P[3] - P[2]) * (3 * t * t);
}

namespace {

Vector2<double> lineDirection(const Vector2<double>& a, const Vector2<double>& b)
{
    const Vector2<double> d = b - a;
    const double len = d.Length();
    return len < 1e-10 ? Vector2<double>(1, 0) : d / len;
}

} // namespace

bool CubicIsFlat(const Vector2<double> P[4], double tolerance)
{
    const Vector2<double> dir = lineDirection(P[0], P[3]);
    return std::abs((P[1] - P[0]).Cross(dir)) <= tolerance && std::abs((P[2] - P[0]).Cross(dir)) <= tolerance;
}

Vector2<double> CubicBezierCurve::PointAt(double t) const
{
    return SplitBezier(P, 3, t, nullptr, nullptr);
}

CubicBezierCurve CubicBezierCurve::Segment(double t0, double t1) const
{
    CubicBezierCurve first;
    SplitBezier(P, 3, t1, first.P, nullptr);
    CubicBezierCurve part;
    SplitBezier(first.P, 3, t0 / t1, nullptr, part.P);
    return part;
}

namespace {

// A tolerance of zero or below would otherwise split without end.
constexpr int kMaxFlattenDepth = 16;

void flatten(const CubicBezierCurve& c, BezierFlattenCallback callback, void* context, double tolerance, int depth)
{
    if ((c.P[3] - c.P[0]).Length() < tolerance || depth >= kMaxFlattenDepth) {
        callback(c.P[0], c.P[3], context);
        return;
    }
    CubicBezierCurve a, b;
    SplitBezier(c.P, 3, 0.5, a.P, b.P);
    flatten(a, callback, context, tolerance, depth + 1);
    flatten(b, callback, context, tolerance, depth + 1);
}

int crossingCount(const Vector2<double>* w, int degree)
{
    int count = 0;
    bool negative = w[0].y < 0;
    for (int i = 1; i <= degree; ++i) {
        const bool n = w[i].y < 0;
        if (n != negative)
            ++count;
        negative = n;
    }
    return count;
}

bool flatEnough(const Vector2<double>* w)
{
    const Vector2<double> dir = lineDirection(w[0], w[3]);
    return std::abs((w[1] - w[0]).Cross(dir)) <= BezierEpsilon && std::abs((w[2] - w[0]).Cross(dir)) <= BezierEpsilon;
}

double chordCrossing(const Vector2<double>* w, int degree)
{
    const Vector2<double>& a = w[0];
    const Vector2<double>& b = w[degree];
    const double dy = b.y - a.y;
    if (dy == 0)
        return (a.x + b.x) / 2;
    return a.x - a.y * (b.x - a.x) / dy;
}

void findRoots(const Vector2<double>* w, int depth, std::vector<double>& roots, int& acceptedDepth)
{
    const int degree = 5;
    switch (crossingCount(w, degree)) {
    case 0: return;
    case 1:
        if (depth >= BezierMaxDepth || flatEnough(w)) {
            roots.push_back(chordCrossing(w, degree));
            acceptedDepth = depth;
            return;
        }
        break;
    default:
        if (depth >= BezierMaxDepth) {
            // Several crossings left at the deepest level: the chord gives the one estimate.
            roots.push_back(chordCrossing(w, degree));
            acceptedDepth = depth;
            return;
        }
        break;
    }
    Vector2<double> left[6], right[6];
    SplitBezier(w, degree, 0.5, left, right);
    findRoots(left, depth + 1, roots, acceptedDepth);
    findRoots(right, depth + 1, roots, acceptedDepth);
}

} // namespace

void CubicBezierCurve::Flatten(BezierFlattenCallback callback, void* context, double tolerance) const
{
    flatten(*this, callback, context, tolerance, 0);
}

CubicNearestPoint CubicBezierCurve::NearestPoint(const Vector2<double>& p) const
{
    // (B(t) - p) . B'(t) as a fifth-degree Bezier polynomial with x = 0, 0.2, ..., 1.
    static const double z[3][4] = {{1.0, 0.6, 0.3, 0.1}, {0.4, 0.6, 0.6, 0.4}, {0.1, 0.3, 0.6, 1.0}};
    Vector2<double> c[4], d[3];
    for (int i = 0; i < 4; ++i)
        c[i] = P[i] - p;
    for (int i = 0; i < 3; ++i)
        d[i] = (P[i + 1] - P[i]) * 3.0;
    Vector2<double> w[6];
    for (int i = 0; i < 6; ++i)
        w[i] = Vector2<double>(i / 5.0, 0.0);
    for (int k = 0; k <= 5; ++k) {
        const int lb = std::max(0, k - 2);
        const int ub = std::min(k, 3);
        for (int i = lb; i <= ub; ++i) {
            const int j = k - i;
            w[i + j].y += d[j].Dot(c[i]) * z[j][i];
        }
    }
    std::vector<double> roots;
    int depth = 0;
    findRoots(w, 0, roots, depth);

    double bestT = 0;
    double best = (P[0] - p).LengthSquared();
    for (double t : roots) {
        if (t < 0 || t > 1)
            continue;
        const double dd = (PointAt(t) - p).LengthSquared();
        if (dd < best) {
            best = dd;
            bestT = t;
        }
    }
    if ((P[3] - p).LengthSquared() < best) {
        best = (P[3] - p).LengthSquared();
        bestT = 1;
    }
    CubicNearestPoint r;
    r.t = bestT;
    r.point = bestT == 0 ? P[0] : bestT == 1 ? P[3] : PointAt(bestT);
    r.difference = r.point - p;
    r.distance = std::sqrt(best);
    r.depth = depth;
    const Vector2<double> v = CubicDerivative(P, bestT);
    r.side = r.difference.y * v.x - r.difference.x * v.y > 0;
    r.curveIndex = 0;
    return r;
}

void CubicBezierCurveList::Offset(const Vector2<double>& d)
{
    for (CubicBezierCurve& c : curves)
        for (Vector2<double>& q : c.P)
            q += d;
}

void CubicBezierCurveList::Scale(const Vector2<double>& s)
{
    for (CubicBezierCurve& c : curves)
        for (Vector2<double>& q : c.P)
            q = Vector2<double>(q.x * s.x, q.y * s.y);
}

void CubicBezierCurveList::Rotate90()
{
    for (CubicBezierCurve& c : curves)
        for (Vector2<double>& q : c.P)
            q = Vector2<double>(-q.y, q.x);
}

void CubicBezierCurveList::RotateMinus90()
{
    for (CubicBezierCurve& c : curves)
        for (Vector2<double>& q : c.P)
            q = Vector2<double>(q.y, -q.x);
}

void CubicBezierCurveList::Flatten(BezierFlattenCallback callback, void* context, double tolerance) const
{
    for (const CubicBezierCurve& c : curves)
        c.Flatten(callback, context, tolerance);
}

CubicNearestPoint CubicBezierCurveList::NearestPoint(const Vector2<double>& p) const
{
    CubicNearestPoint best;
    for (size_t i = 0; i < curves.size(); ++i) {
        CubicNearestPoint r = curves[i].NearestPoint(p);
        if (best.curveIndex < 0 || r.distance < best.distance) {
            best = r;
            best.curveIndex = int(i);
        }
    }
    return best;
}
