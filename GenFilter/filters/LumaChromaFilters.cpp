#include "GenFilter/filters/LumaChromaFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

const float kEnergy[11]
    = {0.0486521f, -0.113439f, 0.118343f, 0.f, -0.18457f, 0.275933f, -0.18457f, 0.f, 0.118343f, -0.113439f, 0.0486521f};
const float kC1Row0[5] = {0.1197987f, -0.2482173f, 0.2642208f, -0.2488721f, 0.1204661f};
const float kC1Column0[5] = {0.1193639f, -0.2505097f, 0.2629523f, -0.2505254f, 0.1182235f};
const float kRowCarrierRow0[9] = {0.04362493f, -0.09848908f, 0.1297553f,   -0.1530342f, 0.1566002f,
                                  -0.1499906f, 0.1259748f,   -0.09641014f, 0.04226855f};
const float kRowCarrierColumn0[3] = {0.2524609f, 0.486451f, 0.2572359f};
const float kColumnCarrierRow0[3] = {0.2575522f, 0.475399f, 0.2667139f};
const float kColumnCarrierColumn0[9] = {0.04495924f, -0.09740125f, 0.1227129f,   -0.1520474f, 0.1656577f,
                                        -0.1551817f, 0.1229825f,   -0.09513394f, 0.04358843f};

// An 11-tap kernel shaped by a raised cosine around a centre tap; alternating carriers
// flip the sign of every odd offset.
void shapedKernel(float* out, float centre, bool alternating)
{
    for (int k = 0; k < 11; ++k) {
        const int d = k - 5;
        const double window = std::cos(3.14159265358979 * d / 12.0);
        const double sign = alternating && (d & 1) ? -1.0 : 1.0;
        out[k] = float(centre * sign * window * window);
    }
}

void copyTaps(float* to, const float* from, int n)
{
    std::fill(to, to + 11, 0.f);
    std::memcpy(to, from, size_t(n) * sizeof(float));
}

int effectiveRadius(int taps, int radius)
{
    if (taps < 2 * radius + 1)
        radius = (taps - 1) / 2;
    return radius;
}

// Correlation along one axis: count positions of stride `step` per line, `lines` lines of
// stride `lineStep`.
void lineFilter(const float* src, float* dst, int count, int lines, ptrdiff_t step, ptrdiff_t lineStep,
                const float* kernel, int radius)
{
    for (int l = 0; l < lines; ++l) {
        const float* s = src + l * lineStep;
        float* d = dst + l * lineStep;
        for (int x = 0; x < count; ++x) {
            int from = -radius;
            int to = radius;
            if (x < radius) {
                const int dist = radius - x;
                from = -x + (dist & 1);
            } else if (x >= count - radius) {
                int c = radius + count - x;
                if ((c & 1) == 0)
                    --c;
                to = -radius + c - 1;
            }
            float sum = 0.f;
            for (int dx = from; dx <= to; ++dx)
                sum += kernel[dx + radius] * s[(x + dx) * step];
            d[x * step] = sum;
        }
    }
}

} // namespace

void FillLumaChromaFixedKernels(LumaChromaFilterTable& t)
{
    std::memcpy(t.energy, kEnergy, sizeof kEnergy);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            t.c1Kernel2D[r * 5 + c] = kC1Column0[r] * kC1Row0[c];
    t.c1Kernel2D[12] = 0.070235f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 9; ++c) {
            t.rowCarrier2D[r * 9 + c] = kRowCarrierColumn0[r] * kRowCarrierRow0[c];
            t.columnCarrier2D[c * 3 + r] = kColumnCarrierColumn0[c] * kColumnCarrierRow0[r];
        }
    t.rowCarrier2D[13] = 0.0744504f;
    t.rowCarrier2D[26] = 0.0137491f;
    t.columnCarrier2D[13] = 0.0746969f;
}

void BuildLumaChromaFilterTable(LumaChromaFilterTable& t, int kind, int c1Taps, int longTaps, int shortTaps,
                                const float* c1Kernel, const float* longKernel, const float* shortKernel)
{
    FillLumaChromaFixedKernels(t);
    if (kind == 0) {
        copyTaps(t.c1Row, kC1Row0, 5);
        copyTaps(t.c1Column, kC1Column0, 5);
        copyTaps(t.rowCarrierRow, kRowCarrierRow0, 9);
        copyTaps(t.rowCarrierColumn, kRowCarrierColumn0, 3);
        copyTaps(t.columnCarrierRow, kColumnCarrierRow0, 3);
        copyTaps(t.columnCarrierColumn, kColumnCarrierColumn0, 9);
        t.c1Taps = 5;
        t.longTaps = 9;
        t.shortTaps = 3;
        t.separableMode = 0;
    } else if (kind == 1) {
        shapedKernel(t.c1Row, 0.2568051f, true);
        shapedKernel(t.c1Column, 0.2722251f, true);
        shapedKernel(t.rowCarrierRow, 0.1742496f, true);
        shapedKernel(t.columnCarrierColumn, 0.1818003f, true);
        shapedKernel(t.rowCarrierColumn, 0.4033206f, false);
        shapedKernel(t.columnCarrierRow, 0.3663762f, false);
        t.c1Taps = t.longTaps = t.shortTaps = 11;
        t.separableMode = 1;
    } else if (kind == 2 && c1Taps > 0 && longTaps > 0 && shortTaps > 0 && c1Kernel && longKernel && shortKernel) {
        c1Taps = std::min(c1Taps, 11);
        longTaps = std::min(longTaps, 11);
        shortTaps = std::min(shortTaps, 11);
        copyTaps(t.c1Row, c1Kernel, c1Taps);
        copyTaps(t.c1Column, c1Kernel, c1Taps);
        copyTaps(t.rowCarrierRow, longKernel, longTaps);
        copyTaps(t.columnCarrierColumn, longKernel, longTaps);
        copyTaps(t.rowCarrierColumn, shortKernel, shortTaps);
        copyTaps(t.columnCarrierRow, shortKernel, shortTaps);
        t.c1Taps = c1Taps;
        t.longTaps = longTaps;
        t.shortTaps = shortTaps;
        t.separableMode = 2;
    }
}

void RowFilter(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* kernel, int taps,
               int radius)
{
    const size_t n = size_t(width) * size_t(height);
    destination.resize(std::max(destination.size(), n));
    radius = effectiveRadius(taps, radius);
    if (radius <= 0 || width < 2 * radius + 1) {
        if (n)
            std::copy(source.begin(), source.begin() + ptrdiff_t(n), destination.begin());
        return;
    }
    lineFilter(source.data(), destination.data(), width, height, 1, width, kernel, radius);
}

void ColumnFilter(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* kernel,
                  int taps, int radius)
{
    const size_t n = size_t(width) * size_t(height);
    destination.resize(std::max(destination.size(), n));
    radius = effectiveRadius(taps, radius);
    if (radius <= 0 || height < 2 * radius + 1) {
        if (n)
            std::copy(source.begin(), source.begin() + ptrdiff_t(n), destination.begin());
        return;
    }
    lineFilter(source.data(), destination.data(), height, width, width, 1, kernel, radius);
}

void SeparableFilter(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* rowKernel,
                     int rowTaps, int rowRadius, const float* columnKernel, int columnTaps, int columnRadius,
                     bool columnFirst)
{
    FloatPlane temporary(size_t(width) * size_t(height), 0.f);
    if (columnFirst) {
        ColumnFilter(source, temporary, width, height, columnKernel, columnTaps, columnRadius);
        RowFilter(temporary, destination, width, height, rowKernel, rowTaps, rowRadius);
    } else {
        RowFilter(source, temporary, width, height, rowKernel, rowTaps, rowRadius);
        ColumnFilter(temporary, destination, width, height, columnKernel, columnTaps, columnRadius);
    }
}

void Filter2D(const FloatPlane& source, FloatPlane& destination, int width, int height, const float* kernel, int taps,
              int radiusX, int radiusY)
{
    const size_t n = size_t(width) * size_t(height);
    destination.resize(std::max(destination.size(), n));
    const int kw = 2 * radiusX + 1;
    const int kh = 2 * radiusY + 1;
    if (taps < kw * kh || radiusX <= 0 || radiusY <= 0 || width < kw || height < kh) {
        if (n)
            std::copy(source.begin(), source.begin() + ptrdiff_t(n), destination.begin());
        return;
    }
    for (int y = 0; y < height; ++y) {
        const bool rowInside = y >= radiusY && y < height - radiusY;
        for (int x = 0; x < width; ++x) {
            float sum = 0.f;
            if (rowInside && x >= radiusX && x < width - radiusX) {
                for (int j = 0; j < kh; ++j) {
                    const float* s = source.data() + size_t(y + j - radiusY) * size_t(width) + (x - radiusX);
                    const float* k = kernel + j * kw;
                    for (int i = 0; i < kw; ++i)
                        sum += k[i] * s[i];
                }
            } else {
                for (int j = 0; j < kh; ++j) {
                    const int yy = y + j - radiusY;
                    if (yy < 0 || yy >= height)
                        continue;
                    for (int i = 0; i < kw; ++i) {
                        const int xx = x + i - radiusX;
                        if (xx >= 0 && xx < width)
                            sum += kernel[j * kw + i] * source[size_t(yy) * size_t(width) + size_t(xx)];
                    }
                }
            }
            destination[size_t(y) * size_t(width) + size_t(x)] = sum;
        }
    }
}

void IntegralImage(const FloatPlane& source, int width, int height, FloatPlane& destination, int squares)
{
    if (width < 4 || height < 4)
        return;
    const size_t n = size_t(width) * size_t(height);
    if (destination.size() != n)
        destination.resize(n);
    for (int y = 0; y < height; ++y) {
        float running = 0.f;
        const float* s = source.data() + size_t(y) * size_t(width);
        float* d = destination.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            running += squares == 2 ? s[x] * s[x] : s[x];
            d[x] = y == 0 ? running : running + d[x - ptrdiff_t(width)];
        }
    }
}
