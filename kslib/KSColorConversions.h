#pragma once

// Stateless conversions of one colour between colour models. RGB, HSV, HSL, XYZ and CMYK
// components are fractions in [0, 1]; hue is a fraction of a turn in [0, 1); Lab and Luv
// lightness runs 0 to 100. Safe on any thread; no allocation.

// Three components in the order of the model's name: (R, G, B), (H, S, V), (L, a, b)...
template <typename T> struct ColorTriple
{
    T c0{};
    T c1{};
    T c2{};
};
typedef ColorTriple<float> ColorTriplef;
typedef ColorTriple<double> ColorTripled;

// Matrices: rows give X, Y, Z (or R, G, B).
extern const float kSrgbToXyzD50f[3][3];
extern const float kXyzToSrgbD50f[3][3];
extern const double kSrgbToXyzD50[3][3];
extern const double kXyzToSrgbD50[3][3];
extern const double kLinearRgbToXyzD65[3][3];
extern const double kXyzToLinearRgbD65[3][3];
// White of the D50 matrices.
extern const float kWhiteD50f[3];
extern const double kWhiteD50[3];

// A hue outside (-1/6, 1] leaves the outputs unwritten; nothing is clamped.
void hsvToRgb(const ColorTriplef& hsv, ColorTriplef& rgb);
void hsvToRgb(const ColorTripled& hsv, ColorTripled& rgb);
void hsvToRgb(float h, float s, float v, float* r, float* g, float* b);
void hsvToRgb(double h, double s, double v, double* r, double* g, double* b);
// The record forms clamp their inputs to [0, 1]; the pointer forms do not.
void rgbToHsv(const ColorTriplef& rgb, ColorTriplef& hsv);
void rgbToHsv(const ColorTripled& rgb, ColorTripled& hsv);
void rgbToHsv(float r, float g, float b, float* h, float* s, float* v);
void rgbToHsv(double r, double g, double b, double* h, double* s, double* v);

void rgbToHsl(const ColorTriplef& rgb, ColorTriplef& hsl);
void rgbToHsl(const ColorTripled& rgb, ColorTripled& hsl);
void hslToRgb(const ColorTriplef& hsl, ColorTriplef& rgb);
void hslToRgb(const ColorTripled& hsl, ColorTripled& rgb);
float hueToRgb(float p, float q, float t);
double hueToRgb(double p, double q, double t);

// sRGB-encoded RGB to and from XYZ through the given matrix; results clamped to [0, 1].
void rgbToXyz(const ColorTriplef& rgb, ColorTriplef& xyz, const float matrix[3][3]);
void rgbToXyz(const ColorTripled& rgb, ColorTripled& xyz, const double matrix[3][3]);
void xyzToRgb(const ColorTriplef& xyz, ColorTriplef& rgb, const float matrix[3][3]);
void xyzToRgb(const ColorTripled& xyz, ColorTripled& rgb, const double matrix[3][3]);
void xyzToLab(const ColorTriplef& xyz, ColorTriplef& lab, const float white[3]);
void xyzToLab(const ColorTripled& xyz, ColorTripled& lab, const double white[3]);
void labToXyz(const ColorTriplef& lab, ColorTriplef& xyz, const float white[3]);
void labToXyz(const ColorTripled& lab, ColorTripled& xyz, const double white[3]);
// sRGB-encoded RGB to and from Lab (D50).
void rgbToLab(const ColorTriplef& rgb, ColorTriplef& lab);
void rgbToLab(const ColorTripled& rgb, ColorTripled& lab);
void labToRgb(const ColorTriplef& lab, ColorTriplef& rgb);
void labToRgb(const ColorTripled& lab, ColorTripled& rgb);

// Linear RGB (sRGB primaries, D65) to and from XYZ; results clamped to [0, 1].
void linearRgbToXyz(const ColorTriplef& rgb, ColorTriplef& xyz);
void linearRgbToXyz(const ColorTripled& rgb, ColorTripled& xyz);
void linearRgbToXyz(float r, float g, float b, float* x, float* y, float* z);
void linearRgbToXyz(double r, double g, double b, double* x, double* y, double* z);
void xyzToLinearRgb(const ColorTriplef& xyz, ColorTriplef& rgb);
void xyzToLinearRgb(const ColorTripled& xyz, ColorTripled& rgb);
void xyzToLinearRgb(float x, float y, float z, float* r, float* g, float* b);
void xyzToLinearRgb(double x, double y, double z, double* r, double* g, double* b);

// Ink amounts to RGB.
void cmykToRgb(double c, double m, double y, double k, double* r, double* g, double* b);

// CIE L*u*v* with the equal-energy white. Black (no light at all) gives (0, 0, 0).
void xyzToLuv(const ColorTripled& xyz, ColorTripled& luv);
void luvToXyz(const ColorTripled& luv, ColorTripled& xyz);
void linearRgbToLuv(const ColorTripled& rgb, ColorTripled& luv);
void luvToLinearRgb(const ColorTripled& luv, ColorTripled& rgb);
// Lab to and from its polar form; hue in radians, 0 to 2 pi - 1e-6.
void labToLch(const ColorTripled& lab, ColorTripled& lch);
void lchToLab(const ColorTripled& lch, ColorTripled& lab);
// Returns 1 - K. Black gives C = M = Y = 0 and K = 1.
double rgbToCmyk(const ColorTripled& rgb, double cmyk[4]);

template <typename T> class Pixel;

// Pixel operations on 0..255 magnitudes; colour channel k follows a leading opacity sample.
// Black or white, whichever stands out against the source's colour.
void contrastingGray(const Pixel<double>& source, Pixel<double>& target);
// 255 minus each of the three colour samples.
void invertColorSamples(const Pixel<double>& source, Pixel<double>& target);
// Fully opaque opacity (255, or 32768 for 16-bit samples); a pixel without opacity is unchanged.
void setOpaque(Pixel<unsigned char>& pixel);
void setOpaque(Pixel<unsigned short>& pixel);

// The sRGB encoding curve of one linear value (no clamping).
double srgbEncodeValue(double linear);
