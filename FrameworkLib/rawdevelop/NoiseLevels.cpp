#include "FrameworkLib/rawdevelop/NoiseLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FrameworkLib/raw/DomainTransform.h"
#include "GenFilter/filters/RawDemosaicDispatch.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSImageBuffer.h"

namespace {

int positiveMod(int v, int n)
{
    const int m = v % n;
    return m < 0 ? m + n : m;
}

void foldSecondGreen(CfaPattern& pattern)
{
    for (auto& row : pattern)
        for (auto& c : row)
            if (c == 3)
                c = 1;
}

bool isRgb16(const KSImageBuffer& image)
{
    return image.sampleBytes == 2 && !image.organization.IsPlanar() && image.pixelStride >= 3 && image.data;
}

uint16_t sampleAt(const KSImageBuffer& image, int x, int y, int c)
{
    return reinterpret_cast<const uint16_t*>(image.PixelAddress(x, y))[c];
}

} // namespace

void BuildColourIntegral(const KSImageBuffer& crop, int colour, const CfaPattern& pattern, std::vector<double>& table)
{
    const IntRect& b = crop.bounds;
    const int w = std::max(0, b.Width()), h = std::max(0, b.Height());
    table.assign(size_t(w) * size_t(h), 0.0);
    if (w == 0 || h == 0 || !isSquareCfa(pattern) || !isRgb16(crop))
        return;
    for (int y = 0; y < h; ++y) {
        double row = 0.0;
        for (int x = 0; x < w; ++x) {
            if (cfaColourAt(pattern, b.left + x, b.top + y) == colour)
                row += double(sampleAt(crop, b.left + x, b.top + y, colour));
            table[size_t(y) * size_t(w) + size_t(x)]
                = row + (y > 0 ? table[size_t(y - 1) * size_t(w) + size_t(x)] : 0.0);
        }
    }
}

float ChannelDeviationLevel(const KSImageBuffer& crop, int colour, const CfaPattern& pattern, int window, float& level,
                            float share)
{
    const int hw = window / 2;
    const int r = 2 * hw;
    const double count = colour == 1 ? double(4 * hw + 4 * hw * r + 1) : double((r + 1) * (r + 1));
    std::vector<double> table;
    BuildColourIntegral(crop, colour, pattern, table);
    const IntRect& b = crop.bounds;
    const int w = b.Width();
    const auto at = [&](int x, int y) { return table[size_t(y - b.top) * size_t(w) + size_t(x - b.left)]; };

    std::vector<int32_t> histogram(65536, 0);
    double sumSquares = 0.0;
    long long visited = 0;
    if (!table.empty())
        for (int y = b.top + r + 1; y <= b.bottom - r - 1; ++y)
            for (int x = b.left + r + 1; x <= b.right - r - 1; ++x) {
                if (cfaColourAt(pattern, x, y) != colour)
                    continue;
                const double sum
                    = at(x + r, y + r) - at(x + r, y - r - 1) - at(x - r - 1, y + r) + at(x - r - 1, y - r - 1);
                const double deviation = double(sampleAt(crop, x, y, colour)) - sum / count;
                sumSquares += deviation * deviation;
                histogram[size_t(std::min(65535.0, std::floor(std::fabs(deviation))))] += 1;
                ++visited;
            }

    level = 65535.f;
    const double target = std::min(1.0, std::max(0.0, 1.0 - double(share))) * double(visited);
    double total = 0.0;
    for (int i = 0; i <= 65534; ++i) {
        total += double(histogram[size_t(i)]);
        if (total >= target) {
            level = float(i + 1);
            break;
        }
    }
    return visited ? float(std::sqrt(sumSquares / double(visited))) : 0.f;
}

void EstimateChannelLevels(const RawKernelContext&, const KSImageBuffer& image, CfaPattern& pattern, float& red,
                           float& green, float& blue)
{
    if ((pattern.size() != 2 && pattern.size() != 4) || !isSquareCfa(pattern))
        return;
    foldSecondGreen(pattern);
    const int greens = (pattern[0][0] == 1) + (pattern[0][1] == 1) + (pattern[1][0] == 1) + (pattern[1][1] == 1);
    if (greens != 2 || !isRgb16(image))
        return;
    const IntRect& b = image.bounds;
    const IntRect area = IntRect(b.left, b.top, b.left + 400, b.top + 400).Intersection(b);
    if (area.IsEmpty())
        return;
    KSImageBuffer crop(image.organization, area, 2, false);
    crop.CopyFrom(area, image);
    float g = 0.f, rd = 0.f, bl = 0.f;
    ChannelDeviationLevel(crop, 1, pattern, 6, g, 0.03f);
    ChannelDeviationLevel(crop, 0, pattern, 6, rd, 0.2f);
    ChannelDeviationLevel(crop, 2, pattern, 6, bl, 0.1f);
    red = rd;
    green = g;
    blue = bl;
}

float HighIsoSigmaSpatial(int iso)
{
    // The smoothing grows by 0.7 for every doubling of the ISO above 200.
    return float((std::log(double(std::max(iso / 100, 1))) / std::log(2.0) - 1.0) * 0.7 + 0.6);
}

bool DenoiseHighIsoBayer(KSImageBuffer& image, KSImageBuffer& destination, int iso, const CfaPattern& pattern,
                         int columnOffset, int rowOffset, bool skip)
{
    if (image.sampleBytes != 2 || destination.sampleBytes != 2 || iso < 401 || skip || pattern.size() != 4
        || !isSquareCfa(pattern))
        return false;
    const int t = ((std::max(columnOffset, rowOffset) + 4) / 4) * 4;
    CfaPattern cell(2, std::vector<int32_t>(2, 0));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const int c
                = pattern[size_t(positiveMod(t - rowOffset + i, 4))][size_t(positiveMod(t - columnOffset + j, 4))];
            cell[size_t(i)][size_t(j)] = c == 3 ? 1 : c;
        }
    RawKernelContext context;
    InitRawKernelContext(context);
    context.directionThreshold = 0;
    context.integerVariants = true;
    if (!RunBayerDemosaic(context, image, cell, 1, true))
        return false;
    DomainTransformParams params;
    params.tableSize = 1000;
    params.tableRange = 7.f;
    params.iterations = 1;
    params.sigmaSpatial = HighIsoSigmaSpatial(iso);
    params.sigmaRange = 0.2f;
    params.fillTable();
    RunDomainTransformDenoise(params, image, destination, 100);
    return true;
}
