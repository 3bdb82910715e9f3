#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

#include "FrameworkLib/raw/CfaPattern.h"

struct RawSizeProbe;
class ColorSpaceMatrixTable;

// Fills the n x n pattern (n taken from its row count) from the raw decoder's 32-bit filter
// word. n = 2 reads the word's lowest byte, n = 4 gives each cell the decoder's own colour; n = 8 repeats each row's
// first two cells. keepFourth keeps code 3 (a second green or a fourth colour) for n = 2 and 4,
// otherwise it becomes 1. A word of 999 or less other than 1 and 9 (full-colour data) fills
// every cell with 4. Other n leave the pattern as it is.
void cfaPatternFromFilters(uint32_t filters, bool keepFourth, CfaPattern& pattern);

// The colour the raw decoder gives the cell at (row, col) of its filter word, for any row and
// column (negative ones too): 16 rows of 2 columns.
int filterColor(uint32_t filters, int row, int col);

// The image sizes and identification of an opened raw file that the visible size needs.
struct RawFrameSizes
{
    int rawWidth = 0;
    int rawHeight = 0;
    int width = 0;
    int height = 0;
    int leftMargin = 0;
    int topMargin = 0;
    QString make;
    QString model;
};

// Visible width and height of the raw frame; the one camera that stores half its rows gets
// its height doubled, once per record.
void computeRawVisibleSize(RawSizeProbe& record, const RawFrameSizes& sizes);

// The conversion matrix from one working colour space to another (codes of ColorSpaceCode),
// chromatically adapted between their whites; the identity for equal codes.
std::array<double, 9> colorSpaceConversionMatrix(const ColorSpaceMatrixTable& table, int from, int to);

std::array<float, 12> multiplyMatrix3x3By3x4(const std::array<float, 9>& m, const std::array<float, 12>& c);

// A tone table of count entries (entry i for x = i / (count - 1), values 0..count - 1): the
// base tone curve, with highlight compression before it for a negative change s in stops.
void buildToneCurveTable(std::vector<int>& table, int count, float s);
// A gain of 2^s with a parabolic toe at the black point (s not negative).
void buildGainTable(std::vector<int>& table, int count, float s);

// The arrangement of a two-by-two Bayer block at offset (x, y) of the pattern.
enum BayerPhaseCode : int
{
    kBayerPhaseNone = -1,
    kBayerPhaseRGGB = 74,
    kBayerPhaseGRBG = 1021,
    kBayerPhaseGBRG = 1201,
    kBayerPhaseBGGR = 2110,
};
int bayerPhase(const CfaPattern& pattern, int x, int y);
