#include "kslib/KSBezier.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kslib/KSMath.h"

namespace {

bool isZero(double v)
{
    return std::abs(v) < 1e-16;
}

double clamp01(double t)
{
    return std::min(1.0, std::max(0.0, t));
}

double distanceSquared(const Vector2<double>& a, const Vector2<double>& b)
{
    return (a - b).LengthSquared();
}

} // namespace

int SolveCubic(double a, double b, double c, double d, double& r1, double& r2, double& r3)
{
    double f = 0, P = 0, Q = 0;
    if (!isZero(a)) {
        f = b / (3 * a);
        P = c - b * b / (3 * a);
        Q = d - (c - 2 * b * b / (9 * a)) * b / (3 * a);
    }
    double R = 0, o = 0;
    if (!isZero(P)) {
        R = -3 * Q / P;
        o = 13.5 * a * Q * Q / (P * P * P);
    }
    if (isZero(a)) {
        r3 = 0;
        return SolveQuadratic(b, c, d, r1, r2);
    }
    if (isZero(P)) {
        if (isZero(Q)) {
            // Triple root.
            r1 = -f;
            r2 = r3 = 0;
            return 1;
        }
        const double m = std::cbrt(std::abs(Q / a));
        const double v = Q / a > 0 ? -m : m;
        r1 = v - f;
        r2 = -(v / 2 + f);
        r3 = m * std::sqrt(3.0) / 2;
        return 1;
    }
    const double T = 1 + o;
    const double absT = std::abs(T);
    const double h = 0.8660254037844386; // sqrt(3) / 2
    if (isZero(Q) || (T > 0 && std::abs(T - 1) <= 2e-13)) {
        // x^3 + p x = 0 to within rounding: x = 0, and x = +-sqrt(-p) when p < 0. The scale R
        // of the general form vanishes here, so it would lose the outer roots.
        const double p = P / a;
        r1 = -f;
        if (p < 0) {
            const double w = std::sqrt(-p);
            r2 = w - f;
            r3 = -w - f;
            return 3;
        }
        r2 = -f;
        r3 = std::sqrt(p);
        return 1;
    }
    if (absT < 0.9999999999998) {
        const double u = T >= 0 ? -o : 1 + T;
        if (u > 1e-4) {
            const double phi = std::acos(absT) / 6;
            const double s = std::sin(phi);
            const double k = std::cos(phi);
            if (T >= 0) {
                r1 = 0.25 / ((s / 2 - h * k) * s);
                r2 = 0.25 / ((h * k + s / 2) * s);
                r3 = 0.25 / ((s + h) * (h - s));
            } else {
                r1 = 0.25 / ((h - k) * (k + h));
                r2 = 0.25 / ((k / 2 + h * s) * k);
                r3 = 0.25 / ((k / 2 - h * s) * k);
            }
        } else {
            // Close to a double root the trigonometric form loses precision: series in u.
            const double w = std::sqrt(u);
            const double sqrt6 = 2.449489742783178;
            if (T >= 0) {
                const double g
                    = ((0.0016257684296093074 * u + 0.0054869684499314125) * u + 0.024691358024691357) * u + 1.0 / 3;
                const double z
                    = (1 - ((0.0011919391098917848 * u + 0.0045010288065843625) * u + 0.027777777777777776) * u) / w
                    * sqrt6;
                r1 = -(g + z) / 2;
                r2 = g;
                r3 = -(g - z) / 2;
            } else {
                const double g = ((0.034141137021795456 * u + 0.0823045267489712) * u + 0.2222222222222222) * u + 1;
                const double z = w
                    * (((0.009166579345120154 * u + 0.021454903978052126) * u + 0.05401234567901234) * u + 1.0 / 6)
                    * sqrt6;
                r1 = -g;
                r2 = (g - z) / 2;
                r3 = (g + z) / 2;
            }
        }
        r1 = r1 * R - f;
        r2 = r2 * R - f;
        r3 = r3 * R - f;
        if (R < 0)
            std::swap(r1, r3);
        return 3;
    }
    if (absT <= 1.0000000000002) {
        // T near -1: a simple root and a double one.
        r1 = -R - f;
        r2 = 0.5 * R - f;
        r3 = 0;
        return 2;
    }
    const double phi = std::log(std::sqrt((1 + absT) * (absT - 1)) + absT) / 6;
    const double C = std::cosh(phi);
    const double S = std::sinh(phi);
    double e;
    if (T > 0) {
        e = 0.25 / ((C + 0.5) * (0.5 - C));
        r1 = -e;
        r2 = e / 2;
        r3 = (C / S) * e * h;
    } else {
        e = 0.25 / ((C + h) * (h - C));
        r1 = e;
        r2 = -e / 2;
        r3 = -(S / C) * e * h;
    }
    r1 = r1 * R - f;
    r2 = r2 * R - f;
    r3 = std::abs(r3 * R);
    return 1;
}

QuadraticBezierCurve::QuadraticBezierCurve() : points(3) {}

QuadraticBezierCurve::QuadraticBezierCurve(const Vector2<double>& p0, const Vector2<double>& p1,
                                           const Vector2<double>& p2)
    : points{p0, p1, p2}
{}

QuadraticBezierCurve::QuadraticBezierCurve(const std::vector<Vector2<double>>& pts) : points(3)
{
    for (size_t i = 0; i < 3 && i < pts.size(); ++i)
        points[i] = pts[i];
}

Vector2<double> QuadraticBezierCurve::PointAt(double t) const
{
    const double u = 1 - t;
    return points[0] * (u * u) + points[1] * (2 * t * u) + points[2] * (t * t);
}

Vector2<double> QuadraticBezierCurve::DerivativeAt(double t) const
{
    const Vector2<double> A = points[1] - points[0];
    const Vector2<double> B = points[0] - points[1] * 2.0 + points[2];
    return (A + B * t) * 2.0;
}

bool QuadraticBezierCurve::IsStraight() const
{
    return std::abs((points[2] - points[1]).Cross(points[0] - points[1])) < 1e-5;
}

namespace {

// Roots of (B(t) - p) . B'(t) = 0.
int nearestParameters(const QuadraticBezierCurve& q, const Vector2<double>& p, double r[3])
{
    const Vector2<double>& P0 = q.points[0];
    const Vector2<double> A = q.points[1] - P0;
    const Vector2<double> B = P0 - q.points[1] * 2.0 + q.points[2];
    const Vector2<double> D = P0 - p;
    return SolveCubic(2 * B.LengthSquared(), 6 * A.Dot(B), 4 * A.LengthSquared() + 2 * D.Dot(B), 2 * D.Dot(A), r[0],
                      r[1], r[2]);
}

double sideCross(const QuadraticBezierCurve& q, const Vector2<double>& p, double t)
{
    const Vector2<double> d = q.PointAt(t) - p;
    const Vector2<double> v = q.DerivativeAt(t);
    return d.y * v.x - d.x * v.y;
}

} // namespace

double QuadraticBezierCurve::DistanceTo(const Vector2<double>& p, bool* side) const
{
    double r[3] = {0, 0, 0};
    const int count = nearestParameters(*this, p, r);
    if (count == 0) {
        if (side)
            *side = false;
        return 0;
    }
    double t = clamp01(r[0]);
    if (count == 3) {
        double best = distanceSquared(PointAt(t), p);
        for (int i = 1; i < 3; ++i) {
            const double ti = clamp01(r[i]);
            const double di = distanceSquared(PointAt(ti), p);
            if (di < best) {
                best = di;
                t = ti;
            }
        }
    }
    const double dt = distanceSquared(PointAt(t), p);
    if (distanceSquared(points[2], p) < dt)
        t = 1;
    else if (distanceSquared(points[0], p) < dt)
        t = 0;
    if (side)
        *side = sideCross(*this, p, t) > 0;
    return (PointAt(t) - p).Length();
}

double QuadraticBezierCurve::NearestPoint(const Vector2<double>& p, Vector2<double>* nearest, bool* side) const
{
    double r[3] = {0, 0, 0};
    const int count = nearestParameters(*this, p, r);
    double t = distanceSquared(points[0], p) < distanceSquared(points[2], p) ? 0.0 : 1.0;
    if (count == 0) {
        if (nearest)
            *nearest = PointAt(t);
        if (side)
            *side = false;
        return 0;
    }
    // One real root (count 1, or -1 from a degenerate equation) or all the reported ones.
    const int roots = count >= 2 ? count : 1;
    double best = distanceSquared(PointAt(t), p);
    for (int i = 0; i < roots; ++i) {
        const double ti = clamp01(r[i]);
        const double di = distanceSquared(PointAt(ti), p);
        if (di < best) {
            best = di;
            t = ti;
        }
    }
    if (nearest)
        *nearest = PointAt(t);
    if (side)
        *side = sideCross(*this, p, t) >= 0;
    return std::sqrt(best);
}

void QuadraticBezierConnectedCurveList::add(const QuadraticBezierCurve& curve, double snapDistance)
{
    if (!curves.empty() && (curves.front().points[0] - curve.points[2]).Length() < snapDistance)
        curves.front().points[0] = curve.points[2];
    curves.push_back(curve);
}

void QuadraticBezierConnectedCurveList::AddCurve(const QuadraticBezierCurve& curve)
{
    add(curve, 1e-8);
}

void QuadraticBezierConnectedCurveList::AddCurves(const QuadraticBezierConnectedCurveList& other)
{
    // Copied first, so that adding a list to itself terminates.
    const std::vector<QuadraticBezierCurve> copy = other.curves;
    for (const QuadraticBezierCurve& c : copy)
        add(c, 1.0);
}

double QuadraticBezierConnectedCurveList::SignedDistance(const Vector2<double>& p, int mode, bool* insideOut) const
{
    int crossings = 0;
    for (const QuadraticBezierCurve& c : curves) {
        const Vector2<double>& P0 = c.points[0];
        const Vector2<double>& P1 = c.points[1];
        const Vector2<double>& P2 = c.points[2];
        if (c.IsStraight()) {
            if (std::abs(P2.y - P0.y) > 1e-16) {
                const double s = (p.y - P0.y) / (P2.y - P0.y);
                if (s >= 0 && s <= 1 && P0.x + (P2.x - P0.x) * s > p.x)
                    ++crossings;
            }
        } else {
            double r[2];
            const int n = SolveQuadratic(P0.y - 2 * P1.y + P2.y, 2 * P1.y - 2 * P0.y, P0.y - p.y, r[0], r[1]);
            for (int i = 0; i < n; ++i)
                if (r[i] >= 0 && r[i] <= 1 && p.x <= c.PointAt(r[i]).x)
                    ++crossings;
        }
    }
    const bool inside = (crossings % 2) == 1;
    if (insideOut)
        *insideOut = inside;
    const bool wanted
        = mode == DistanceAlways || (mode == DistanceInside && inside) || (mode == DistanceOutside && !inside);
    if (!wanted)
        return 0;

    double distance = 1e11;
    for (const QuadraticBezierCurve& c : curves) {
        double d;
        if (c.IsStraight()) {
            const Vector2<double>& P0 = c.points[0];
            const Vector2<double>& P2 = c.points[2];
            const Vector2<double> u = P2 - P0;
            if (u.Dot(p - P0) < 0) {
                d = (p - P0).Length();
            } else if (u.Dot(p - P2) > 0) {
                d = (p - P2).Length();
            } else {
                const double len = u.Length();
                const Vector2<double> dir = len < 1e-10 ? Vector2<double>(1, 0) : u / len;
                d = std::abs((p - P0).Cross(dir));
            }
        } else {
            d = c.DistanceTo(p);
        }
        distance = std::min(distance, d);
    }
    return inside ? distance : -distance;
}

void QuadraticBezierConnectedCurveList::Transform(double sx, double sy, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (QuadraticBezierCurve& curve : curves) {
        for (Vector2<double>& p : curve.points) {
            const double x = p.x * c + p.y * s;
            const double y = -p.x * s + p.y * c;
            const double xs = x * sx;
            const double ys = y * sy;
            p = Vector2<double>(xs * c - ys * s, xs * s + ys * c);
        }
    }
}
