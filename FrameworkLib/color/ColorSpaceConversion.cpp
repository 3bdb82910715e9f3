#include "FrameworkLib/color/ColorSpaceConversion.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "kslib/KSImageBuffer.h"

// clang-format off
const float ColorSpaceConversion::kProPhotoToXyz[9] = {0.7976749f, 0.1351917f, 0.0313534f, 0.2880402f, 0.7118741f,
                                                       0.0000857f, 0.0f, 0.0f, 0.82521f};
const float ColorSpaceConversion::kXyzToProPhoto[9] = {1.3459433f, -0.2556075f, -0.0511118f, -0.5445989f, 1.5081673f,
                                                       0.0205351f, 0.0f, 0.0f, 1.2118129f};
const float ColorSpaceConversion::kSRGBToXyz[9] = {0.4360747f, 0.3850649f, 0.1430804f, 0.2225045f, 0.7168786f,
                                                   0.0606169f, 0.0139322f, 0.0971045f, 0.7141733f};
const float ColorSpaceConversion::kXyzToSRGB[9] = {3.133856f, -1.6168667f, -0.4906146f, -0.9787684f, 1.9161415f,
                                                   0.033454f, 0.0719453f, -0.2289914f, 1.4052427f};
const float ColorSpaceConversion::kAdobeRGBToXyz[9] = {0.6097559f, 0.2052401f, 0.149224f, 0.3111242f, 0.625656f,
                                                       0.0632197f, 0.0194811f, 0.0608902f, 0.7448387f};
const float ColorSpaceConversion::kXyzToAdobeRGB[9] = {1.9624274f, -0.6105343f, -0.3413404f, -0.9787684f, 1.9161415f,
                                                       0.033454f, 0.0286869f, -0.1406752f, 1.3487655f};
const float ColorSpaceConversion::kWideGamutToXyz[9] = {0.7161046f, 0.1009296f, 0.1471858f, 0.2581874f, 0.7249378f,
                                                        0.0168748f, 0.0f, 0.0517813f, 0.7734287f};
const float ColorSpaceConversion::kXyzToWideGamut[9] = {1.4628067f, -0.1840623f, -0.2743606f, -0.5217933f, 1.4472381f,
                                                        0.0677227f, 0.0349342f, -0.096893f, 1.28841f};
const float ColorSpaceConversion::kProPhotoToAdobeRGB[9] = {1.389574f, -0.16941218f, -0.2201619f, -0.22866002f,
                                                            1.2315756f, -0.0029155274f, -0.017641254f, -0.09634462f,
                                                            1.1139859f};
const float ColorSpaceConversion::kAdobeRGBToProPhoto[9] = {0.7401463f, 0.11322789f, 0.14657483f, 0.13747488f,
                                                            0.83317477f, 0.029350352f, 0.023610778f, 0.07385218f,
                                                            0.90253705f};
const float ColorSpaceConversion::kProPhotoToSRGB[9] = {2.0338497f, -0.7271739f, -0.3066758f, -0.22871158f, 1.2316481f,
                                                        -0.002936471f, -0.008557031f, -0.15331171f, 1.1618687f};
const float ColorSpaceConversion::kSRGBToProPhoto[9] = {0.52938473f, 0.33004975f, 0.14056551f, 0.09834463f, 0.8734896f,
                                                        0.028165743f, 0.016875697f, 0.117690094f, 0.8654342f};
const float ColorSpaceConversion::kProPhotoToWideGamut[9] = {1.11383f, 0.06673f, -0.18056f, 0.00064f, 0.95971f,
                                                             0.03965f, -0.00004f, -0.06425f, 1.0643f};
const float ColorSpaceConversion::kWideGamutToProPhoto[9] = {0.89784f, -0.0521f, 0.15426f, -0.0006f, 1.03942f,
                                                             -0.03882f, 0.0f, 0.06275f, 0.93725f};
// clang-format on

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.57079637f;
constexpr float kThreeHalvesPi = 4.71238899f;
constexpr float kTwoPi = 6.28318548f;
constexpr float kQuarterPi = 0.785398185f;

enum CurveKind
{
    kCurveSRGB,
    kCurveProPhoto,
    kCurvePower
};

float clampUnit(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

template <class T> float readSample(const unsigned char* p)
{
    return float(*reinterpret_cast<const T*>(p));
}

// One row of the overlap: decode, matrix, encode. Source and destination sample types are
// template arguments so that the inner loops carry no per-sample branch on the format.
template <class S, class D> struct RowConverter
{
    static constexpr bool kFloatSource = std::is_same<S, float>::value;
    static constexpr bool kFloatDestination = std::is_same<D, float>::value;

    const float* decode;
    const ColorSpaceTables* tables;
    float matrix[9]; // pre-scaled by N-1: its results are table positions
    float J, P, destinationMax, R;
    bool carryAlpha;
    int sourcePixelBytes, destinationPixelBytes, sourceAlphaOffset, destinationAlphaOffset;

    void run(const unsigned char* s, unsigned char* d, int w, float* colour, float* alpha) const
    {
        for (int k = 0; k < w; ++k, s += sourcePixelBytes) {
            for (int c = 0; c < 3; ++c)
                colour[3 * k + c] = readSample<S>(s + c * int(sizeof(S)));
            if (carryAlpha)
                alpha[k] = readSample<S>(s + sourceAlphaOffset) * P;
        }
        for (int k = 0; k < 3 * w; ++k) {
            const float x = std::min(R, std::max(0.0f, colour[k] * J));
            const int i = int(x);
            if (kFloatSource) {
                const float f = x - float(i);
                colour[k] = f * decode[i + 1] + (1.0f - f) * decode[i];
            } else {
                colour[k] = decode[i];
            }
        }
        const float* M = matrix;
        for (int k = 0; k < w; ++k, d += destinationPixelBytes) {
            const float r = colour[3 * k], g = colour[3 * k + 1], b = colour[3 * k + 2];
            const float y[3] = {M[2] * b + (M[1] * g + M[0] * r), M[5] * b + (M[4] * g + M[3] * r),
                                M[8] * b + (M[7] * g + M[6] * r)};
            D* out = reinterpret_cast<D*>(d);
            for (int c = 0; c < 3; ++c) {
                const float p = std::min(R, std::max(0.0f, y[c]));
                const int i = int(p);
                if (std::is_same<D, uint8_t>::value) {
                    out[c] = D(tables->encode8[size_t(i)]);
                } else if (std::is_same<D, uint16_t>::value) {
                    out[c] = D(tables->encode16[size_t(i)]);
                } else {
                    const float f = p - float(i);
                    const float v = f * tables->encode[size_t(i) + 1] + (1.0f - f) * tables->encode[size_t(i)];
                    out[c] = D(destinationMax == 1.0f ? v : v * destinationMax);
                }
            }
            if (carryAlpha) {
                D* a = reinterpret_cast<D*>(d + destinationAlphaOffset);
                if (kFloatDestination)
                    *a = D(alpha[k] * destinationMax);
                else
                    *a = D(std::trunc(std::min(alpha[k] * destinationMax, destinationMax) + 0.49f));
            }
        }
    }
};

template <class S, class D>
void convertRows(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& region, const float* decode,
                 const ColorSpaceTables& tables, const float* matrix, int tableSize)
{
    RowConverter<S, D> conv;
    const float G = float(tableSize - 1);
    conv.decode = decode;
    conv.tables = &tables;
    for (int k = 0; k < 9; ++k)
        conv.matrix[k] = matrix[k] * G;
    conv.J = G / float(source.maxValue);
    conv.P = 1.0f / float(source.maxValue);
    conv.R = float(tableSize - 2);
    conv.destinationMax = float(destination.maxValue);
    const unsigned char* s0 = source.PixelAddress(region.left, region.top);
    unsigned char* d0 = destination.PixelAddress(region.left, region.top);
    // In place, the alpha samples are already where they belong.
    conv.carryAlpha = source.organization.hasOpacity && destination.organization.hasOpacity
        && static_cast<const void*>(s0) != static_cast<const void*>(d0);
    conv.sourcePixelBytes = source.pixelBytes;
    conv.destinationPixelBytes = destination.pixelBytes;
    conv.sourceAlphaOffset = source.organization.OpacityIndex() * source.sampleBytes;
    conv.destinationAlphaOffset = destination.organization.OpacityIndex() * destination.sampleBytes;

    const int w = region.Width();
    std::vector<float> colour(size_t(w) * 3);
    std::vector<float> alpha(conv.carryAlpha ? size_t(w) : 0);
    for (int y = region.top; y < region.bottom; ++y)
        conv.run(source.PixelAddress(region.left, y), destination.PixelAddress(region.left, y), w, colour.data(),
                 alpha.data());
}

template <class S>
void convertFrom(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& region, const float* decode,
                 const ColorSpaceTables& tables, const float* matrix, int tableSize)
{
    switch (destination.sampleBytes) {
    case 1: convertRows<S, uint8_t>(source, destination, region, decode, tables, matrix, tableSize); break;
    case 2: convertRows<S, uint16_t>(source, destination, region, decode, tables, matrix, tableSize); break;
    default: convertRows<S, float>(source, destination, region, decode, tables, matrix, tableSize); break;
    }
}

bool servableLayout(const KSImageBuffer& b)
{
    const int n = b.sampleBytes;
    return (n == 1 || n == 2 || n == 4) && !b.organization.IsPlanar()
        && !(b.organization.hasOpacity && !b.organization.opacityLast) && b.data != nullptr;
}

} // namespace

const ColorSpaceConversion& ColorSpaceConversion::instance()
{
    static const ColorSpaceConversion engine;
    return engine;
}

ColorSpaceConversion::ColorSpaceConversion()
{
    hueStep = 6.2831855f / float(tableSize - 1);
    buildTables();
}

void ColorSpaceConversion::buildRgbTables(ColorSpaceTables& t, int kind, const float* toXyz, const float* fromXyz) const
{
    const size_t n = size_t(tableSize);
    t = ColorSpaceTables();
    std::copy(toXyz, toXyz + 9, t.toXyz);
    std::copy(fromXyz, fromXyz + 9, t.fromXyz);
    t.decode.reset(new float[n]);
    t.encode.reset(new float[n]);
    t.encode16.reset(new int16_t[n]);
    t.encode8.reset(new uint8_t[n]);
    const float last = float(tableSize - 1);
    for (size_t i = 0; i < n; ++i) {
        if (kind == kCurvePower) {
            const float u = float(i) / last;
            t.decode[i] = std::pow(u, 2.19921875f);
            t.encode[i] = std::pow(u, 0.454706937f);
            continue;
        }
        const double x = double(i) / double(last);
        const double y = double(float(i) / last);
        double dec, enc;
        if (kind == kCurveSRGB) {
            const double base = x * 0.9478672985781991 + 0.05213270142180095;
            dec = x >= 0.04045 ? (base > 0.0 ? std::pow(base, 2.4) : 0.0) : x * 0.07739938080495357;
            enc = y >= 0.0031308072830676832 ? (y > 0.0 ? 1.055 * std::pow(y, 0.41666666666666669) : 0.0) - 0.055
                                             : y * 12.92;
        } else {
            dec = x >= 0.001953125 ? (x > 0.0 ? std::pow(x, 1.8) : 0.0) : x * 0.0625;
            enc = y >= 1.3283547413576109e-05 ? (y > 0.0 ? std::pow(y, 0.55555555555555558) : 0.0) : y * 16.0;
        }
        t.decode[i] = clampUnit(float(dec));
        t.encode[i] = clampUnit(float(enc));
    }
    for (size_t i = 0; i < n; ++i) {
        t.encode8[i] = uint8_t(t.encode[i] * 255.0f);
        t.encode16[i] = int16_t(t.encode[i] * 32767.0f);
    }
}

void ColorSpaceConversion::buildLabTables()
{
    const size_t n = size_t(tableSize);
    lab = LabTables();
    lab.inverseY.reset(new float[n]);
    lab.inverseX.reset(new float[n]);
    lab.inverseZ.reset(new float[n]);
    lab.forward.reset(new float[n]);
    lab.arctangent.reset(new float[n]);
    lab.squareRoot.reset(new float[n]);
    lab.sine.reset(new float[n]);
    lab.cosine.reset(new float[n]);
    const float step = 1.0f / float(tableSize - 1);
    lab.chromaSquaredStep = lab.chromaSquaredMax / float(tableSize - 1);
    lab.tangentStep = lab.tangentMax / float(tableSize - 1);
    hueStep = 6.2831855f / float(tableSize - 1);
    for (size_t i = 0; i < n; ++i) {
        const float u = float(i) * step;
        lab.forward[i] = u > 0.0088564f ? std::pow(u, 0.333333f) : 7.787037f * u + 0.13793f;
        const float w = u > 0.206896f ? u * u * u : (u - 0.137931f) * 0.1284185f;
        lab.inverseX[i] = w * whitePoint[0];
        lab.inverseY[i] = w * whitePoint[1];
        lab.inverseZ[i] = w * whitePoint[2];
        lab.squareRoot[i] = std::sqrt(float(i) * lab.chromaSquaredStep);
        lab.arctangent[i] = std::atan(float(i) * lab.tangentStep);
        lab.sine[i] = std::sin(float(i) * hueStep);
        lab.cosine[i] = std::cos(float(i) * hueStep);
    }
}

void ColorSpaceConversion::buildTables()
{
    buildRgbTables(sRGB, kCurveSRGB, kSRGBToXyz, kXyzToSRGB);
    buildRgbTables(proPhoto, kCurveProPhoto, kProPhotoToXyz, kXyzToProPhoto);
    buildRgbTables(adobeRGB, kCurvePower, kAdobeRGBToXyz, kXyzToAdobeRGB);
    buildRgbTables(wideGamut, kCurvePower, kWideGamutToXyz, kXyzToWideGamut);
    buildLabTables();
}

bool ColorSpaceConversion::supportsSpaces(int32_t from, int32_t to)
{
    return uint32_t(from) > 1u && uint32_t(to) > 1u;
}

const ColorSpaceTables& ColorSpaceConversion::spaceTables(int32_t code) const
{
    switch (code) {
    case kConversionSRGB: return sRGB;
    case kConversionAdobeRGB: return adobeRGB;
    case kConversionWideGamut: return wideGamut;
    default: return proPhoto;
    }
}

float ColorSpaceConversion::maxSampleValue(int bytesPerSample)
{
    return bytesPerSample == 1 ? 255.0f : (bytesPerSample == 2 ? 32767.0f : 1.0f);
}

void ColorSpaceConversion::multiplyMatrices(float out[9], const float a[9], const float b[9])
{
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = ((0.0f + a[3 * i] * b[j]) + a[3 * i + 1] * b[3 + j]) + a[3 * i + 2] * b[6 + j];
    std::copy(r, r + 9, out);
}

const float* ColorSpaceConversion::rgbMatrix(int32_t from, int32_t to)
{
    const bool fromOther = from == kConversionSRGB || from == kConversionAdobeRGB || from == kConversionWideGamut;
    if (fromOther) {
        if (to != kConversionProPhoto)
            return nullptr;
        return from == kConversionSRGB ? kSRGBToProPhoto
                                       : (from == kConversionAdobeRGB ? kAdobeRGBToProPhoto : kWideGamutToProPhoto);
    }
    switch (to) {
    case kConversionSRGB: return kProPhotoToSRGB;
    case kConversionAdobeRGB: return kProPhotoToAdobeRGB;
    case kConversionWideGamut: return kProPhotoToWideGamut;
    default: return nullptr;
    }
}

bool ColorSpaceConversion::convertImage(const KSImageBuffer& source, int32_t sourceCode, KSImageBuffer& destination,
                                        int32_t destinationCode) const
{
    const bool sourceKnown = sourceCode >= kConversionProPhoto && sourceCode <= kConversionWideGamut;
    if (sourceKnown) {
        const bool accepted = sourceCode == kConversionProPhoto
            ? (destinationCode >= kConversionSRGB && destinationCode <= kConversionWideGamut)
            : destinationCode == kConversionProPhoto;
        if (!accepted)
            return false;
    }
    return convertRgbImage(source, sourceCode, destination, destinationCode);
}

bool ColorSpaceConversion::convertRgbImage(const KSImageBuffer& source, int32_t sourceCode, KSImageBuffer& destination,
                                           int32_t destinationCode) const
{
    if (source.organization.channelCount < 3 || destination.organization.channelCount < 3)
        return false;
    if (source.organization.colorChannels < 3 || destination.organization.colorChannels < 3)
        return false;
    if (!servableLayout(source) || !servableLayout(destination) || source.maxValue <= 0 || destination.maxValue <= 0)
        return false;
    // encode16 holds 0..32767: a 16-bit destination on the 0..65535 scale would come out at
    // half brightness, so it is left to the colour-management library.
    if (destination.sampleBytes == 2 && destination.maxValue != 0x8000)
        return false;
    const float* matrix = rgbMatrix(sourceCode, destinationCode);
    if (!matrix)
        return false;
    const IntRect region = source.bounds.Intersection(destination.bounds);
    if (region.IsEmpty())
        return true;
    const float* decode = spaceTables(sourceCode).decode.get();
    const ColorSpaceTables& tables = spaceTables(destinationCode);
    switch (source.sampleBytes) {
    case 1: convertFrom<uint8_t>(source, destination, region, decode, tables, matrix, tableSize); break;
    case 2: convertFrom<uint16_t>(source, destination, region, decode, tables, matrix, tableSize); break;
    default: convertFrom<float>(source, destination, region, decode, tables, matrix, tableSize); break;
    }
    return true;
}

float ColorSpaceConversion::lookup(const float* table, float v) const
{
    if (!(v > 0.0f)) // NaN reads the first entry too
        return table[0];
    if (v >= 1.0f)
        return table[tableSize - 1];
    return stepLookup(table, v * float(tableSize - 1));
}

float ColorSpaceConversion::stepLookup(const float* table, float p) const
{
    int i = int(p);
    if (i > tableSize - 2)
        i = tableSize - 2;
    const float t = p - float(i);
    return t * table[i + 1] + (1.0f - t) * table[i];
}

void ColorSpaceConversion::rgbToXyz(const ColorSpaceTables& t, float r, float g, float b, float& x, float& y,
                                    float& z) const
{
    const float* D = t.decode.get();
    const float* M = t.toXyz;
    const float lr = lookup(D, r), lg = lookup(D, g), lb = lookup(D, b);
    x = M[0] * lr + M[1] * lg + M[2] * lb;
    y = M[3] * lr + M[4] * lg + M[5] * lb;
    z = M[6] * lr + M[7] * lg + M[8] * lb;
}

void ColorSpaceConversion::xyzToRgb(const ColorSpaceTables& t, float x, float y, float z, float& r, float& g,
                                    float& b) const
{
    const float* M = t.fromXyz;
    const float* E = t.encode.get();
    const float lr = M[0] * x + M[1] * y + M[2] * z;
    const float lg = M[3] * x + M[4] * y + M[5] * z;
    const float lb = M[6] * x + M[7] * y + M[8] * z;
    r = lookup(E, lr);
    g = lookup(E, lg);
    b = lookup(E, lb);
}

void ColorSpaceConversion::xyzToLab(float x, float y, float z, float& l, float& a, float& b) const
{
    const float fx = lookup(lab.forward.get(), x / whitePoint[0]);
    const float fy = lookup(lab.forward.get(), y / whitePoint[1]);
    const float fz = lookup(lab.forward.get(), z / whitePoint[2]);
    l = clampUnit(1.16f * fy - 0.16f);
    a = (fx - fy) * 5.0f;
    b = (fy - fz) * 2.0f;
}

void ColorSpaceConversion::labToXyz(float l, float a, float b, float& x, float& y, float& z) const
{
    const float fy = (l + 0.16f) / 1.16f;
    y = lookup(lab.inverseY.get(), fy);
    const float fx = a / 5.0f + fy;
    x = lookup(lab.inverseX.get(), fx);
    const float fz = fy - 0.5f * b;
    z = lookup(lab.inverseZ.get(), fz);
}

void ColorSpaceConversion::labToLch(float, float a, float b, float& c, float& h) const
{
    const float s = b * b + a * a;
    if (!(s > 0.0f))
        c = lab.squareRoot[0];
    else if (s >= lab.chromaSquaredMax)
        c = lab.squareRoot[size_t(tableSize - 1)];
    else
        c = stepLookup(lab.squareRoot.get(), s / lab.chromaSquaredStep);

    if (b == 0.0f) {
        h = a < 0.0f ? kPi : 0.0f;
    } else if (a == 0.0f) {
        h = b > 0.0f ? kHalfPi : kThreeHalvesPi;
    } else {
        const float r = std::fabs(b / a);
        const float x = r > 1.0f ? 1.0f / r : r;
        float m;
        if (!(x > 0.0f))
            m = 0.0f;
        else if (x >= 1.0f)
            m = kQuarterPi;
        else
            m = stepLookup(lab.arctangent.get(), x / lab.tangentStep);
        const float theta = r > 1.0f ? kHalfPi - m : m;
        if (a > 0.0f)
            h = b >= 0.0f ? theta : kTwoPi - theta;
        else
            h = b >= 0.0f ? kPi - theta : kPi + theta;
    }
}

void ColorSpaceConversion::lchToLab(float, float c, float h, float& a, float& b) const
{
    float cs, sn;
    if (!(h >= 0.0f)) {
        cs = lab.cosine[0];
        sn = lab.sine[0];
    } else if (h >= kTwoPi) {
        cs = lab.cosine[size_t(tableSize - 1)];
        sn = lab.sine[size_t(tableSize - 1)];
    } else {
        const float p = h * (1.0f / hueStep);
        cs = stepLookup(lab.cosine.get(), p);
        sn = stepLookup(lab.sine.get(), p);
    }
    a = cs * c;
    b = sn * c;
}

void ColorSpaceConversion::rgbToLch(float r, float g, float b, float& l, float& c, float& h) const
{
    float x, y, z, a, bb;
    rgbToXyz(sRGB, r, g, b, x, y, z);
    xyzToLab(x, y, z, l, a, bb);
    labToLch(l, a, bb, c, h);
}

void ColorSpaceConversion::lchToSRGB(float l, float c, float h, float& r, float& g, float& b) const
{
    float a, bb, x, y, z;
    lchToLab(l, c, h, a, bb);
    labToXyz(l, a, bb, x, y, z);
    xyzToRgb(sRGB, x, y, z, r, g, b);
}

void ColorSpaceConversion::fourthValues(const float* source, float* destination, int count, bool four) const
{
    if (!four || source == destination)
        return;
    for (int k = 0; k < count; ++k)
        destination[4 * k + 3] = source[4 * k + 3];
}

bool ColorSpaceConversion::rgbToXyzRow(const float* source, float* destination, int count, bool four,
                                       const float* decode, const float* toXyz) const
{
    const int step = four ? 4 : 3;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float lr = lookup(decode, source[i]), lg = lookup(decode, source[i + 1]),
                    lb = lookup(decode, source[i + 2]);
        destination[i] = toXyz[0] * lr + toXyz[1] * lg + toXyz[2] * lb;
        destination[i + 1] = toXyz[3] * lr + toXyz[4] * lg + toXyz[5] * lb;
        destination[i + 2] = toXyz[6] * lr + toXyz[7] * lg + toXyz[8] * lb;
    }
    return true;
}

bool ColorSpaceConversion::labToXyzRow(const float* source, float* destination, int count, bool four) const
{
    const int step = four ? 4 : 3;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float l = source[i], a = source[i + 1], b = source[i + 2];
        labToXyz(l, a, b, destination[i], destination[i + 1], destination[i + 2]);
    }
    fourthValues(source, destination, count, four);
    return true;
}

bool ColorSpaceConversion::xyzToLabRow(const float* source, float* destination, int count, bool four) const
{
    const int step = four ? 4 : 3;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float x = source[i], y = source[i + 1], z = source[i + 2];
        xyzToLab(x, y, z, destination[i], destination[i + 1], destination[i + 2]);
    }
    fourthValues(source, destination, count, four);
    return true;
}

bool ColorSpaceConversion::labToLchRow(const float* source, float* destination, int count, bool four) const
{
    const int step = four ? 4 : 3;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float l = source[i], a = source[i + 1], b = source[i + 2];
        float c, unused;
        labToLch(l, a, b, c, unused);
        float h;
        if (a != 0.0f) {
            h = std::atan(b / a);
            if (a < 0.0f)
                h += 3.14159f;
            else if (b < 0.0f)
                h += 6.28318f;
        } else if (b != 0.0f) {
            h = b > 0.0f ? 1.570795f : 4.712385f;
        } else {
            h = 0.0f;
        }
        destination[i] = l;
        destination[i + 1] = c;
        destination[i + 2] = h;
    }
    fourthValues(source, destination, count, four);
    return true;
}

bool ColorSpaceConversion::lchToLabRow(const float* source, float* destination, int count, bool four) const
{
    const int step = four ? 4 : 3;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float l = source[i], c = source[i + 1], h = source[i + 2];
        float a, b;
        lchToLab(l, c, h, a, b);
        destination[i] = l;
        destination[i + 1] = a;
        destination[i + 2] = b;
    }
    fourthValues(source, destination, count, four);
    return true;
}

bool ColorSpaceConversion::proPhotoToLchRow(const float* source, float* destination, int count, bool four) const
{
    if (count <= 0)
        return true;
    rgbToXyzRow(source, destination, count, four, proPhoto.decode.get(), proPhoto.toXyz);
    xyzToLabRow(destination, destination, count, four);
    return labToLchRow(destination, destination, count, four);
}

bool ColorSpaceConversion::linearProPhotoToLabRow(const float* source, float* destination, int count, bool four) const
{
    if (count <= 0)
        return true;
    const int step = four ? 4 : 3;
    const float* M = proPhoto.toXyz;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float r = source[i], g = source[i + 1], b = source[i + 2];
        destination[i] = M[0] * r + M[1] * g + M[2] * b;
        destination[i + 1] = M[3] * r + M[4] * g + M[5] * b;
        destination[i + 2] = M[6] * r + M[7] * g + M[8] * b;
    }
    fourthValues(source, destination, count, four);
    return xyzToLabRow(destination, destination, count, four);
}

bool ColorSpaceConversion::linearProPhotoToLchRow(const float* source, float* destination, int count, bool four) const
{
    if (count <= 0)
        return true;
    linearProPhotoToLabRow(source, destination, count, four);
    return labToLchRow(destination, destination, count, four);
}

bool ColorSpaceConversion::lchToLinearProPhotoRow(const float* source, float* destination, int count, bool four) const
{
    if (count <= 0)
        return true;
    lchToLabRow(source, destination, count, four);
    labToXyzRow(destination, destination, count, four);
    const int step = four ? 4 : 3;
    const float* M = proPhoto.fromXyz;
    for (int k = 0, i = 0; k < count; ++k, i += step) {
        const float x = destination[i], y = destination[i + 1], z = destination[i + 2];
        destination[i] = M[0] * x + M[1] * y + M[2] * z;
        destination[i + 1] = M[3] * x + M[4] * y + M[5] * z;
        destination[i + 2] = M[6] * x + M[7] * y + M[8] * z;
    }
    return true;
}
