#pragma once

#include <cstdint>
#include <vector>

#include "kslib/KSVector.h"

// Pixel region in absolute image coordinates; right and bottom are exclusive.
// Every operation that clips returns the canonical empty rect (all zeros).
class IntRect
{
public:
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    IntRect() = default;
    IntRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    IntRect(const Vector2<int>& upperLeft, const Vector2<int>& lowerRight)
        : left(upperLeft.x), top(upperLeft.y), right(lowerRight.x), bottom(lowerRight.y)
    {}

    // The one shared all-zero rect.
    static const IntRect& Empty();

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Vector2<int> Size() const { return {right - left, bottom - top}; }
    Vector2<int> UpperLeft() const { return {left, top}; }
    Vector2<int> LowerRight() const { return {right, bottom}; }
    long long Area() const { return IsEmpty() ? 0 : (long long)Width() * Height(); }

    void Set(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void Set(const Vector2<int>& ul, const Vector2<int>& lr) { Set(ul.x, ul.y, lr.x, lr.y); }
    void Set(const IntRect& o) { *this = o; }
    void SetUpperLeft(const Vector2<int>& ul)
    {
        left = ul.x;
        top = ul.y;
    }
    void SetLowerRight(const Vector2<int>& lr)
    {
        right = lr.x;
        bottom = lr.y;
    }
    void SetSize(const Vector2<int>& size)
    {
        right = left + size.x;
        bottom = top + size.y;
    }
    void MakeEmpty() { left = top = right = bottom = 0; }
    void Normalize();

    bool IsEmpty() const { return left >= right || top >= bottom; }
    bool operator==(const IntRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const IntRect& o) const { return !(*this == o); }
    bool AtOrigin() const { return left == 0 && top == 0; }
    bool EnclosedBy(const IntRect& o) const;
    bool Overlaps(const IntRect& o) const;

    IntRect Intersection(const IntRect& o) const;
    void Intersect(const IntRect& o) { *this = Intersection(o); }
    IntRect Union(const IntRect& o) const;
    // Up to four non-overlapping rects that together cover a minus b.
    static std::vector<IntRect> NotCovered(const IntRect& a, const IntRect& b);

    void Offset(const Vector2<int>& d)
    {
        left += d.x;
        right += d.x;
        top += d.y;
        bottom += d.y;
    }
    IntRect OffsetEx(const Vector2<int>& d) const
    {
        IntRect r(*this);
        r.Offset(d);
        return r;
    }
    IntRect OffsetToOrigin() const { return IntRect(0, 0, Width(), Height()); }
    void CenterOn(const IntRect& o);

    void Expand(int n) { Expand(n, n); }
    void Expand(int dx, int dy)
    {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void Expand(const Vector2<int>& d) { Expand(d.x, d.y); }
    IntRect Expanded(int n) const { return Expanded(n, n); }
    IntRect Expanded(int dx, int dy) const
    {
        IntRect r(*this);
        r.Expand(dx, dy);
        return r;
    }
    IntRect Expanded(const Vector2<int>& d) const { return Expanded(d.x, d.y); }

    void FitInside(const IntRect& bounds);
    void TightCalculationArea(const IntRect& bounds, int margin);

    void Scale(int n) { Scale(n, n); }
    void Scale(int sx, int sy)
    {
        left *= sx;
        right *= sx;
        top *= sy;
        bottom *= sy;
    }
    void Divide(int n) { Divide(n, n); }
    void Divide(int nx, int ny)
    {
        left /= nx;
        right /= nx;
        top /= ny;
        bottom /= ny;
    }
    // Grows outward to whole pixels.
    void Divide(double f) { Divide(f, f); }
    void Divide(double fx, double fy);
    IntRect ScaledWithRounding(double f) const { return ScaledWithRounding(f, f); }
    IntRect ScaledWithRounding(double fx, double fy) const;
    void ZoomOut(int n);
    void ZoomIn(int n);
    void ZoomOutSafe(int n);
    void ZoomOutSafe(int n, const IntRect& bounds);

    Vector2<int> NearestInside(const Vector2<int>& p) const;
    Vector2<float> NearestInside(const Vector2<float>& p) const;
    Vector2<double> NearestInside(const Vector2<double>& p) const;
    Vector2<int> ReflectInside(const Vector2<int>& p) const;
    Vector2<float> ReflectInside(const Vector2<float>& p) const;
    Vector2<double> ReflectInside(const Vector2<double>& p) const;
    bool InsideForInterpolation(const Vector2<double>& p) const;
    bool InsideForInterpolation(const Vector2<float>& p) const;
    bool InsideForInterpolation(const Vector2<fixdec>& p) const;
    bool InsideForInterpolation(const Vector2<double>& p, double margin) const;
    double From_Edge(const Vector2<double>& p) const;
    double From_Edge_Signed(const Vector2<double>& p) const;

    // The receiver is a tile repeated in both directions.
    std::vector<IntRect> WrapInTile(const IntRect& r) const;
    Vector2<double> DifferenceInTile(const Vector2<double>& a, const Vector2<double>& b) const;
    Vector2<double> NearestInTile(const Vector2<double>& a, const Vector2<double>& b) const;
    double DistanceSquaredInTile(const Vector2<double>& a, const Vector2<double>& b) const;

    // Bounding rect of the receiver rotated by angle (radians) about centre.
    void RotateAndBound(double angle, const Vector2<int>& centre);

    // Exactly n near-square tiles that cover the region without overlap; listed row by
    // row, then the tiles of the remainder band. n = 0 gives no tiles.
    std::vector<IntRect> DivideIntoSquares(uint32_t n) const;
    // min(n, height) full-width strips from the top down; the last takes the remainder.
    std::vector<IntRect> DivideIntoHorizontalStrips(uint32_t n) const;
    // Blocks of about s by s, row by row; edge blocks absorb the remainder.
    std::vector<IntRect> DivideIntoBlocks(int s) const;
};

// Walks the area in blocks of s, left to right and then row by row upward starting at the
// bottom-left; an empty block starts the walk and the all-zero rect ends it.
void Calculate_Next_Block(const IntRect& area, IntRect& block, int s);
// Number of blocks a walk with Calculate_Next_Block visits.
int Blocks_in_Area(const IntRect& area, int s);

// Double-precision rectangle without a pixel convention; its inside test is half open.
class DoubleRect
{
public:
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    DoubleRect() = default;
    DoubleRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    explicit DoubleRect(const IntRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool operator==(const DoubleRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const DoubleRect& o) const { return !(*this == o); }

    void MakeEmpty() { left = top = right = bottom = 0; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    void Expand(double d) { Expand(d, d); }
    void Expand(double dx, double dy)
    {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    DoubleRect Expanded(double d) const { return Expanded(d, d); }
    DoubleRect Expanded(double dx, double dy) const
    {
        DoubleRect r(*this);
        r.Expand(dx, dy);
        return r;
    }
    void Intersect(const DoubleRect& o) { *this = Intersection(o); }
    DoubleRect Intersection(const DoubleRect& o) const;
    DoubleRect Union(const DoubleRect& o) const;
    bool Inside(const Vector2<double>& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
    bool Inside(const Vector2<float>& p) const { return Inside(Vector2<double>(p)); }
    void GrowToEncompass(const Vector2<double>& p);
    // Bounding box of the corners rotated by angle (radians) about centre; no rounding.
    void RotateAndBound(double angle, const Vector2<double>& centre);
    void RotateAndBound(double angle);
};
