#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace testutils {

// What a small test DNG holds. Defaults: a 16 x 12 RGGB mosaic, black 0, white 65535, one
// D65 colour matrix, no linearisation table.
struct TestDngSpec
{
    int width = 32;
    int height = 24;
    // CFA repeat size and its colours, row by row (0 red, 1 green, 2 blue).
    int cfaRows = 2;
    int cfaCols = 2;
    std::vector<uint8_t> cfaPattern = {0, 1, 1, 2};
    // Active area as top, left, bottom, right; all zero: the whole frame.
    int activeArea[4] = {0, 0, 0, 0};
    // Black level repeat and its values, one per repeat cell.
    int blackRepeatRows = 1;
    int blackRepeatCols = 1;
    std::vector<double> blackLevels = {0.0};
    uint32_t whiteLevel = 65535;
    std::vector<uint16_t> linearizationTable;
    // XYZ to camera, row by row; an empty second matrix writes one illuminant only.
    std::vector<double> colorMatrix1 = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
    std::vector<double> colorMatrix2;
    uint16_t illuminant1 = 21;
    uint16_t illuminant2 = 17;
    // As-shot white: a neutral, or else an xy when both are above 0.
    std::vector<double> asShotNeutral = {0.5, 1.0, 0.7};
    double asShotWhiteXY[2] = {0.0, 0.0};
    std::string make = "Strovan";
    std::string model = "Test Camera";
    // Sample at (x, y) of the full frame; by default a value that tells colour and place.
    uint16_t (*pixel)(int x, int y) = nullptr;
};

// The default sample of a test DNG at (x, y).
uint16_t testDngPixel(int x, int y);

// Writes an uncompressed 16-bit CFA DNG with libtiff; true on success.
bool writeTestDng(const QString& path, const TestDngSpec& spec);

// How buildTestDng lays out and encodes a DNG beyond what TestDngSpec holds.
struct TestDngLayout
{
    uint16_t compression = 1; // 1 none, 7 lossless JPEG (one strip), 8 Deflate
    // Deflate: 1, 2, 34892, 34893 for integer samples; 1, 3, 34894, 34895 for float ones.
    uint16_t predictor = 1;
    bool floatSamples = false; // 32-bit floats of the sample / 65535, white level 1
    bool integer32 = false; // with floatSamples: no sample-format tag, so 32-bit integers
    uint32_t rowsPerStrip = 0; // 0: one strip
    uint32_t tileWidth = 0; // with tileLength: tiles instead of strips
    uint32_t tileLength = 0;
    int orientation = 0; // 0: no tag
    double cropOrigin[2] = {0.0, 0.0};
    double cropSize[2] = {0.0, 0.0}; // 0: no crop tags
    double defaultScale[2] = {0.0, 0.0}; // 0: no tag
    uint32_t originalFinalSize[2] = {0, 0}; // 0: no tag
    std::vector<uint8_t> opcodeList2; // empty: no tag
    bool omitColorMatrix = false;
};

// The bytes of a little-endian DNG whose first directory is the CFA image, written without
// libtiff so that every layout the reader takes (and damaged ones) can be made.
std::vector<uint8_t> buildTestDng(const TestDngSpec& spec, const TestDngLayout& layout);
bool writeBytes(const QString& path, const std::vector<uint8_t>& bytes);

// A baseline lossless JPEG (SOF3, one component, predictor 1) of 16-bit samples.
std::vector<uint8_t> encodeLosslessJpeg(const std::vector<uint16_t>& samples, int width, int height);

} // namespace testutils
