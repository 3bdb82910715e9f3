#include "kslib/KSColorConversions.h"

#include <algorithm>
#include <cmath>

#include "kslib/KSMath.h"
#include "kslib/KSPixel.h"

const float kSrgbToXyzD50f[3][3] = {{0.4360747f, 0.3850649f, 0.1430804f},
                                    {0.2225045f, 0.7168786f, 0.0606169f},
                                    {0.0139322f, 0.0971045f, 0.7141733f}};
const float kXyzToSrgbD50f[3][3] = {{3.1338561f, -1.6168667f, -0.4906146f},
                                    {-0.9787684f, 1.9161415f, 0.0334540f},
                                    {0.0719453f, -0.2289914f, 1.4052427f}};
const double kSrgbToXyzD50[3][3]
    = {{0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}};
const double kXyzToSrgbD50[3][3]
    = {{3.1338561, -1.6168667, -0.4906146}, {-0.9787684, 1.9161415, 0.0334540}, {0.0719453, -0.2289914, 1.4052427}};
const double kLinearRgbToXyzD65[3][3]
    = {{0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
const double kXyzToLinearRgbD65[3][3]
    = {{3.240479, -1.537150, -0.498535}, {-0.969256, 1.875991, 0.041556}, {0.055648, -0.204043, 1.057311}};
const float kWhiteD50f[3] = {0.96422f, 1.0f, 0.82521f};
const double kWhiteD50[3] = {0.96422, 1.0, 0.82521};

namespace {

template <typename T> T clamp01(T v)
{
    return std::min(T(1), std::max(T(0), v));
}

template <typename T> T srgbDecode(T x)
{
    return x <= T(0.04045) ? x / T(12.92) : std::pow((x + T(0.055)) / T(1.055), T(2.4));
}

template <typename T> T srgbEncode(T x)
{
    return x < T(0.0031308) ? T(12.92) * x : T(1.055) * std::pow(x, T(1) / T(2.4)) - T(0.055);
}

constexpr double kEpsilon = 0.008856;
constexpr double kKappa = 903.3;

template <typename T> T labF(T t)
{
    return t > T(kEpsilon) ? std::cbrt(t) : (T(kKappa) * t + T(16)) / T(116);
}

template <typename T> T labFInverse(T u)
{
    const T u3 = u * u * u;
    return u3 > T(kEpsilon) ? u3 : (T(116) * u - T(16)) / T(kKappa);
}

template <typename T> void multiply(const T m[3][3], T a, T b, T c, T& x, T& y, T& z)
{
    x = m[0][0] * a + m[0][1] * b + m[0][2] * c;
    y = m[1][0] * a + m[1][1] * b + m[1][2] * c;
    z = m[2][0] * a + m[2][1] * b + m[2][2] * c;
}

template <typename T> void hsvToRgbT(T h, T s, T v, T* r, T* g, T* b)
{
    if (h == T(1))
        h = T(0);
    const int i = int(6.0 * double(h)); // truncated toward zero
    if (i < 0 || i > 5)
        return;
    const T f = T(6) * h - T(i);
    const T p = v * (T(1) - s);
    const T q = v * (T(1) - s * f);
    const T t = v * (T(1) - s * (T(1) - f));
    switch (i) {
    case 0:
        *r = v;
        *g = t;
        *b = p;
        break;
    case 1:
        *r = q;
        *g = v;
        *b = p;
        break;
    case 2:
        *r = p;
        *g = v;
        *b = t;
        break;
    case 3:
        *r = p;
        *g = q;
        *b = v;
        break;
    case 4:
        *r = t;
        *g = p;
        *b = v;
        break;
    default:
        *r = v;
        *g = p;
        *b = q;
        break;
    }
}

template <typename T> T hueOf(T r, T g, T b, T mx, T d)
{
    T h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + T(2);
    else
        h = (r - g) / d + T(4);
    h /= T(6);
    if (h < T(0))
        h += T(1);
    return h;
}

template <typename T> void rgbToHsvT(T r, T g, T b, T* h, T* s, T* v)
{
    const T mx = std::max(r, std::max(g, b));
    const T mn = std::min(r, std::min(g, b));
    const T d = mx - mn;
    *v = mx;
    *s = mx > T(1e-7) ? d / mx : T(0);
    *h = d < T(1e-7) ? T(0) : hueOf(r, g, b, mx, d);
}

template <typename T> void rgbToHslT(const ColorTriple<T>& in, ColorTriple<T>& out)
{
    const T r = in.c0, g = in.c1, b = in.c2;
    const T mx = std::max(r, std::max(g, b));
    const T mn = std::min(r, std::min(g, b));
    const T l = clamp01((mx + mn) / T(2));
    const T d = mx - mn;
    out.c2 = l;
    if (d < T(1e-7)) {
        out.c0 = T(0);
        out.c1 = T(0);
        return;
    }
    out.c1 = clamp01(l < T(0.5) ? d / (mx + mn) : d / (T(2) - mx - mn));
    out.c0 = clamp01(hueOf(r, g, b, mx, d));
}

template <typename T> T hueToRgbT(T p, T q, T t)
{
    if (t < T(0))
        t += T(1);
    else if (t > T(1))
        t -= T(1);
    if (T(6) * t < T(1))
        return p + (q - p) * T(6) * t;
    if (T(2) * t < T(1))
        return q;
    if (T(3) * t < T(2))
        return p + (q - p) * (T(2.0 / 3.0) - t) * T(6);
    return p;
}

template <typename T> void hslToRgbT(const ColorTriple<T>& in, ColorTriple<T>& out)
{
    const T h = in.c0, s = in.c1, l = in.c2;
    if (s < T(1e-7)) {
        out.c0 = out.c1 = out.c2 = l;
        return;
    }
    const T q = l < T(0.5) ? l * (T(1) + s) : l + s - l * s;
    const T p = T(2) * l - q;
    const T third = T(1.0 / 3.0);
    out.c0 = clamp01(hueToRgbT(p, q, h + third));
    out.c1 = clamp01(hueToRgbT(p, q, h));
    out.c2 = clamp01(hueToRgbT(p, q, h - third));
}

template <typename T> void rgbToXyzT(const ColorTriple<T>& in, ColorTriple<T>& out, const T m[3][3])
{
    T x, y, z;
    multiply(m, srgbDecode(in.c0), srgbDecode(in.c1), srgbDecode(in.c2), x, y, z);
    out.c0 = clamp01(x);
    out.c1 = clamp01(y);
    out.c2 = clamp01(z);
}

template <typename T> void xyzToRgbT(const ColorTriple<T>& in, ColorTriple<T>& out, const T m[3][3])
{
    T r, g, b;
    multiply(m, in.c0, in.c1, in.c2, r, g, b);
    out.c0 = clamp01(srgbEncode(r));
    out.c1 = clamp01(srgbEncode(g));
    out.c2 = clamp01(srgbEncode(b));
}

template <typename T> void xyzToLabT(const ColorTriple<T>& in, ColorTriple<T>& out, const T white[3])
{
    const T fx = labF(in.c0 / white[0]);
    const T fy = labF(in.c1 / white[1]);
    const T fz = labF(in.c2 / white[2]);
    out.c0 = std::min(T(100), std::max(T(0), T(116) * fy - T(16)));
    out.c1 = T(500) * (fx - fy);
    out.c2 = T(200) * (fy - fz);
}

template <typename T> void labToXyzT(const ColorTriple<T>& in, ColorTriple<T>& out, const T white[3])
{
    const T L = in.c0;
    const T fy = (L + T(16)) / T(116);
    const T y = L > T(kKappa * kEpsilon) ? fy * fy * fy : L / T(kKappa);
    const T x = labFInverse(fy + in.c1 / T(500));
    const T z = labFInverse(fy - in.c2 / T(200));
    out.c0 = clamp01(x * white[0]);
    out.c1 = clamp01(y * white[1]);
    out.c2 = clamp01(z * white[2]);
}

const float kLinearRgbToXyzD65f[3][3]
    = {{0.412453f, 0.357580f, 0.180423f}, {0.212671f, 0.715160f, 0.072169f}, {0.019334f, 0.119193f, 0.950227f}};
const float kXyzToLinearRgbD65f[3][3]
    = {{3.240479f, -1.537150f, -0.498535f}, {-0.969256f, 1.875991f, 0.041556f}, {0.055648f, -0.204043f, 1.057311f}};

const float (&linearMatrix(float))[3][3]
{
    return kLinearRgbToXyzD65f;
}
const double (&linearMatrix(double))[3][3]
{
    return kLinearRgbToXyzD65;
}
const float (&inverseLinearMatrix(float))[3][3]
{
    return kXyzToLinearRgbD65f;
}
const double (&inverseLinearMatrix(double))[3][3]
{
    return kXyzToLinearRgbD65;
}

// A plain product with the D65 matrix, no transfer curve.
template <typename T> void linearToXyzT(T r, T g, T b, T* x, T* y, T* z)
{
    T a, bb, c;
    multiply(linearMatrix(T()), r, g, b, a, bb, c);
    *x = clamp01(a);
    *y = clamp01(bb);
    *z = clamp01(c);
}

template <typename T> void xyzToLinearT(T x, T y, T z, T* r, T* g, T* b)
{
    T a, bb, c;
    multiply(inverseLinearMatrix(T()), x, y, z, a, bb, c);
    *r = clamp01(a);
    *g = clamp01(bb);
    *b = clamp01(c);
}

} // namespace

void hsvToRgb(const ColorTriplef& i, ColorTriplef& o)
{
    hsvToRgbT(i.c0, i.c1, i.c2, &o.c0, &o.c1, &o.c2);
}
void hsvToRgb(const ColorTripled& i, ColorTripled& o)
{
    hsvToRgbT(i.c0, i.c1, i.c2, &o.c0, &o.c1, &o.c2);
}
void hsvToRgb(float h, float s, float v, float* r, float* g, float* b)
{
    hsvToRgbT(h, s, v, r, g, b);
}
void hsvToRgb(double h, double s, double v, double* r, double* g, double* b)
{
    hsvToRgbT(h, s, v, r, g, b);
}

void rgbToHsv(const ColorTriplef& i, ColorTriplef& o)
{
    rgbToHsvT(clamp01(i.c0), clamp01(i.c1), clamp01(i.c2), &o.c0, &o.c1, &o.c2);
}
void rgbToHsv(const ColorTripled& i, ColorTripled& o)
{
    rgbToHsvT(clamp01(i.c0), clamp01(i.c1), clamp01(i.c2), &o.c0, &o.c1, &o.c2);
}
void rgbToHsv(float r, float g, float b, float* h, float* s, float* v)
{
    rgbToHsvT(r, g, b, h, s, v);
}
void rgbToHsv(double r, double g, double b, double* h, double* s, double* v)
{
    rgbToHsvT(r, g, b, h, s, v);
}

void rgbToHsl(const ColorTriplef& i, ColorTriplef& o)
{
    rgbToHslT(i, o);
}
void rgbToHsl(const ColorTripled& i, ColorTripled& o)
{
    rgbToHslT(i, o);
}
void hslToRgb(const ColorTriplef& i, ColorTriplef& o)
{
    hslToRgbT(i, o);
}
void hslToRgb(const ColorTripled& i, ColorTripled& o)
{
    hslToRgbT(i, o);
}
float hueToRgb(float p, float q, float t)
{
    return hueToRgbT(p, q, t);
}
double hueToRgb(double p, double q, double t)
{
    return hueToRgbT(p, q, t);
}

void rgbToXyz(const ColorTriplef& i, ColorTriplef& o, const float m[3][3])
{
    rgbToXyzT(i, o, m);
}
void rgbToXyz(const ColorTripled& i, ColorTripled& o, const double m[3][3])
{
    rgbToXyzT(i, o, m);
}
void xyzToRgb(const ColorTriplef& i, ColorTriplef& o, const float m[3][3])
{
    xyzToRgbT(i, o, m);
}
void xyzToRgb(const ColorTripled& i, ColorTripled& o, const double m[3][3])
{
    xyzToRgbT(i, o, m);
}
void xyzToLab(const ColorTriplef& i, ColorTriplef& o, const float w[3])
{
    xyzToLabT(i, o, w);
}
void xyzToLab(const ColorTripled& i, ColorTripled& o, const double w[3])
{
    xyzToLabT(i, o, w);
}
void labToXyz(const ColorTriplef& i, ColorTriplef& o, const float w[3])
{
    labToXyzT(i, o, w);
}
void labToXyz(const ColorTripled& i, ColorTripled& o, const double w[3])
{
    labToXyzT(i, o, w);
}

void rgbToLab(const ColorTriplef& i, ColorTriplef& o)
{
    ColorTriplef xyz;
    rgbToXyzT(i, xyz, kSrgbToXyzD50f);
    xyzToLabT(xyz, o, kWhiteD50f);
}

void rgbToLab(const ColorTripled& i, ColorTripled& o)
{
    ColorTripled xyz;
    rgbToXyzT(i, xyz, kSrgbToXyzD50);
    xyzToLabT(xyz, o, kWhiteD50);
}

void labToRgb(const ColorTriplef& i, ColorTriplef& o)
{
    ColorTriplef xyz;
    labToXyzT(i, xyz, kWhiteD50f);
    xyzToRgbT(xyz, o, kXyzToSrgbD50f);
}

void labToRgb(const ColorTripled& i, ColorTripled& o)
{
    ColorTripled xyz;
    labToXyzT(i, xyz, kWhiteD50);
    xyzToRgbT(xyz, o, kXyzToSrgbD50);
}

void linearRgbToXyz(const ColorTriplef& i, ColorTriplef& o)
{
    linearToXyzT(i.c0, i.c1, i.c2, &o.c0, &o.c1, &o.c2);
}
void linearRgbToXyz(const ColorTripled& i, ColorTripled& o)
{
    linearToXyzT(i.c0, i.c1, i.c2, &o.c0, &o.c1, &o.c2);
}
void linearRgbToXyz(float r, float g, float b, float* x, float* y, float* z)
{
    linearToXyzT(r, g, b, x, y, z);
}
void linearRgbToXyz(double r, double g, double b, double* x, double* y, double* z)
{
    linearToXyzT(r, g, b, x, y, z);
}

void xyzToLinearRgb(const ColorTriplef& i, ColorTriplef& o)
{
    xyzToLinearT(i.c0, i.c1, i.c2, &o.c0, &o.c1, &o.c2);
}
void xyzToLinearRgb(const ColorTripled& i, ColorTripled& o)
{
    xyzToLinearT(i.c0, i.c1, i.c2, &o.c0, &o.c1, &o.c2);
}
void xyzToLinearRgb(float x, float y, float z, float* r, float* g, float* b)
{
    xyzToLinearT(x, y, z, r, g, b);
}
void xyzToLinearRgb(double x, double y, double z, double* r, double* g, double* b)
{
    xyzToLinearT(x, y, z, r, g, b);
}

void cmykToRgb(double c, double m, double y, double k, double* r, double* g, double* b)
{
    *r = 1 - clamp01(c * (1 - k) + k);
    *g = 1 - clamp01(m * (1 - k) + k);
    *b = 1 - clamp01(y * (1 - k) + k);
}

namespace {

constexpr double kUn = 0.21052631578947367; // 4 / 19
constexpr double kVn = 0.47368421052631576; // 9 / 19

} // namespace

void xyzToLuv(const ColorTripled& xyz, ColorTripled& luv)
{
    const double X = xyz.c0, Y = xyz.c1, Z = xyz.c2;
    const double L = Y > 0.008856 ? 116 * std::cbrt(Y) - 16 : 903.3 * Y;
    const double d = X + 15 * Y + 3 * Z;
    luv.c0 = L;
    if (d <= 0) {
        // Black has no chromaticity: 0 rather than 0 / 0.
        luv.c1 = 0;
        luv.c2 = 0;
        return;
    }
    luv.c1 = 13 * L * (4 * X / d - kUn);
    luv.c2 = 13 * L * (9 * Y / d - kVn);
}

void luvToXyz(const ColorTripled& luv, ColorTripled& xyz)
{
    const double L = luv.c0, u = luv.c1, v = luv.c2;
    if (L == 0) {
        xyz = ColorTripled();
        return;
    }
    const double Y = clamp01(L >= 7.9996248 ? std::pow((L + 16) / 116, 3.0) : L / 903.3);
    const double a = (52 * L / (13 * L * kUn + u) - 1) / 3;
    const double X = clamp01(((39 * L / (13 * L * kVn + v) - 5) * Y + 5 * Y) / (a + 1.0 / 3));
    const double Z = clamp01(a * X - 5 * Y);
    xyz.c0 = X;
    xyz.c1 = Y;
    xyz.c2 = Z;
}

void linearRgbToLuv(const ColorTripled& rgb, ColorTripled& luv)
{
    ColorTripled xyz;
    linearRgbToXyz(rgb, xyz);
    xyzToLuv(xyz, luv);
}

void luvToLinearRgb(const ColorTripled& luv, ColorTripled& rgb)
{
    ColorTripled xyz;
    luvToXyz(luv, xyz);
    xyzToLinearRgb(xyz, rgb);
}

void labToLch(const ColorTripled& lab, ColorTripled& lch)
{
    lch.c0 = lab.c0;
    lch.c1 = std::sqrt(lab.c1 * lab.c1 + lab.c2 * lab.c2);
    lch.c2 = Positive_Mod(std::atan2(lab.c2, lab.c1), 6.283185308);
}

void lchToLab(const ColorTripled& lch, ColorTripled& lab)
{
    const double C = lch.c1, h = lch.c2;
    const double s = (h <= 1.570796327 || h >= 4.712388981) ? 1.0 : -1.0;
    const double t = std::tan(h);
    const double a = s * C / std::sqrt(t * t + 1);
    double b = std::sqrt(std::max(0.0, C * C - a * a));
    if (h > 3.141592654)
        b = -b;
    lab.c0 = lch.c0;
    lab.c1 = a;
    lab.c2 = b;
}

double rgbToCmyk(const ColorTripled& rgb, double cmyk[4])
{
    const double K = std::min(1 - rgb.c0, std::min(1 - rgb.c1, 1 - rgb.c2));
    const double w = 1 - K;
    if (w <= 0) {
        // Pure black: no ink beyond K.
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
    } else {
        cmyk[0] = (1 - rgb.c0 - K) / w;
        cmyk[1] = (1 - rgb.c1 - K) / w;
        cmyk[2] = (1 - rgb.c2 - K) / w;
    }
    cmyk[3] = K;
    return w;
}

void contrastingGray(const Pixel<double>& source, Pixel<double>& target)
{
    const int s = source.organization.FirstColorIndex();
    const double m = std::max(source[s], std::min(source[s + 1], source[s + 2]));
    const double v = m > 127 ? 0.0 : 255.0;
    const int t = target.organization.FirstColorIndex();
    for (int k = 0; k < 3; ++k)
        target[t + k] = v;
}

void invertColorSamples(const Pixel<double>& source, Pixel<double>& target)
{
    const int s = source.organization.FirstColorIndex();
    const int t = target.organization.FirstColorIndex();
    for (int k = 0; k < 3; ++k)
        target[t + k] = 255.0 - source[s + k];
}

namespace {

template <typename T> void setOpaqueT(Pixel<T>& pixel, T opaque)
{
    if (pixel.organization.hasOpacity)
        pixel[pixel.organization.OpacityIndex()] = opaque;
}

} // namespace

void setOpaque(Pixel<unsigned char>& pixel)
{
    setOpaqueT<unsigned char>(pixel, 255);
}

void setOpaque(Pixel<unsigned short>& pixel)
{
    setOpaqueT<unsigned short>(pixel, 32768);
}

double srgbEncodeValue(double linear)
{
    return srgbEncode(linear);
}
