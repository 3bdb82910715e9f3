#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class KSImageBuffer;
class WaveletTransform2D;

// Statistics of one tile, filled by computeImageStatistics and combined over the tiles of
// a render. values by index: 0-2 sums of R, G, B; 3-5 their squares; 6-8 sums over bright
// pixels (luminance >= half scale), 9 their count; 10-12 and 13 the same over the others;
// 15 and 16 the fractions at or above 0.8 and at or below 0.2 of full scale; 17 sampled
// pixels; 18-20 and 21 sums and count over the warm tone window; 22 the tile's area; 30 on
// the wavelet band measures. Channel sums are divided by full scale, squares by its square.
struct BasicStatistics
{
    static constexpr int kMaxValues = 62;
    static constexpr int kHistogramBins = 65536;
    static constexpr int kMeasureBins = 1000;

    explicit BasicStatistics(int capacity = 61, int levels = 2);

    int capacity; // entries of values in use
    int levels; // wavelet levels measured; 0 when the block analysis was off
    std::array<float, kMaxValues> values{};
    std::vector<int> histograms; // R, G, B, luminance: 65,536 bins each
    // Gradient luminance, gradient colour, noise luminance, noise colour: 1,000 bins each,
    // bin 999 holding the number of entries of its block.
    std::vector<float> measures;
    int64_t sampleCount = 0;
    float highestMinimum = 0.0f; // largest min(R, G, B) seen, over full scale
};

// Fills the record from every step-th pixel of every step-th row of a three-channel tile of
// 1, 2 or 4 bytes per sample, then, with requestedLevels >= 1, measures wavelet bands,
// gradients and noise of the tile's top-left block of at most 128 x 128 (at least 64 x 64)
// pixels. Returns the number of sampled pixels (0 for an empty tile, record untouched).
int64_t computeImageStatistics(const KSImageBuffer& image, BasicStatistics& stats, int step, int requestedLevels);

// Band measures of a transform after its forward pass: 3L + 4 values (L its levels).
void analyseWaveletBands(const WaveletTransform2D& transform, std::vector<float>& out, int& outCount);
// |fine x coarse| over the finest detail block of one orientation (kind 1 horizontal,
// 2 vertical, 3 diagonal) against the next coarser block, n x n row-major. Needs two
// levels; other kinds or fewer levels leave out empty.
void interScaleProducts(const WaveletTransform2D& transform, std::vector<float>& out, int kind);
// The ((n - 1) / 2)-th smallest value (the lower median), reordering values.
float selectMedian(float* values, int n);
// Mean of the row maxima (flags 1), the column maxima (2) or both (3) of a side x side array.
float averageOfMaxima(const float* values, int side, int flags);
// Standard deviation of the values below the threshold; 0 when none or not positive.
float deviationBelow(const float* values, int count, float threshold);

// Black and white point and the 0.5 %, 99.5 %, 50 %, 30 % and 70 % points of the
// luminance histogram (65,536 bins of 1 / 32768); defaults 0, 1 and 0, 1, 0.5, 0.3, 0.7.
void keyRangeFromHistogram(const int* luminanceBins, double total, std::array<float, 5>& keyRange, float& black,
                           float& white);
// Seven points per measure block (first used bin, 5, 30, 50, 70, 95 %, last used bin) in
// units of 1 / 10000: 28 values, the block order of BasicStatistics::measures.
void measurePercentiles(const std::vector<float>& measures, std::vector<float>& out);

// The console dump of the statistics that steered a render, for diagnosis.
std::string formatStatistics(const float* colorMatrix, const float* white, const std::array<float, 5>& keyRange,
                             const std::vector<float>& percentiles, float highlightsScale, float softClipScale,
                             float temperature, float tint);
void printStatistics(const float* colorMatrix, const float* white, const std::array<float, 5>& keyRange,
                     const std::vector<float>& percentiles, float highlightsScale, float softClipScale,
                     float temperature, float tint);
