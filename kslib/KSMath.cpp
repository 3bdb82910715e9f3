#include "kslib/KSMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "kslib/KSRect.h"

Vector2<double> Rect_Entry(const IntRect& r, const Vector2<double>& v, Vector2<double>* out)
{
    const double cx = r.left + (r.right - r.left - 1) * 0.5;
    const double cy = r.top + (r.bottom - r.top - 1) * 0.5;
    double tx = -1e10;
    double ty = -1e10;
    if (std::abs(v.x) >= 1e-10)
        tx = v.x > 0 ? (r.left - cx) / v.x : (r.right - cx) / v.x;
    if (std::abs(v.y) >= 1e-10)
        ty = v.y > 0 ? (r.top - cy) / v.y : (r.bottom - cy) / v.y;
    const double t = std::max(tx, ty) + 0.1;
    const Vector2<double> p(cx + v.x * t, cy + v.y * t);
    if (out)
        *out = p;
    return p;
}

bool IsPowerOf2(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

int Log2Floor(int n)
{
    if (n <= 0)
        return -1;
    int bit = 0;
    while (n >>= 1)
        ++bit;
    return bit;
}

int Log2Ceil(int n)
{
    if (n <= 0)
        return -1;
    return Log2Floor(n) + (IsPowerOf2(n) ? 0 : 1);
}

int NearestPowerOf2Lower(int n)
{
    return 1 << Log2Floor(n);
}

int NearestPowerOf2Higher(int n)
{
    return 1 << Log2Ceil(n);
}

double Positive_Mod(double a, double b)
{
    double r = std::fmod(a, b);
    if (r < 0)
        r += b;
    return std::clamp(r, 0.0, b - 1e-6);
}

float Positive_fMod(float a, float b)
{
    float r = std::fmod(a, b);
    if (r < 0)
        r += b;
    // A tiny negative remainder can round up to b itself.
    return std::fmod(r, b);
}

int Positive_iMod(int a, int b)
{
    int r = a % b;
    if (r < 0)
        r += b;
    return r;
}

double FitInTile(double length, double size, int leastCount)
{
    const double fewer = std::max(double(leastCount), std::floor(length / size));
    const double more = std::max(double(leastCount), std::ceil(length / size));
    const double a = length / fewer;
    const double b = length / more;
    return std::abs(a - size) < std::abs(b - size) ? a : b;
}

int Sqrt_Int32(int n)
{
    if (n < 0)
        return 0;
    // Digit by digit in base 4, in unsigned arithmetic so that the whole int range is exact.
    uint32_t x = uint32_t(n);
    uint32_t root = 0;
    uint32_t bit = 1u << 30;
    while (bit > x)
        bit >>= 2;
    while (bit != 0) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return int(root);
}

int SolveQuadratic(double a, double b, double c, double& r1, double& r2)
{
    r1 = 0;
    r2 = 0;
    if (std::abs(a) < 1e-16) {
        if (std::abs(b) > 1e-16) {
            r1 = -c / b;
            return 1;
        }
        return -1;
    }
    const double d = b * b - 4 * a * c;
    if (d < 0)
        return 0;
    const double w = std::sqrt(d);
    r1 = (w - b) / (2 * a);
    r2 = (-b - w) / (2 * a);
    return w == 0 ? 1 : 2;
}

bool SolveLinear8(double m[8][9])
{
    for (int i = 0; i < 8; ++i) {
        int pivotRow = i;
        double best = std::abs(m[i][i]);
        for (int r = i + 1; r < 8; ++r) {
            if (std::abs(m[r][i]) > best) {
                best = std::abs(m[r][i]);
                pivotRow = r;
            }
        }
        if (best < 1e-10)
            return false;
        if (pivotRow != i)
            std::swap(m[i], m[pivotRow]);
        const double pivot = m[i][i];
        for (int c = i; c < 9; ++c)
            m[i][c] /= pivot;
        m[i][i] = 1.0;
        for (int r = i + 1; r < 8; ++r) {
            const double f = m[r][i];
            if (f == 0)
                continue;
            for (int c = i; c < 9; ++c)
                m[r][c] -= f * m[i][c];
        }
    }
    for (int i = 7; i > 0; --i) {
        for (int r = 0; r < i; ++r) {
            const double f = m[r][i];
            m[r][i] = 0;
            m[r][8] -= f * m[i][8];
        }
    }
    return true;
}
