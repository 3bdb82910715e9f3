#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>

#include "GenFilter/filters/ImageStatistics.h"
#include "GenFilter/filters/WaveletTransform2D.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kBlockSide = 128;
constexpr int kMinBlockSide = 64;

int histogramBin(float v)
{
    const float scaled = std::floor(v * 32768.0f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 65535.0f ? 65535 : int(scaled);
}

int measureBin(float v)
{
    const float scaled = std::floor(v * 10000.0f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 998.0f ? 998 : int(scaled);
}

template <typename T> float fullScale()
{
    return sizeof(T) == 1 ? 255.0f : sizeof(T) == 2 ? 65535.0f : 1.0f;
}

template <typename T> T sampleAt(const KSImageBuffer& image, int x, int y, int k)
{
    return *reinterpret_cast<const T*>(image.SampleAddress(x, y, k));
}

struct Sums
{
    double rgb[3] = {0, 0, 0};
    double squares[3] = {0, 0, 0};
    double bright[4] = {0, 0, 0, 0}; // count, B, G, R
    double dark[4] = {0, 0, 0, 0};
    double tone[4] = {0, 0, 0, 0};
    double veryBright = 0;
    double veryDark = 0;
    int64_t count = 0;
};

void addClass(double* sums, float r, float g, float b)
{
    sums[0] += 1;
    sums[1] += b;
    sums[2] += g;
    sums[3] += r;
}

// The warm tone window, on darknesses (1 - value / full scale).
bool inToneWindow(float r, float g, float b, float J)
{
    const float dR = 1.0f - r / J;
    const float dG = 1.0f - g / J;
    const float dB = 1.0f - b / J;
    return dG > 0.0f && dR <= 0.5f * dG && dR >= dG / 5.0f && dB >= dG && double(dB) < 0.7
        && double(dB) - double(dG) <= 0.2;
}

template <typename T> int64_t samplePass(const KSImageBuffer& image, BasicStatistics& stats, int step)
{
    const float J = fullScale<T>();
    const IntRect& rect = image.bounds;
    int* hist = stats.histograms.data();
    Sums s;
    float highestMinimum = stats.highestMinimum * J;
    for (int y = rect.top; y < rect.bottom; y += step)
        for (int x = rect.left; x < rect.right; x += step) {
            const T R = sampleAt<T>(image, x, y, 0);
            const T G = sampleAt<T>(image, x, y, 1);
            const T B = sampleAt<T>(image, x, y, 2);
            float lum;
            if constexpr (sizeof(T) < 4) {
                const int l = (3 * int(R) + 6 * int(G) + int(B)) / 10;
                ++hist[R];
                ++hist[BasicStatistics::kHistogramBins + G];
                ++hist[2 * BasicStatistics::kHistogramBins + B];
                ++hist[3 * BasicStatistics::kHistogramBins + l];
                lum = float(l);
            } else {
                lum = 0.3f * R + 0.6f * G + 0.1f * B;
                ++hist[histogramBin(R)];
                ++hist[BasicStatistics::kHistogramBins + histogramBin(G)];
                ++hist[2 * BasicStatistics::kHistogramBins + histogramBin(B)];
                ++hist[3 * BasicStatistics::kHistogramBins + histogramBin(lum)];
            }
            const float r = float(R), g = float(G), b = float(B);
            addClass(lum >= 0.5f * J ? s.bright : s.dark, r, g, b);
            if (lum >= 0.8f * J)
                s.veryBright += 1;
            if (lum <= 0.2f * J)
                s.veryDark += 1;
            if (inToneWindow(r, g, b, J))
                addClass(s.tone, r, g, b);
            s.rgb[0] += r;
            s.rgb[1] += g;
            s.rgb[2] += b;
            s.squares[0] += double(r) * r;
            s.squares[1] += double(g) * g;
            s.squares[2] += double(b) * b;
            highestMinimum = std::max(highestMinimum, std::min({r, g, b}));
            ++s.count;
        }
    stats.highestMinimum = highestMinimum / J;
    if (s.count > 0) {
        float* v = stats.values.data();
        const double J2 = double(J) * J;
        for (int c = 0; c < 3; ++c) {
            v[c] = float(s.rgb[c] / J);
            v[3 + c] = float(s.squares[c] / J2);
            v[6 + c] = float(s.bright[3 - c] / J);
            v[10 + c] = float(s.dark[3 - c] / J);
            v[18 + c] = float(s.tone[3 - c] / J);
        }
        v[9] = float(s.bright[0]);
        v[13] = float(s.dark[0]);
        v[15] = float(s.veryBright / double(s.count));
        v[16] = float(s.veryDark / double(s.count));
        v[17] = float(s.count);
        v[21] = float(s.tone[0]);
    }
    return s.count;
}

// Luminance and YUV of the block, on a 0..1 scale.
template <typename T>
void blockYuv(const KSImageBuffer& image, int w, int h, std::vector<float>& lum, std::vector<float>& yuv)
{
    const float scale = sizeof(T) == 1 ? 1.0f / 255.0f : sizeof(T) == 2 ? 1.0f / 65535.0f : 1.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ax = image.bounds.left + x;
            const int ay = image.bounds.top + y;
            const float R = float(sampleAt<T>(image, ax, ay, 0)) * scale;
            const float G = float(sampleAt<T>(image, ax, ay, 1)) * scale;
            const float B = float(sampleAt<T>(image, ax, ay, 2)) * scale;
            const size_t i = size_t(y) * w + x;
            yuv[3 * i] = lum[i] = 0.299f * R + 0.587f * G + 0.114f * B;
            yuv[3 * i + 1] = -0.147f * R - 0.289f * G + 0.436f * B;
            yuv[3 * i + 2] = 0.615f * R - 0.515f * G - 0.1f * B;
        }
}

void gradientAndNoiseMeasures(const std::vector<float>& yuv, int w, int h, std::vector<float>& measures)
{
    float* gradLum = measures.data();
    float* gradColor = gradLum + BasicStatistics::kMeasureBins;
    float* noiseLum = gradColor + BasicStatistics::kMeasureBins;
    float* noiseColor = noiseLum + BasicStatistics::kMeasureBins;
    auto at = [&](int x, int y) { return yuv.data() + 3 * (size_t(y) * w + x); };
    for (int y = 0; y < h - 1; ++y)
        for (int x = 0; x < w - 1; ++x) {
            const float* p = at(x, y);
            const float* r = at(x + 1, y);
            const float* d = at(x, y + 1);
            gradLum[measureBin(std::fabs(r[0] - p[0]))] += 1;
            gradLum[measureBin(std::fabs(d[0] - p[0]))] += 1;
            gradColor[measureBin(std::fabs(r[1] - p[1]) + std::fabs(r[2] - p[2]))] += 1;
            gradColor[measureBin(std::fabs(d[1] - p[1]) + std::fabs(d[2] - p[2]))] += 1;
        }
    gradLum[999] = gradColor[999] = float(2 * (w - 1) * (h - 1));
    // Noise: distance of each pixel from the mean of the 13-pixel cross (7 in its row, 7 in
    // its column) around it.
    for (int y = 3; y <= h - 4; ++y)
        for (int x = 3; x <= w - 4; ++x) {
            float mean[3];
            for (int c = 0; c < 3; ++c) {
                float rowSum = 0.0f, columnSum = 0.0f;
                for (int k = -3; k <= 3; ++k) {
                    rowSum += at(x + k, y)[c];
                    columnSum += at(x, y + k)[c];
                }
                mean[c] = (rowSum + columnSum - at(x, y)[c]) / 13.0f;
            }
            const float* p = at(x, y);
            noiseLum[measureBin(std::fabs(mean[0] - p[0]))] += 1;
            noiseColor[measureBin(std::fabs(mean[1] - p[1]) + std::fabs(mean[2] - p[2]))] += 1;
        }
    noiseLum[999] = noiseColor[999] = float((w - 6) * (h - 6));
}

template <typename T> void blockAnalysis(const KSImageBuffer& image, BasicStatistics& stats)
{
    const int w = std::min(image.bounds.Width(), kBlockSide);
    const int h = std::min(image.bounds.Height(), kBlockSide);
    if (w < kMinBlockSide || h < kMinBlockSide)
        return;
    std::vector<float> lum, yuv;
    try {
        lum.resize(size_t(w) * h);
        yuv.resize(size_t(w) * h * 3);
    } catch (const std::bad_alloc&) {
        // The block measures are an extra; the sampled statistics stand without them.
        return;
    }
    blockYuv<T>(image, w, h, lum, yuv);
    WaveletTransform2D transform(lum.data(), lum.data(), w, h, stats.levels, 0, 4, 1.0f);
    if (transform.work) {
        transform.forward(1);
        std::vector<float> bands;
        int count = 0;
        analyseWaveletBands(transform, bands, count);
        for (int i = 0; i < count && 30 + i < stats.capacity; ++i)
            stats.values[size_t(30 + i)] = bands[size_t(i)];
    }
    gradientAndNoiseMeasures(yuv, w, h, stats.measures);
}

double meanSquareDeviation(double sum, double squares, double n)
{
    if (n <= 0)
        return 0;
    const double variance = squares / n - (sum / n) * (sum / n);
    return variance > 0 ? std::sqrt(variance) : 0;
}

} // namespace

BasicStatistics::BasicStatistics(int cap, int lv)
    : capacity(cap), levels(lv), histograms(size_t(4) * kHistogramBins, 0), measures(size_t(4) * kMeasureBins, 0.0f)
{}

int64_t computeImageStatistics(const KSImageBuffer& image, BasicStatistics& stats, int step, int requestedLevels)
{
    if (image.bounds.IsEmpty())
        return 0;
    if (image.organization.channelCount < 3 || stats.histograms.size() < size_t(4) * BasicStatistics::kHistogramBins
        || stats.measures.size() < size_t(4) * BasicStatistics::kMeasureBins)
        return 0;
    step = std::max(step, 1);
    const int capacity = std::clamp(stats.capacity, 0, BasicStatistics::kMaxValues);
    stats.levels = (requestedLevels >= 1 && capacity >= 3 * requestedLevels + 34) ? requestedLevels : 0;
    std::fill(stats.histograms.begin(), stats.histograms.end(), 0);
    std::fill(stats.measures.begin(), stats.measures.end(), 0.0f);
    std::fill(stats.values.begin(), stats.values.begin() + capacity, 0.0f);
    if (capacity > 22)
        stats.values[22] = float(image.bounds.Area());
    int64_t count = 0;
    switch (image.sampleBytes) {
    case 1: count = samplePass<unsigned char>(image, stats, step); break;
    case 2: count = samplePass<unsigned short>(image, stats, step); break;
    case 4: count = samplePass<float>(image, stats, step); break;
    default: return 0;
    }
    if (stats.levels > 0) {
        switch (image.sampleBytes) {
        case 1: blockAnalysis<unsigned char>(image, stats); break;
        case 2: blockAnalysis<unsigned short>(image, stats); break;
        default: blockAnalysis<float>(image, stats); break;
        }
    }
    return count;
}

float selectMedian(float* values, int n)
{
    if (n <= 0)
        return 0.0f;
    float* middle = values + (n - 1) / 2;
    std::nth_element(values, middle, values + n);
    return *middle;
}

float averageOfMaxima(const float* values, int side, int flags)
{
    if (side <= 0 || (flags & 3) == 0)
        return 0.0f;
    double sum = 0;
    int count = 0;
    if (flags & 1)
        for (int r = 0; r < side; ++r) {
            sum += *std::max_element(values + size_t(r) * side, values + size_t(r + 1) * side);
            ++count;
        }
    if (flags & 2)
        for (int c = 0; c < side; ++c) {
            float m = values[c];
            for (int r = 1; r < side; ++r)
                m = std::max(m, values[size_t(r) * side + c]);
            sum += m;
            ++count;
        }
    return float(sum / count);
}

float deviationBelow(const float* values, int count, float threshold)
{
    double sum = 0, squares = 0, n = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] < threshold) {
            sum += values[i];
            squares += double(values[i]) * values[i];
            n += 1;
        }
    return float(meanSquareDeviation(sum, squares, n));
}

void interScaleProducts(const WaveletTransform2D& t, std::vector<float>& out, int kind)
{
    out.clear();
    if (!t.work || t.levels < 2 || kind < 1 || kind > 3)
        return;
    const int s1 = t.sizesN[1], s2 = t.sizesN[2], s3 = t.sizesN[3];
    const int n = s3 - s2;
    const int coarseSide = s2 - s1;
    const int fineRow = kind == 1 ? 0 : s2;
    const int fineColumn = kind == 2 ? 0 : s2;
    const int coarseRow = kind == 1 ? 0 : s1;
    const int coarseColumn = kind == 2 ? 0 : s1;
    auto coef = [&](int r, int c) { return t.work[size_t(r) * t.N + c]; };
    out.resize(size_t(n) * n);
    for (int j = 0; j < n; ++j)
        for (int c = 0; c < n; ++c) {
            const int cj = j / 2;
            const int cc = c / 2;
            const bool nextRow = (j % 2 == 1) && cj + 1 < coarseSide;
            const bool nextColumn = (c % 2 == 1) && cc + 1 < coarseSide;
            float coarse = coef(coarseRow + cj, coarseColumn + cc);
            if (nextRow && nextColumn)
                coarse = 0.25f
                    * (coarse + coef(coarseRow + cj, coarseColumn + cc + 1)
                       + coef(coarseRow + cj + 1, coarseColumn + cc) + coef(coarseRow + cj + 1, coarseColumn + cc + 1));
            else if (nextColumn)
                coarse = 0.5f * (coarse + coef(coarseRow + cj, coarseColumn + cc + 1));
            else if (nextRow)
                coarse = 0.5f * (coarse + coef(coarseRow + cj + 1, coarseColumn + cc));
            out[size_t(j) * n + c] = std::fabs(coef(fineRow + j, fineColumn + c) * coarse);
        }
}

void analyseWaveletBands(const WaveletTransform2D& t, std::vector<float>& out, int& outCount)
{
    const int L = t.levels;
    outCount = 3 * L + 4;
    out.assign(size_t(outCount), 0.0f);
    if (!t.work)
        return;
    const int* s = t.sizesN;
    auto coef = [&](int r, int c) { return t.work[size_t(r) * t.N + c]; };
    struct Block
    {
        int r0, r1, c0, c1;
    };
    auto blockSums = [&](const Block& b, double& sum, double& squares, double& absSum, double& n) {
        for (int r = b.r0; r < b.r1; ++r)
            for (int c = b.c0; c < b.c1; ++c) {
                const double v = coef(r, c);
                sum += v;
                squares += v * v;
                absSum += std::fabs(v);
                n += 1;
            }
    };
    {
        double sum = 0, squares = 0, absSum = 0, n = 0;
        blockSums({0, s[1], 0, s[1]}, sum, squares, absSum, n);
        out[0] = float(meanSquareDeviation(sum, squares, n));
    }
    for (int i = 1; i <= L; ++i) {
        const Block diagonal{s[i], s[i + 1], s[i], s[i + 1]};
        std::vector<float> magnitudes;
        for (int r = diagonal.r0; r < diagonal.r1; ++r)
            for (int c = diagonal.c0; c < diagonal.c1; ++c)
                magnitudes.push_back(std::fabs(coef(r, c)));
        out[size_t(L + i)] = selectMedian(magnitudes.data(), int(magnitudes.size())) / 0.6745f;

        std::vector<Block> sides;
        for (int c = 0; c < i; ++c) {
            sides.push_back({s[i], s[i + 1], s[c], s[c + 1]});
            sides.push_back({s[c], s[c + 1], s[i], s[i + 1]});
        }
        double sum = 0, squares = 0, absSum = 0, n = 0;
        for (const Block& b : sides)
            blockSums(b, sum, squares, absSum, n);
        out[size_t(i)] = float(meanSquareDeviation(sum, squares, n));

        // Texture: how far each coefficient's magnitude stands out of its 8 neighbours',
        // over the interior of every block of the band, against the band's mean magnitude.
        sides.push_back(diagonal);
        double texture = 0, points = 0, magnitude = 0, count = 0;
        for (const Block& b : sides) {
            double unusedSum = 0, unusedSquares = 0;
            blockSums(b, unusedSum, unusedSquares, magnitude, count);
            for (int r = b.r0 + 1; r < b.r1 - 1; ++r)
                for (int c = b.c0 + 1; c < b.c1 - 1; ++c) {
                    float around = 0.0f;
                    for (int dr = -1; dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc)
                            if (dr != 0 || dc != 0)
                                around += std::fabs(coef(r + dr, c + dc));
                    texture += std::fabs(std::fabs(coef(r, c)) - around / 8.0f);
                    points += 1;
                }
        }
        const double T = points > 0 ? texture / points : 0;
        const double P = count > 0 ? magnitude / count : 0;
        out[size_t(2 * L + i)] = float(T / (P + 0.0001));
    }
    for (int k = 1; k <= 3; ++k) {
        std::vector<float> products;
        interScaleProducts(t, products, k);
        if (products.empty())
            continue;
        const int side = int(std::lround(std::sqrt(double(products.size()))));
        const float threshold = 0.8f * averageOfMaxima(products.data(), side, k);
        out[size_t(3 * L + k)] = 1.6f * deviationBelow(products.data(), int(products.size()), threshold);
    }
}

void keyRangeFromHistogram(const int* bins, double total, std::array<float, 5>& keyRange, float& black, float& white)
{
    keyRange = {0.0f, 1.0f, 0.5f, 0.3f, 0.7f};
    black = 0.0f;
    white = 1.0f;
    const int n = BasicStatistics::kHistogramBins;
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (bins[i] >= 1) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first >= 0) {
        black = float(first) / 32768.0f;
        white = float(last) / 32768.0f;
    }
    if (total <= 0)
        return;
    const double fractions[5] = {0.005, 0.995, 0.5, 0.3, 0.7};
    for (int f = 0; f < 5; ++f) {
        double cumulative = 0;
        for (int i = 0; i < n; ++i) {
            cumulative += bins[i];
            if (cumulative / total >= fractions[f]) {
                keyRange[size_t(f)] = float(i) / 32768.0f;
                break;
            }
        }
    }
}

void measurePercentiles(const std::vector<float>& measures, std::vector<float>& out)
{
    if (out.size() < 28)
        out.resize(28);
    std::fill(out.begin(), out.end(), 0.0f);
    const int n = BasicStatistics::kMeasureBins;
    if (measures.size() < size_t(4) * n)
        return;
    const double fractions[5] = {0.05, 0.3, 0.5, 0.7, 0.95};
    for (int block = 0; block < 4; ++block) {
        const float* bins = measures.data() + size_t(block) * n;
        float* o = out.data() + 7 * block;
        o[6] = 1.0f;
        for (int i = 0; i < 999; ++i)
            if (bins[i] > 0) {
                o[0] = float(i) / 10000.0f;
                break;
            }
        for (int i = 998; i >= 0; --i)
            if (bins[i] > 0) {
                o[6] = float(i) / 10000.0f;
                break;
            }
        const double entries = bins[999];
        if (!(entries > 0))
            continue;
        for (int f = 0; f < 5; ++f) {
            double cumulative = 0;
            for (int i = 0; i < 999; ++i) {
                cumulative += bins[i];
                if (cumulative / entries >= fractions[f]) {
                    o[1 + f] = float(i) / 10000.0f;
                    break;
                }
            }
        }
    }
}

std::string formatStatistics(const float* m, const float* white, const std::array<float, 5>& k,
                             const std::vector<float>& p, float highlightsScale, float softClipScale, float temperature,
                             float tint)
{
    std::string text = "Stats of the image: ";
    char line[512];
    auto add = [&](int n) { text.append(line, size_t(std::clamp(n, 0, int(sizeof line) - 1))); };
    add(std::snprintf(line, sizeof line, "color matrix:   \n %.4f %.4f %.4f \n %.4f %.4f %.4f \n %.4f %.4f %.4f \n",
                      double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]), double(m[6]),
                      double(m[7]), double(m[8])));
    add(std::snprintf(line, sizeof line, "white:\t\t%.4f %.4f %.4f \n", double(white[0]), double(white[1]),
                      double(white[2])));
    add(std::snprintf(line, sizeof line, "Temp and Tint:\t%.2f, %.2f \n", double(temperature), double(tint)));
    add(std::snprintf(line, sizeof line, "key range:\t%.4f %.4f %.4f %.4f %.4f \n", double(k[0]), double(k[1]),
                      double(k[2]), double(k[3]), double(k[4])));
    add(std::snprintf(line, sizeof line, "Highlights Scale:\t%.4f \n", double(highlightsScale)));
    add(std::snprintf(line, sizeof line, "Soft Clip Scale:\t%.4f \n", double(softClipScale)));
    const char* names[4] = {"Grad Lum:\t", "Grad Color:\t", "Noise Lum:\t", "Noise Color:\t"};
    for (int b = 0; b < 4; ++b) {
        auto at = [&](int i) { return size_t(7 * b + i) < p.size() ? double(p[size_t(7 * b + i)]) : 0.0; };
        add(std::snprintf(line, sizeof line, "%slow = %.5f, high = %.5f, ave = %.5f \n%s", names[b], at(2), at(4),
                          at(3), b == 3 ? "\n" : ""));
    }
    return text;
}

void printStatistics(const float* colorMatrix, const float* white, const std::array<float, 5>& keyRange,
                     const std::vector<float>& percentiles, float highlightsScale, float softClipScale,
                     float temperature, float tint)
{
    std::fputs(
        formatStatistics(colorMatrix, white, keyRange, percentiles, highlightsScale, softClipScale, temperature, tint)
            .c_str(),
        stdout);
}
