#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "GenFilter/filters/SmoothingKernels.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kRangeTableSize = 65536;

struct Offset
{
    int dx;
    int dy;
    float weight;
};

// The search window: the centre first, then every other offset row by row, with Gaussian
// weights normalised to sum 1.
std::vector<Offset> searchWindow(int radius, float sigma)
{
    std::vector<Offset> window{{0, 0, 1.0f}};
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx != 0 || dy != 0)
                window.push_back({dx, dy, 0.0f});
    float sum = 0.0f;
    for (Offset& o : window) {
        o.weight = std::exp(-float(o.dx * o.dx + o.dy * o.dy) * 0.5f / (sigma * sigma));
        sum += o.weight;
    }
    if (sum > 0.0f)
        for (Offset& o : window)
            o.weight /= sum;
    return window;
}

struct RangeTable
{
    explicit RangeTable(float sigma) : entries(kRangeTableSize)
    {
        for (int i = 0; i < kRangeTableSize; ++i)
            entries[size_t(i)] = std::exp(-(float(i) / 65535.0f) * 0.5f / (sigma * sigma));
    }
    float lookup(float squaredDifference) const
    {
        const float t = squaredDifference * 65535.0f;
        if (!(t < 65535.0f))
            return entries.back();
        const float lower = std::floor(t);
        const size_t i = size_t(std::max(0.0f, lower));
        const size_t j = size_t(std::max(0.0f, std::ceil(t)));
        const float f = t - lower;
        return entries[i] + (entries[j] - entries[i]) * f;
    }
    std::vector<float> entries;
};

template <int C>
void nonLocalFilter(const float* values, float* output, const float* guide, int w, int h, float spatialSigma,
                    float rangeSigma, int patchRadius, int searchRadius)
{
    if (w <= 0 || h <= 0)
        return;
    const int b = std::max(patchRadius, 1);
    const int r = std::max(searchRadius, 1);
    const float s = std::max(spatialSigma, 0.01f);
    const float sigma = std::max(rangeSigma, 0.01f);
    const std::vector<Offset> window = searchWindow(r, s);
    const RangeTable table(sigma);
    const size_t count = size_t(w) * size_t(h);
    std::vector<float> weightSum(count, window[0].weight);
    std::vector<float> valueSum(count * C);
    for (size_t i = 0; i < count * C; ++i)
        valueSum[i] = window[0].weight * values[i];

    auto squaredDifference = [&](size_t p, size_t q) {
        float d2 = 0.0f;
        for (int c = 0; c < C; ++c) {
            const float d = guide[q * C + c] - guide[p * C + c];
            d2 += d * d;
        }
        return d2 / float(C);
    };
    auto addPair = [&](size_t p, size_t q, float weight) {
        weightSum[p] += weight;
        weightSum[q] += weight;
        for (int c = 0; c < C; ++c) {
            valueSum[p * C + c] += weight * values[q * C + c];
            valueSum[q * C + c] += weight * values[p * C + c];
        }
    };
    std::vector<float> pointwise(count);
    std::vector<double> area(count);
    for (const Offset& o : window) {
        if (!(o.dy > 0 || (o.dy == 0 && o.dx > 0)))
            continue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int px = x + o.dx, py = y + o.dy;
                const size_t i = size_t(y) * w + x;
                pointwise[i] = (px >= 0 && px < w && py >= 0 && py < h)
                    ? table.lookup(squaredDifference(i, size_t(py) * w + px)) * o.weight
                    : table.entries.back();
            }
        // Summed-area table of the pointwise weights, for the patch means.
        for (int y = 0; y < h; ++y) {
            double run = 0;
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                run += pointwise[i];
                area[i] = run + (y > 0 ? area[i - size_t(w)] : 0.0);
            }
        }
        auto areaAt = [&](int x, int y) { return area[size_t(y) * w + x]; };
        const int rowStart = std::max(b + 1, -o.dy), rowEnd = std::min(h - o.dy, h - b);
        const int columnStart = std::max(b + 1, -o.dx), columnEnd = std::min(w - o.dx, w - b);
        const float patchArea = float((2 * b + 1) * (2 * b + 1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (y >= rowStart && y < rowEnd && x >= columnStart && x < columnEnd) {
                    const double sum = areaAt(x + b, y + b) - areaAt(x - b - 1, y + b) - areaAt(x + b, y - b - 1)
                        + areaAt(x - b - 1, y - b - 1);
                    addPair(i, size_t(y + o.dy) * w + (x + o.dx), float(sum) / patchArea);
                } else {
                    // Near the border the partner is mirrored back into the plane.
                    int py = y + o.dy, px = x + o.dx;
                    if (py < 0 || py >= h)
                        py = y - o.dy;
                    if (px < 0 || px >= w)
                        px = x - o.dx;
                    py = std::clamp(py, 0, h - 1);
                    px = std::clamp(px, 0, w - 1);
                    const size_t q = size_t(py) * w + px;
                    addPair(i, q, table.lookup(squaredDifference(i, q)) * o.weight);
                }
            }
    }
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < C; ++c)
            output[i * C + c] = valueSum[i * C + c] / weightSum[i];
}

bool isFloatRgb(const KSImageBuffer& image)
{
    return image.sampleBytes == 4 && image.organization.channelCount >= 3 && !image.organization.IsPlanar();
}

// The first three channels of an image as packed triples, and back.
std::vector<float> packedTriples(const KSImageBuffer& image)
{
    const IntRect& r = image.bounds;
    std::vector<float> out(size_t(r.Width()) * size_t(r.Height()) * 3);
    size_t i = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int k = 0; k < 3; ++k)
                out[i++] = *reinterpret_cast<const float*>(image.SampleAddress(x, y, k));
    return out;
}

void storeTriples(KSImageBuffer& image, const std::vector<float>& packed)
{
    const IntRect& r = image.bounds;
    size_t i = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int k = 0; k < 3; ++k)
                *reinterpret_cast<float*>(image.SampleAddress(x, y, k)) = packed[i++];
}

template <int C, typename Weight>
void iteratedRangeFilter(const float* input, float* output, int w, int h, int passes, Weight weight)
{
    if (w <= 0 || h <= 0)
        return;
    const size_t count = size_t(w) * size_t(h) * C;
    std::memcpy(output, input, count * sizeof(float));
    if (w < 3 || h < 3 || passes <= 0)
        return;
    std::vector<float> source(input, input + count);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x) {
                const float* p = source.data() + (size_t(y) * w + x) * C;
                float sum[C];
                for (int c = 0; c < C; ++c)
                    sum[c] = p[c];
                float total = 1.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0)
                            continue;
                        const float* n = source.data() + (size_t(y + dy) * w + (x + dx)) * C;
                        const float e = weight(p, n);
                        for (int c = 0; c < C; ++c)
                            sum[c] += e * n[c];
                        total += e;
                    }
                float* o = output + (size_t(y) * w + x) * C;
                for (int c = 0; c < C; ++c)
                    o[c] = sum[c] / total;
            }
        if (pass + 1 < passes)
            std::memcpy(source.data(), output, count * sizeof(float));
    }
}

} // namespace

void nonLocalFilterLum(const float* values, float* output, const float* guide, int width, int height,
                       float spatialSigma, float rangeSigma, int patchRadius, int searchRadius)
{
    nonLocalFilter<1>(values, output, guide, width, height, spatialSigma, rangeSigma, patchRadius, searchRadius);
}

void nonLocalFilterColor(KSImageBuffer& image, const KSImageBuffer& guide, int patchRadius, int searchRadius,
                         float spatialSigma, float rangeSigma)
{
    if (!isFloatRgb(image) || !isFloatRgb(guide) || image.bounds.Width() != guide.bounds.Width()
        || image.bounds.Height() != guide.bounds.Height() || image.bounds.IsEmpty())
        return;
    const std::vector<float> values = packedTriples(image);
    const std::vector<float> guideValues = packedTriples(guide);
    std::vector<float> output(values.size());
    nonLocalFilter<3>(values.data(), output.data(), guideValues.data(), image.bounds.Width(), image.bounds.Height(),
                      spatialSigma, rangeSigma, patchRadius, searchRadius);
    storeTriples(image, output);
}

void fillExpDecayTable(float* table, int n, float a)
{
    if (n < 1)
        return;
    if (n == 1) {
        table[0] = 1.0f;
        return;
    }
    for (int i = 0; i < n; ++i)
        table[i] = std::exp(-(float(i) / float(n - 1)) * a);
}

void iteratedRangeFilterLum(const float* input, float* output, int width, int height, int passes, float strength)
{
    const float c = std::max(1.0f, 101.0f - strength);
    iteratedRangeFilter<1>(input, output, width, height, passes,
                           [c](const float* p, const float* n) { return std::exp(-c * std::fabs(n[0] - p[0])); });
}

void iteratedRangeFilterColor(const float* input, float* output, int width, int height, int passes, float strength,
                              float weightY, float weightU, float weightV)
{
    const float g = std::max(1.0f, 101.0f - strength);
    iteratedRangeFilter<3>(input, output, width, height, passes, [=](const float* p, const float* n) {
        return std::exp(
            -g
            * (weightY * std::fabs(n[0] - p[0]) + weightU * std::fabs(n[1] - p[1]) + weightV * std::fabs(n[2] - p[2])));
    });
}

void boostLocalContrast(KSImageBuffer& image, float strength)
{
    if (strength <= 0.0f || image.bounds.IsEmpty() || !isFloatRgb(image))
        return;
    const int w = image.bounds.Width();
    const int h = image.bounds.Height();
    std::vector<float> pixels = packedTriples(image);
    std::vector<float> smoothed = pixels;
    smoothTripletField(smoothed.data(), w, h);
    const float H = strength / 100.0f;
    for (size_t i = 0; i < pixels.size(); i += 3) {
        const float gain = 0.2f * H * (pixels[i] - 0.5f) + 1.0f;
        for (int c = 0; c < 3; ++c)
            pixels[i + size_t(c)]
                = ((pixels[i + size_t(c)] - smoothed[i + size_t(c)]) * H + pixels[i + size_t(c)]) * gain;
    }
    storeTriples(image, pixels);
}
