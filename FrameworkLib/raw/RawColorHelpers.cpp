#include "FrameworkLib/raw/RawColorHelpers.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/raw/ColorConversionContext.h"
#include "FrameworkLib/raw/RawFileAccess.h"

void cfaPatternFromFilters(uint32_t filters, bool keepFourth, CfaPattern& pattern)
{
    const size_t n = pattern.size();
    if (filters <= 999 && filters != 1 && filters != 9) {
        for (auto& row : pattern)
            std::fill(row.begin(), row.begin() + std::min(row.size(), n), 4);
        return;
    }
    auto fillBlock = [&](uint32_t byte, size_t top, size_t left) {
        pattern[top][left] = int32_t(byte & 3);
        pattern[top][left + 1] = int32_t((byte >> 2) & 3);
        pattern[top + 1][left] = int32_t((byte >> 4) & 3);
        pattern[top + 1][left + 1] = int32_t((byte >> 6) & 3);
    };
    for (auto& row : pattern)
        if (row.size() < n)
            row.resize(n, 0);
    if (n == 2) {
        fillBlock(filters & 0xff, 0, 0);
    } else if (n == 4) {
        // Byte k of the word describes rows 2k and 2k + 1 (two columns, repeated): the cells
        // must be the colours the decoder itself gives them, four-colour words included.
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c)
                pattern[r][c] = filterColor(filters, int(r), int(c));
    } else if (n == 8) {
        for (size_t r = 0; r < 8; ++r)
            for (size_t c = 0; c < 8; ++c)
                pattern[r][c] = int32_t((filters >> (4 * r + 2 * (c & 1))) & 3);
        return;
    } else {
        return;
    }
    if (!keepFourth) {
        for (size_t r = 0; r < n; ++r)
            for (size_t c = 0; c < n; ++c)
                if (pattern[r][c] == 3)
                    pattern[r][c] = 1;
    }
}

int filterColor(uint32_t filters, int row, int col)
{
    const int r = ((row % 8) + 8) % 8;
    const int c = ((col % 2) + 2) % 2;
    return int((filters >> (((r << 1) | c) << 1)) & 3);
}

void computeRawVisibleSize(RawSizeProbe& record, const RawFrameSizes& sizes)
{
    record.visibleWidth = std::min(sizes.width, sizes.rawWidth - sizes.leftMargin);
    record.visibleHeight = std::min(sizes.height, sizes.rawHeight - sizes.topMargin);
    if (!record.heightDoubled) {
        const QString camera = sizes.make + QLatin1Char(' ') + sizes.model;
        if (camera.contains(QLatin1String("Nikon D1X"), Qt::CaseSensitive)) {
            record.heightDoubled = true;
            record.visibleHeight *= 2;
        }
    }
}

std::array<double, 9> colorSpaceConversionMatrix(const ColorSpaceMatrixTable& table, int from, int to)
{
    std::array<double, 9> result = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (from == to)
        return result;
    return table.conversionMatrix(from, to);
}

std::array<float, 12> multiplyMatrix3x3By3x4(const std::array<float, 9>& m, const std::array<float, 12>& c)
{
    std::array<float, 12> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += m[size_t(i * 3 + k)] * c[size_t(k * 4 + j)];
            r[size_t(i * 4 + j)] = s;
        }
    return r;
}

void buildToneCurveTable(std::vector<int>& table, int count, float s)
{
    if (count < 2 || table.size() < size_t(count))
        return;
    const int n = count - 1;
    const float m = std::pow(2.0f, s);
    const float o = (1.0f - m) * 1.7777778f;
    const float r = m - 0.5f * o;
    const float u = 1.0f - o - r;
    for (int i = 0; i <= n; ++i) {
        const float x = float(i) / float(n);
        float xp = x;
        if (s < 0.0f)
            xp = x <= 0.25f ? x * m : (o * x + r) * x + u;
        float y;
        if (xp < 0.0f)
            y = 0.0f;
        else if (xp > 1.0f)
            y = 1.0f;
        else if (xp < 0.196078f)
            y = -46.038177f * xp * xp * xp + 14.841116f * xp * xp + xp;
        else
            y = 0.996283f * xp * xp * xp - 2.829453f * xp * xp + 2.87626f * xp - 0.0430912f;
        y = std::clamp(y, 0.0f, 1.0f);
        table[size_t(i)] = int(std::floor(y * float(n)));
    }
}

void buildGainTable(std::vector<int>& table, int count, float s)
{
    if (count < 2 || table.size() < size_t(count))
        return;
    const int n = count - 1;
    const float l = s == 0.0f ? 0.995f : std::pow(2.0f, -s) - 0.005f;
    const float m = 1.0f / l;
    const float o = std::min(0.0625f / m, 0.0025f);
    const float r = o > 0.0f ? m / (4.0f * o) : 0.0f;
    const float u = 0.005f - o;
    const float t = 0.005f + o;
    for (int i = 0; i <= n; ++i) {
        const float x = float(i) / float(n);
        float y;
        if (x <= u)
            y = 0.0f;
        else if (x >= t)
            y = std::min(1.0f, (x - 0.005f) * m);
        else
            y = r * (x - u) * (x - u);
        const float v = std::clamp(y * float(n), 0.0f, float(n));
        table[size_t(i)] = int(std::floor(v));
    }
}

int bayerPhase(const CfaPattern& pattern, int x, int y)
{
    const int n = int(pattern.size());
    if (n == 0)
        return kBayerPhaseNone;
    auto at = [&](int row, int col) {
        const auto& r = pattern[size_t(((row % n) + n) % n)];
        const int w = int(r.size());
        return w == 0 ? -1 : r[size_t(((col % w) + w) % w)];
    };
    const int c = at(y, x), d = at(y, x + 1), e = at(y + 1, x), f = at(y + 1, x + 1);
    if (c == 1 && f == 1)
        return d == 0 ? kBayerPhaseGRBG : kBayerPhaseGBRG;
    if (d == 1 && e == 1)
        return c == 0 ? kBayerPhaseRGGB : kBayerPhaseBGGR;
    return kBayerPhaseNone;
}
