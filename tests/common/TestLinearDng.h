#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutils {

// A small uncompressed DNG for the rendered road: linear data of 1 to 4 samples per pixel, or
// a one-plane mosaic of any pattern and layout, 16-bit or float samples.
struct TestLinearDng
{
    int width = 8;
    int height = 6;
    int samples = 3; // per pixel; a mosaic has 1
    // Mosaic: the repeat, its cell colours row by row, the colour of each plane, the layout.
    bool mosaic = false;
    int cfaRows = 2;
    int cfaCols = 2;
    std::vector<uint8_t> cfaPattern;
    std::vector<uint8_t> planeColors = {0, 1, 2};
    int cfaLayout = 1;
    bool floatSamples = false;
    // Sample (x, y, plane) on the 0..1 scale: 16-bit files store round(v x 65535), float
    // files v itself (NaN and infinities included).
    float (*value)(int x, int y, int plane) = nullptr;
    std::vector<float> values; // used when value is null: width x height x samples
    double black = 0.0; // in stored units
    double white = 0.0; // 0: 65535, or 1 for float samples
    std::vector<double> colorMatrix1 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> colorMatrix2;
    std::vector<double> forwardMatrix1;
    std::vector<double> forwardMatrix2;
    uint16_t illuminant1 = 21;
    uint16_t illuminant2 = 17;
    std::vector<double> asShotNeutral = {1, 1, 1};
    double asShotWhiteXY[2] = {0.0, 0.0}; // written when the neutral is empty
    double baselineExposure = 0.0; // written when not 0
    std::vector<float> profileToneCurve; // (x, y) pairs; written when not empty
    int defaultBlackRender = -1; // written when 0 or 1
    std::string make = "Strovan";
    std::string model = "Linear Camera";
    std::vector<uint8_t> opcodeLists[3];
};

std::vector<uint8_t> buildLinearDng(const TestLinearDng& spec);

// An opcode list of the given opcodes, each (id, flags, parameter bytes), big-endian.
struct TestOpcode
{
    uint32_t id;
    uint32_t flags;
    std::vector<uint8_t> params;
};
std::vector<uint8_t> buildOpcodeList(const std::vector<TestOpcode>& opcodes);

// Big-endian parameter writers.
void putBE32(std::vector<uint8_t>& b, uint32_t v);
void putBEDouble(std::vector<uint8_t>& b, double v);
void putBEFloat(std::vector<uint8_t>& b, float v);

} // namespace testutils
