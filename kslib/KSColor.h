#pragma once

#include <cstdint>

#include <QString>

class QColor;
template <typename T> class Pixel;

// Converts four 16-bit components from one colour space (KSColor space code) into another.
typedef void (*ColorConversionFunction)(int32_t sourceSpace, const int16_t source[4], int32_t targetSpace,
                                        int16_t target[4]);

// The process-wide conversion that every KSColor conversion goes through. Installed at
// start-up (and again, with the same function, by later filter facades); read from any
// thread. Until one is installed it is identityColorConversion.
void setColorConversionFunction(ColorConversionFunction f);
ColorConversionFunction colorConversionFunction();
// Copies the components when the spaces are equal; leaves the target alone otherwise.
void identityColorConversion(int32_t sourceSpace, const int16_t source[4], int32_t targetSpace, int16_t target[4]);

// A colour as a setting: a colour space and four components of 0..255 magnitudes.
class KSColor
{
public:
    enum Space : int32_t
    {
        RGB = 0,
        HSB = 1,
        CMYK = 2,
        Lab = 3,
        Gray = 4
    };

    int32_t space = RGB;
    int16_t components[4] = {192, 192, 192, 0};

    KSColor() = default;
    explicit KSColor(const QColor& c);
    KSColor(unsigned char r, unsigned char g, unsigned char b);
    // Stored as 16-bit values, not clamped.
    KSColor(int r, int g, int b);
    KSColor(int16_t r, int16_t g, int16_t b);
    // Each clamped to [0, 1], times 255, truncated.
    KSColor(float r, float g, float b);
    // Any space with all four components.
    KSColor(int32_t spaceCode, int16_t c0, int16_t c1, int16_t c2, int16_t c3);

    int componentCount() const;
    // Components beyond the space's count are ignored.
    bool operator==(const KSColor& o) const;
    bool operator!=(const KSColor& o) const { return !(*this == o); }
    // Clamps to the space's ranges and zeroes the unused components; an unknown space
    // gives the default value.
    void normalize();

    void getRgb(unsigned char& r, unsigned char& g, unsigned char& b) const;
    void getRgb(unsigned char rgb[3]) const;
    void getRgbF(double& r, double& g, double& b) const;
    void getRgbF(float& r, float& g, float& b) const;
    void getComponents(int32_t targetSpace, unsigned char out[4]) const;
    void getComponentsF(int32_t targetSpace, double out[4]) const;
    QColor toQColor() const;

    // Writes the colour, converted to the pixel's colour model, into its colour channels.
    void toPixel(Pixel<unsigned char>& p) const;
    void toPixel(Pixel<unsigned short>& p) const;
    void toPixel(Pixel<float>& p) const;
    void toPixel(Pixel<double>& p) const;
    // The converted components as they are (0..255 magnitudes).
    void toPixelUnscaled(Pixel<double>& p) const;
    static void convertPixel(const Pixel<double>& source, Pixel<double>& target);

    // Replaces the value by an RGB colour that stands out against it.
    void contrastingColor();

    static double invertedByteToPercent(int v);
    static int percentToInvertedByte(double p);
    static double byteToPercent(int v);
    static int percentToByte(double p);

    // Stored text form: keyword, then each component followed by one blank ("RGB: 255 0 0 ").
    QString toString() const;
    // Parses the text form; text without a known keyword leaves the value unchanged.
    void fromString(const QString& text);

private:
    // Converted components, from a zeroed buffer.
    void convertTo(int32_t targetSpace, int16_t out[4]) const;
};
