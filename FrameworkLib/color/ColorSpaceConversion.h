#pragma once

#include <cstdint>
#include <memory>

class KSImageBuffer;

// Codes by which profile wrappers, transform wrappers and the converter name the RGB
// spaces the converter knows; 0 and 1 mean none.
enum ConversionSpace : int32_t
{
    kConversionNone = 0,
    kConversionProPhoto = 7,
    kConversionSRGB = 8,
    kConversionAdobeRGB = 9,
    kConversionWideGamut = 10,
};

// The tables of one RGB encoding; every array has tableSize entries.
struct ColorSpaceTables
{
    std::unique_ptr<float[]> decode; // encoded i/(N-1) -> linear
    float toXyz[9] = {}; // linear RGB -> XYZ (D50), row-major
    float fromXyz[9] = {};
    std::unique_ptr<float[]> encode; // linear i/(N-1) -> encoded
    std::unique_ptr<int16_t[]> encode16; // encode x 32767, truncated
    std::unique_ptr<uint8_t[]> encode8; // encode x 255, truncated
};

struct LabTables
{
    float chromaSquaredMax = 16.0f;
    float chromaSquaredStep = 0.0f;
    float tangentMax = 1.0f;
    float tangentStep = 0.0f;
    std::unique_ptr<float[]> inverseY; // f^-1 x white Y
    std::unique_ptr<float[]> inverseX;
    std::unique_ptr<float[]> inverseZ;
    std::unique_ptr<float[]> forward; // f(t)
    std::unique_ptr<float[]> arctangent;
    std::unique_ptr<float[]> squareRoot;
    std::unique_ptr<float[]> sine;
    std::unique_ptr<float[]> cosine;
};

// The program's own table-driven converter between ProPhoto, sRGB, Adobe RGB and Wide Gamut
// RGB, XYZ (D50), Lab and LCh. Built once and read-only afterwards, so any number of threads
// use it at once without locks. Colour values: encoded RGB 0..1; XYZ relative to D50 with
// Y = 1 for the white; Lab as L*/100, a*/100, b*/100; LCh as that L, chroma, hue in radians.
class ColorSpaceConversion
{
public:
    // The process-wide engine; a failed build throws and the next call tries again.
    static const ColorSpaceConversion& instance();

    // Every other code reaches the engine through instance(); tests may build their own.
    ColorSpaceConversion();
    ColorSpaceConversion(const ColorSpaceConversion&) = delete;
    ColorSpaceConversion& operator=(const ColorSpaceConversion&) = delete;

    void buildTables();

    float whitePoint[3] = {0.966797f, 1.0f, 0.82518f};
    int32_t tableSize = 65536;
    ColorSpaceTables sRGB;
    ColorSpaceTables adobeRGB;
    ColorSpaceTables proPhoto;
    ColorSpaceTables wideGamut;
    LabTables lab;
    float hueStep = 0.0f;

    // The fourteen fixed matrices, row-major, out = M x in.
    static const float kProPhotoToXyz[9];
    static const float kXyzToProPhoto[9];
    static const float kSRGBToXyz[9];
    static const float kXyzToSRGB[9];
    static const float kAdobeRGBToXyz[9];
    static const float kXyzToAdobeRGB[9];
    static const float kWideGamutToXyz[9];
    static const float kXyzToWideGamut[9];
    static const float kProPhotoToAdobeRGB[9];
    static const float kAdobeRGBToProPhoto[9];
    static const float kProPhotoToSRGB[9];
    static const float kSRGBToProPhoto[9];
    static const float kProPhotoToWideGamut[9];
    static const float kWideGamutToProPhoto[9];

    // True when both codes, as unsigned numbers, exceed 1.
    static bool supportsSpaces(int32_t from, int32_t to);
    // 8 sRGB, 9 Adobe RGB, 10 Wide Gamut, any other code ProPhoto.
    const ColorSpaceTables& spaceTables(int32_t code) const;
    // The engine's nominal maxima: 255, 32767 (16-bit), 1.0.
    static float maxSampleValue(int bytesPerSample);
    static void multiplyMatrices(float out[9], const float a[9], const float b[9]);
    // Linear RGB of from -> linear RGB of to for ProPhoto paired with sRGB, Adobe RGB or Wide
    // Gamut (a source other than 8, 9, 10 counts as ProPhoto); null for every other pair.
    static const float* rgbMatrix(int32_t from, int32_t to);

    // Converts the overlap of the two buffers between ProPhoto and one of 8, 9, 10. False,
    // writing nothing, for any other pair or a layout the tables do not serve.
    bool convertImage(const KSImageBuffer& source, int32_t sourceCode, KSImageBuffer& destination,
                      int32_t destinationCode) const;
    bool convertRgbImage(const KSImageBuffer& source, int32_t sourceCode, KSImageBuffer& destination,
                         int32_t destinationCode) const;

    // Single colours.
    void rgbToXyz(const ColorSpaceTables& t, float r, float g, float b, float& x, float& y, float& z) const;
    void xyzToRgb(const ColorSpaceTables& t, float x, float y, float z, float& r, float& g, float& b) const;
    void xyzToLab(float x, float y, float z, float& l, float& a, float& b) const;
    void labToXyz(float l, float a, float b, float& x, float& y, float& z) const;
    void labToLch(float l, float a, float b, float& c, float& h) const;
    void lchToLab(float l, float c, float h, float& a, float& b) const;
    void rgbToLch(float r, float g, float b, float& l, float& c, float& h) const;
    void lchToSRGB(float l, float c, float h, float& r, float& g, float& b) const;

    // Rows of count pixels of 3 (or, with four, 4) floats; source and destination may be one
    // row. Each returns true.
    bool rgbToXyzRow(const float* source, float* destination, int count, bool four, const float* decode,
                     const float* toXyz) const;
    bool labToXyzRow(const float* source, float* destination, int count, bool four) const;
    bool xyzToLabRow(const float* source, float* destination, int count, bool four) const;
    bool labToLchRow(const float* source, float* destination, int count, bool four) const;
    bool lchToLabRow(const float* source, float* destination, int count, bool four) const;
    bool proPhotoToLchRow(const float* source, float* destination, int count, bool four) const;
    bool linearProPhotoToLabRow(const float* source, float* destination, int count, bool four) const;
    bool linearProPhotoToLchRow(const float* source, float* destination, int count, bool four) const;
    bool lchToLinearProPhotoRow(const float* source, float* destination, int count, bool four) const;

    // The lookup rule of every interpolated table read over 0..1.
    float lookup(const float* table, float v) const;

private:
    float stepLookup(const float* table, float p) const;
    void buildRgbTables(ColorSpaceTables& t, int kind, const float* toXyz, const float* fromXyz) const;
    void buildLabTables();
    void fourthValues(const float* source, float* destination, int count, bool four) const;
};
