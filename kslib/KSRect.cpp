#include "kslib/KSRect.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

template <typename T> Vector2<T> nearestInside(const IntRect& r, Vector2<T> p)
{
    if (p.x < T(r.left))
        p.x = T(r.left);
    else if (p.x > T(r.right - 1))
        p.x = T(r.right - 1);
    if (p.y < T(r.top))
        p.y = T(r.top);
    else if (p.y > T(r.bottom - 1))
        p.y = T(r.bottom - 1);
    return p;
}

// Mirror lines are the first and the last pixel.
template <typename T> Vector2<T> reflectInsideFloat(const IntRect& r, Vector2<T> p)
{
    if (p.x < T(r.left))
        p.x = T(2) * T(r.left) - p.x;
    else if (p.x > T(r.right - 1))
        p.x = T(2) * T(r.right - 1) - p.x;
    if (p.y < T(r.top))
        p.y = T(2) * T(r.top) - p.y;
    else if (p.y > T(r.bottom - 1))
        p.y = T(2) * T(r.bottom - 1) - p.y;
    if (p.x >= T(r.left) && p.x < T(r.right) && p.y >= T(r.top) && p.y < T(r.bottom))
        return p;
    return nearestInside(r, p);
}

int positiveRemainder(int a, int n)
{
    int r = a % n;
    return r < 0 ? r + n : r;
}

} // namespace

const IntRect& IntRect::Empty()
{
    static const IntRect permanent_empty_rectangle;
    return permanent_empty_rectangle;
}

void IntRect::Normalize()
{
    if (bottom < top)
        std::swap(top, bottom);
    if (right < left)
        std::swap(left, right);
}

bool IntRect::EnclosedBy(const IntRect& o) const
{
    if (IsEmpty())
        return true;
    return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom;
}

bool IntRect::Overlaps(const IntRect& o) const
{
    return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
}

IntRect IntRect::Intersection(const IntRect& o) const
{
    IntRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    if (r.IsEmpty())
        r.MakeEmpty();
    return r;
}

IntRect IntRect::Union(const IntRect& o) const
{
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    return IntRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

std::vector<IntRect> IntRect::NotCovered(const IntRect& a, const IntRect& b)
{
    std::vector<IntRect> out;
    const int ix0 = std::max(a.left, b.left);
    const int ix1 = std::min(a.right, b.right);
    const int iy0 = std::max(a.top, b.top);
    const int iy1 = std::min(a.bottom, b.bottom);
    if (iy0 < iy1 && ix0 < ix1) {
        if (a.top < b.top && a.left < ix1)
            out.emplace_back(a.left, a.top, ix1, iy0);
        const IntRect pieces[3] = {
            IntRect(ix1, a.top, a.right, iy1),
            IntRect(ix0, iy1, a.right, a.bottom),
            IntRect(a.left, iy0, ix0, a.bottom),
        };
        for (const IntRect& p : pieces)
            if (!p.IsEmpty())
                out.push_back(p);
    } else if (!a.IsEmpty()) {
        out.push_back(a);
    }
    return out;
}

void IntRect::CenterOn(const IntRect& o)
{
    const double cx = left + (right - left - 1) * 0.5;
    const double cy = top + (bottom - top - 1) * 0.5;
    const double ocx = o.left + (o.right - o.left - 1) * 0.5;
    const double ocy = o.top + (o.bottom - o.top - 1) * 0.5;
    Offset({int(ocx - cx), int(ocy - cy)});
}

void IntRect::FitInside(const IntRect& bounds)
{
    if (top < bounds.top)
        Offset({0, bounds.top - top});
    if (bottom > bounds.bottom)
        Offset({0, bounds.bottom - bottom});
    if (left < bounds.left)
        Offset({bounds.left - left, 0});
    if (right > bounds.right)
        Offset({bounds.right - right, 0});
    Intersect(bounds);
}

void IntRect::TightCalculationArea(const IntRect& bounds, int m)
{
    top = std::max(top - m, bounds.top - m);
    bottom = std::min(bottom + m, bounds.bottom + m);
    left = std::max(left - m, bounds.left - m);
    right = std::min(right + m, bounds.right + m);
    if (IsEmpty())
        MakeEmpty();
}

void IntRect::Divide(double fx, double fy)
{
    const double gx = 1.0 / fx;
    const double gy = 1.0 / fy;
    left = int(std::floor(left * gx));
    top = int(std::floor(top * gy));
    right = int(std::ceil(right * gx));
    bottom = int(std::ceil(bottom * gy));
}

IntRect IntRect::ScaledWithRounding(double fx, double fy) const
{
    return IntRect(int(std::floor(left * fx + 0.5)), int(std::floor(top * fy + 0.5)), int(std::floor(right * fx + 0.5)),
                   int(std::floor(bottom * fy + 0.5)));
}

void IntRect::ZoomOut(int n)
{
    left = (left + n - 1) / n;
    top = (top + n - 1) / n;
    right = (right + n - 1) / n;
    bottom = (bottom + n - 1) / n;
}

void IntRect::ZoomIn(int n)
{
    left *= n;
    top *= n;
    right = n * (right - 1) + 1;
    bottom = n * (bottom - 1) + 1;
}

void IntRect::ZoomOutSafe(int n)
{
    left = (left + n - 1) / n;
    top = (top + n - 1) / n;
    right = right / n;
    bottom = bottom / n;
}

void IntRect::ZoomOutSafe(int n, const IntRect& bounds)
{
    ZoomOut(n);
    right = std::min(right, bounds.right / n);
    bottom = std::min(bottom, bounds.bottom / n);
}

Vector2<int> IntRect::NearestInside(const Vector2<int>& p) const
{
    return nearestInside(*this, p);
}
Vector2<float> IntRect::NearestInside(const Vector2<float>& p) const
{
    return nearestInside(*this, p);
}
Vector2<double> IntRect::NearestInside(const Vector2<double>& p) const
{
    return nearestInside(*this, p);
}
Vector2<float> IntRect::ReflectInside(const Vector2<float>& p) const
{
    return reflectInsideFloat(*this, p);
}
Vector2<double> IntRect::ReflectInside(const Vector2<double>& p) const
{
    return reflectInsideFloat(*this, p);
}

Vector2<int> IntRect::ReflectInside(const Vector2<int>& p) const
{
    // The integer form mirrors the high side only beyond right + 1, about right + 1.
    Vector2<int> q = p;
    if (q.x < left)
        q.x = 2 * left - q.x;
    else if (q.x > right + 1)
        q.x = 2 * (right + 1) - q.x;
    if (q.y < top)
        q.y = 2 * top - q.y;
    else if (q.y > bottom + 1)
        q.y = 2 * (bottom + 1) - q.y;
    if (q.x >= left && q.x < right && q.y >= top && q.y < bottom)
        return q;
    return nearestInside(*this, q);
}

bool IntRect::InsideForInterpolation(const Vector2<double>& p) const
{
    return p.x >= left && p.x <= right - 1 && p.y >= top && p.y <= bottom - 1;
}

bool IntRect::InsideForInterpolation(const Vector2<float>& p) const
{
    return p.x >= float(left) && p.x <= float(right - 1) && p.y >= float(top) && p.y <= float(bottom - 1);
}

bool IntRect::InsideForInterpolation(const Vector2<fixdec>& p) const
{
    return p.x >= left * kFixdecOne && p.x <= right * kFixdecOne - kFixdecOne && p.y >= top * kFixdecOne
        && p.y <= bottom * kFixdecOne - kFixdecOne;
}

bool IntRect::InsideForInterpolation(const Vector2<double>& p, double m) const
{
    return left + m - 1 <= p.x && p.x < right - m && top + m - 1 <= p.y && p.y < bottom - m;
}

double IntRect::From_Edge(const Vector2<double>& p) const
{
    return std::min(std::min(std::abs(p.x - left), std::abs(p.x - (right - 1))),
                    std::min(std::abs(p.y - top), std::abs(p.y - (bottom - 1))));
}

double IntRect::From_Edge_Signed(const Vector2<double>& p) const
{
    return std::min(std::min(p.x - left, right - 1 - p.x), std::min(p.y - top, bottom - 1 - p.y));
}

std::vector<IntRect> IntRect::WrapInTile(const IntRect& r) const
{
    std::vector<IntRect> out;
    if (r.IsEmpty())
        return out;
    const int tw = Width();
    const int th = Height();
    const int wl = positiveRemainder(r.left - left, tw);
    const int wr = positiveRemainder(r.right - left, tw);
    const int wt = positiveRemainder(r.top - top, th);
    const int wb = positiveRemainder(r.bottom - top, th);

    std::vector<std::pair<int, int>> spans;
    if (r.Width() < tw) {
        const int x0 = left + wl;
        const int x1 = left + wr;
        if (x0 < x1) {
            spans.emplace_back(x0, x1);
        } else {
            spans.emplace_back(x0, right);
            spans.emplace_back(left, x1);
        }
    } else {
        spans.emplace_back(left, right);
    }
    const int y0 = top + wt;
    const int y1 = top + wb;
    for (const auto& s : spans) {
        if (r.Height() >= th) {
            out.emplace_back(s.first, top, s.second, bottom);
        } else if (y0 < y1) {
            out.emplace_back(s.first, y0, s.second, y1);
        } else {
            out.emplace_back(s.first, y0, s.second, bottom);
            out.emplace_back(s.first, top, s.second, y1);
        }
    }
    return out;
}

namespace {

// Of the nine whole-tile shifts of d, the shortest; earlier candidates win ties.
Vector2<double> shortestInTile(const IntRect& tile, const Vector2<double>& d)
{
    static const int order[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const double w = tile.Width();
    const double h = tile.Height();
    Vector2<double> best = d;
    double bestLen = d.x * d.x + d.y * d.y;
    for (const auto& o : order) {
        const Vector2<double> c(d.x + o[0] * w, d.y + o[1] * h);
        const double len = c.x * c.x + c.y * c.y;
        if (len < bestLen) {
            best = c;
            bestLen = len;
        }
    }
    return best;
}

} // namespace

Vector2<double> IntRect::DifferenceInTile(const Vector2<double>& a, const Vector2<double>& b) const
{
    return shortestInTile(*this, a - b);
}

Vector2<double> IntRect::NearestInTile(const Vector2<double>& a, const Vector2<double>& b) const
{
    return a + shortestInTile(*this, b - a);
}

double IntRect::DistanceSquaredInTile(const Vector2<double>& a, const Vector2<double>& b) const
{
    const Vector2<double> d = shortestInTile(*this, a - b);
    return d.x * d.x + d.y * d.y;
}

void IntRect::RotateAndBound(double angle, const Vector2<int>& centre)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cx = centre.x;
    const double cy = centre.y;
    const double xs[4] = {double(left), double(right), double(left), double(right)};
    const double ys[4] = {double(top), double(top), double(bottom), double(bottom)};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = (c * (xs[i] - cx) - s * (ys[i] - cy)) + cx;
        const double y = ((ys[i] - cy) * c + (xs[i] - cx) * s) + cy;
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    left = int(std::floor(minX));
    top = int(std::floor(minY));
    right = int(std::ceil(maxX));
    bottom = int(std::ceil(maxY));
}

namespace {

// 1 for a square tile, smaller the longer it is.
float squareness(float a, float b)
{
    return a > b ? b / a : a / b;
}

void appendSquares(std::vector<IntRect>& out, const IntRect& region, uint32_t n)
{
    if (n == 1) {
        out.push_back(region);
        return;
    }
    const uint32_t W = uint32_t(region.right - region.left);
    const uint32_t H = uint32_t(region.bottom - region.top);
    const float fW = float(W);
    const float fH = float(H);

    uint32_t cols = 1;
    uint32_t rows = 1;
    float sqRow = 0;
    float sqCol = 0;
    for (;;) {
        sqRow = squareness(fW / float(cols), fH / float(rows + 1));
        sqCol = squareness(fW / float(cols + 1), fH / float(rows));
        // A tie adds a row; an unordered comparison (NaN) prefers a column.
        const bool preferRows = sqRow >= sqCol;
        uint32_t& preferred = preferRows ? rows : cols;
        uint32_t& other = preferRows ? cols : rows;
        if ((preferred + 1) * other <= n)
            ++preferred;
        else if (preferred * (other + 1) <= n)
            ++other;
        else
            break;
    }
    const bool columnBand = !(sqRow >= sqCol);

    // The product of the sides is widened so that huge regions do not wrap; below 2^32
    // pixels it is the same as the 32-bit product.
    const uint64_t area = uint64_t(W) * uint64_t(H);
    uint32_t tileW = 0;
    uint32_t tileH = 0;
    if (columnBand) {
        if (rows <= H) {
            tileH = H / rows;
            tileW = uint32_t(std::min<uint64_t>(W, (area / n) / tileH));
        }
    } else {
        if (cols <= W) {
            tileW = W / cols;
            tileH = uint32_t(std::min<uint64_t>(H, (area / n) / tileW));
        }
    }

    if (tileW == 0 || tileH == 0) {
        // Fewer pixels than tiles in one direction: a grid of zero-sized tiles stretched to
        // the edges would hand the same pixels to several tasks. One tile takes the region,
        // the others are empty, so every task still gets a disjoint piece.
        out.push_back(region);
        for (uint32_t i = 1; i < n; ++i)
            out.emplace_back();
        return;
    }

    const size_t first = out.size();
    IntRect unionOfGrid;
    int maxRight = region.left;
    int maxBottom = region.top;
    for (uint32_t i = 0; i < rows; ++i) {
        const int y0 = int(std::min<int64_t>(int64_t(region.top) + int64_t(i) * tileH, region.bottom));
        const int y1 = int(std::min<int64_t>(int64_t(y0) + tileH, region.bottom));
        for (uint32_t j = 0; j < cols; ++j) {
            const int x0 = int(std::min<int64_t>(int64_t(region.left) + int64_t(j) * tileW, region.right));
            const int x1 = int(std::min<int64_t>(int64_t(x0) + tileW, region.right));
            const IntRect tile(x0, y0, x1, y1);
            out.push_back(tile);
            unionOfGrid = unionOfGrid.Union(tile);
            if (i == 0 && j == 0) {
                maxRight = x1;
                maxBottom = y1;
            } else {
                maxRight = std::max(maxRight, x1);
                maxBottom = std::max(maxBottom, y1);
            }
        }
    }

    const uint32_t rem = n - rows * cols;
    for (size_t k = first; k < out.size(); ++k) {
        IntRect& t = out[k];
        if ((rem == 0 || columnBand) && t.bottom == maxBottom)
            t.bottom = region.bottom;
        if ((rem == 0 || !columnBand) && t.right == maxRight)
            t.right = region.right;
    }
    if (rem > 0) {
        const IntRect band = columnBand ? IntRect(unionOfGrid.right, region.top, region.right, region.bottom)
                                        : IntRect(region.left, unionOfGrid.bottom, region.right, region.bottom);
        appendSquares(out, band, rem);
    }
}

} // namespace

std::vector<IntRect> IntRect::DivideIntoSquares(uint32_t n) const
{
    std::vector<IntRect> out;
    if (n == 0)
        return out;
    out.reserve(n);
    appendSquares(out, *this, n);
    return out;
}

std::vector<IntRect> IntRect::DivideIntoHorizontalStrips(uint32_t n) const
{
    std::vector<IntRect> out;
    // Zero strips or no rows would divide by zero below.
    if (n == 0 || bottom <= top)
        return out;
    const uint32_t count = std::min(uint32_t(bottom - top), n);
    const uint32_t stripH = uint32_t(bottom - top) / count;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int y0 = top + int(i * stripH);
        const int y1 = i + 1 == count ? bottom : top + int((i + 1) * stripH);
        out.emplace_back(left, y0, right, y1);
    }
    return out;
}

std::vector<IntRect> IntRect::DivideIntoBlocks(int s) const
{
    std::vector<IntRect> out;
    if (s <= 0)
        return out;
    // Slack: a last block narrower than s - t merges into its neighbour.
    const int t = s > 201 ? 100 : s / 2;
    int cols = (Width() + t) / s;
    int rows = (Height() + t) / s;
    if (cols <= 0)
        cols = 1;
    if (rows <= 0)
        rows = 1;
    out.reserve(size_t(cols) * size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const int y0 = top + i * s;
        const int y1 = i + 1 == rows ? bottom : y0 + s;
        for (int j = 0; j < cols; ++j) {
            const int x0 = left + j * s;
            const int x1 = j + 1 == cols ? right : x0 + s;
            out.emplace_back(x0, y0, x1, y1);
        }
    }
    return out;
}

void Calculate_Next_Block(const IntRect& area, IntRect& block, int s)
{
    IntRect next;
    if (block.IsEmpty())
        next = IntRect(area.left, area.bottom - s, area.left + s, area.bottom);
    else if (block.right < area.right)
        next = IntRect(block.right, block.top, block.right + s, block.bottom);
    else
        next = IntRect(area.left, block.top - s, area.left + s, block.top);
    block = next.Intersection(area);
}

int Blocks_in_Area(const IntRect& area, int s)
{
    if (s <= 0 || area.IsEmpty())
        return 0;
    return ((area.Width() + s - 1) / s) * ((area.Height() + s - 1) / s);
}

DoubleRect DoubleRect::Intersection(const DoubleRect& o) const
{
    DoubleRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    if (r.IsEmpty())
        r.MakeEmpty();
    return r;
}

DoubleRect DoubleRect::Union(const DoubleRect& o) const
{
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    return DoubleRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                      std::max(bottom, o.bottom));
}

void DoubleRect::GrowToEncompass(const Vector2<double>& p)
{
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
}

void DoubleRect::RotateAndBound(double angle, const Vector2<double>& centre)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = c * (xs[i] - centre.x) - s * (ys[i] - centre.y) + centre.x;
        const double y = s * (xs[i] - centre.x) + c * (ys[i] - centre.y) + centre.y;
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    *this = DoubleRect(minX, minY, maxX, maxY);
}

void DoubleRect::RotateAndBound(double angle)
{
    RotateAndBound(angle, Vector2<double>((left + right) / 2, (top + bottom) / 2));
}
