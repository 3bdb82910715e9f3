#include "GenFilter/filters/PolyphaseDemosaic.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "GenFilter/filters/RawKernelSupport.h"
#include "GenFilter/filters/TileCopy.h"

using namespace rawkernel;

namespace {

// Floor, then clamp to the 16-bit range; no rounding offset.
uint16_t storeFloor(float v)
{
    if (!(v > 0.f))
        return 0;
    if (v >= 65535.f)
        return 65535;
    return uint16_t(std::floor(v));
}

bool passPattern(const CfaPattern& pattern)
{
    const size_t n = pattern.size();
    return (n == 2 || n == 4 || n == 8) && isSquare(pattern);
}

// Guards shared by the steps; folds the second green of the caller's copy.
bool acceptTile(const KSImageBuffer& tile, CfaPattern& pattern, int reach)
{
    if (tile.sampleBytes != 2 || !tile.data || tile.organization.IsPlanar() || tile.pixelStride != 3)
        return false;
    if ((pattern.size() != 2 && pattern.size() != 4) || !isSquare(pattern))
        return false;
    foldSecondGreen(pattern);
    if (!isBayer(pattern))
        return false;
    return tile.bounds.Width() >= reach && tile.bounds.Height() >= reach;
}

int odd2(int y)
{
    return positiveMod(y, 2);
}

std::vector<float> sevenTapKernel(float a, float b)
{
    std::vector<float> k = {-b / 2.f, -a / 2.f, (1.f + b) / 2.f, 1.f + a, (1.f + b) / 2.f, -a / 2.f, -b / 2.f};
    float sum = 0.f;
    for (float v : k)
        sum += v;
    for (float& v : k)
        v /= sum;
    return k;
}

} // namespace

std::vector<float> sincInterpolationKernel(int radius, float cutoff)
{
    const int r = std::min(10, std::max(3, radius));
    const float fc = std::min(1.f, std::max(0.1f, cutoff));
    std::vector<float> k(size_t(2 * r + 1));
    float sum = 0.f;
    for (int i = 0; i <= 2 * r; ++i) {
        const double t = std::fabs(double(i - r) * 1.75 / r);
        double w = 0.0;
        if (t <= 3.0) {
            const double angle = t * double(fc) * 3.1416;
            const double s = angle == 0.0 ? 1.0 : std::sin(angle) / angle;
            w = std::cos(t * 3.1416 / 6.0) * s;
        }
        k[size_t(i)] = float(w);
        sum += k[size_t(i)];
    }
    for (float& v : k)
        v /= sum;
    return k;
}

std::vector<float> sharpInterpolationKernel(float a, float b)
{
    return sevenTapKernel(a, b);
}

void splitPolyphaseKernel(const std::vector<float>& kernel, int radius, std::vector<float>& even,
                          std::vector<float>& odd)
{
    if (radius < 3 || kernel.size() < size_t(2 * radius + 1))
        return;
    even.clear();
    odd.clear();
    for (int i = 0; i <= 2 * radius; ++i)
        ((i - radius) % 2 == 0 ? even : odd).push_back(kernel[size_t(i)]);
    for (std::vector<float>* phase : {&even, &odd}) {
        float sum = 0.f, absSum = 0.f;
        for (float v : *phase) {
            sum += v;
            absSum += std::fabs(v);
        }
        if (sum != 0.f)
            for (float& v : *phase)
                v /= sum;
        else if (absSum != 0.f)
            for (float& v : *phase)
                v /= absSum;
        else
            for (float& v : *phase)
                v = 1.f / float(phase->size());
    }
}

void horizontalPolyphasePass(KSImageBuffer& tile, int c, const CfaPattern& pattern, int r,
                             const std::vector<float>& even, const std::vector<float>& odd)
{
    const int h = r / 2, q = (r + 1) / 2;
    if (r < 3 || !passPattern(pattern) || even.size() < size_t(2 * h + 1) || odd.size() < size_t(2 * q))
        return;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    std::vector<float> line(size_t(std::max(0, b.Width())), 0.f);
    int first = b.top, step = 1;
    if (c != 1) {
        step = 2;
        if (colourAt(pattern, b.left, b.top) != c && colourAt(pattern, b.left + 1, b.top) != c)
            first = b.top + 1;
    }
    for (int y = first; y < b.bottom; y += step) {
        for (int x = b.left + r; x < b.right - r; ++x) {
            float s = 0.f;
            if (colourAt(pattern, x, y) == c)
                for (int k = 0; k <= 2 * h; ++k)
                    s += even[size_t(k)] * v.at(x - 2 * h + 2 * k, y)[c];
            else
                for (int k = 0; k < 2 * q; ++k)
                    s += odd[size_t(k)] * v.at(x - (2 * q - 1) + 2 * k, y)[c];
            line[size_t(x - b.left)] = s;
        }
        for (int x = b.left + r; x < b.right - r; ++x)
            v.at(x, y)[c] = storeFloor(line[size_t(x - b.left)]);
    }
}

void verticalGreenPass(KSImageBuffer& tile, int c, const CfaPattern& pattern, int r, const std::vector<float>& kernel)
{
    if (r < 3 || !passPattern(pattern) || kernel.size() < size_t(2 * r + 1))
        return;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    std::vector<float> line(size_t(std::max(0, b.Height())), 0.f);
    for (int x = b.left; x < b.right; ++x) {
        for (int y = b.top + r; y < b.bottom - r; ++y) {
            float s = 0.f;
            for (int k = 0; k <= 2 * r; ++k)
                s += kernel[size_t(k)] * v.at(x, y - r + k)[c];
            line[size_t(y - b.top)] = s;
        }
        for (int y = b.top + r; y < b.bottom - r; ++y)
            v.at(x, y)[c] = storeFloor(line[size_t(y - b.top)]);
    }
}

void verticalChromaPass(KSImageBuffer& tile, int c, const CfaPattern& pattern, int r, const std::vector<float>& even,
                        const std::vector<float>& odd)
{
    const int h = r / 2, q = (r + 1) / 2;
    if (r < 3 || !passPattern(pattern) || even.size() < size_t(2 * h + 1) || odd.size() < size_t(2 * q))
        return;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    std::vector<float> line(size_t(std::max(0, b.Height())), 0.f);
    for (int x = b.left; x < b.right; ++x) {
        const int y0 = b.top + r;
        const bool isC = colourAt(pattern, x, y0) == c || colourAt(pattern, x + 1, y0) == c;
        const int parity = isC ? odd2(y0) : odd2(y0 + 1);
        for (int y = y0; y < b.bottom - r; ++y) {
            float s = 0.f;
            if (odd2(y) == parity)
                for (int k = 0; k <= 2 * h; ++k)
                    s += even[size_t(k)] * v.at(x, y - 2 * h + 2 * k)[c];
            else
                for (int k = 0; k < 2 * q; ++k)
                    s += odd[size_t(k)] * v.at(x, y - (2 * q - 1) + 2 * k)[c];
            line[size_t(y - b.top)] = s;
        }
        for (int y = y0; y < b.bottom - r; ++y)
            v.at(x, y)[c] = storeFloor(line[size_t(y - b.top)]);
    }
}

void cfaDetailCorrection(KSImageBuffer& tile, int c, const CfaPattern& pattern)
{
    if (!passPattern(pattern))
        return;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    if (c == 1) {
        for (int y = b.top + 2; y <= b.bottom - 3; ++y) {
            int x = b.left + 2;
            if (colourAt(pattern, x, y) == 1)
                ++x;
            for (; x < b.right - 2; x += 2) {
                const int X = colourAt(pattern, x, y);
                if (X == 1)
                    continue;
                const int around
                    = (int(v.at(x - 2, y)[X]) + v.at(x + 2, y)[X] + v.at(x, y - 2)[X] + v.at(x, y + 2)[X]) >> 2;
                uint16_t* p = v.at(x, y);
                p[1] = uint16_t(clamp16(int(p[1]) + (int(p[X]) - around) / 2));
            }
        }
        return;
    }
    int x0 = -1, y0 = -1;
    for (int dy = 1; dy <= 2 && x0 < 0; ++dy)
        for (int dx = 1; dx <= 2 && x0 < 0; ++dx)
            if (colourAt(pattern, b.left + dx, b.top + dy) == c) {
                x0 = b.left + dx;
                y0 = b.top + dy;
            }
    if (x0 < 0)
        return;
    const auto g = [&](int x, int y) { return int(v.at(x, y)[1]); };
    const auto correct = [&](int x, int y) {
        uint16_t* p = v.at(x, y);
        const int diag = (g(x - 1, y - 1) + g(x + 1, y - 1) + g(x - 1, y + 1) + g(x + 1, y + 1)) >> 2;
        p[c] = uint16_t(clamp16(int(p[c]) + g(x, y) - diag));
    };
    for (int y = y0; y < b.bottom - 2; y += 2)
        for (int x = x0; x + 1 < b.right - 2; x += 2) {
            correct(x + 1, y);
            correct(x, y + 1);
            correct(x + 1, y + 1);
        }
}

bool SeparableDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, int radius,
                             const std::vector<float>& horizontalKernel, const std::vector<float>& verticalKernel)
{
    if (radius < 3 || horizontalKernel.size() < size_t(2 * radius + 1)
        || verticalKernel.size() < size_t(2 * radius + 1))
        return false;
    if (!acceptTile(tile, pattern, 2 * radius + 1))
        return false;
    std::vector<float> eh, oh, ev, ov;
    splitPolyphaseKernel(horizontalKernel, radius, eh, oh);
    splitPolyphaseKernel(verticalKernel, radius, ev, ov);
    horizontalPolyphasePass(tile, 1, pattern, radius, eh, oh);
    verticalGreenPass(tile, 1, pattern, radius, verticalKernel);
    cfaDetailCorrection(tile, 1, pattern);
    for (int c : {0, 2}) {
        horizontalPolyphasePass(tile, c, pattern, radius, eh, oh);
        verticalChromaPass(tile, c, pattern, radius, ev, ov);
        cfaDetailCorrection(tile, c, pattern);
    }
    return true;
}

bool SincDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, int radius, float cutoff)
{
    const int r = std::min(10, std::max(3, radius));
    const std::vector<float> k = sincInterpolationKernel(r, cutoff);
    return SeparableDemosaicKernel(tile, std::move(pattern), r, k, k);
}

bool SharpDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, float sameColourSharpness,
                         float interpolationSharpness)
{
    const std::vector<float> k = sharpInterpolationKernel(sameColourSharpness, interpolationSharpness);
    return SeparableDemosaicKernel(tile, std::move(pattern), 3, k, k);
}

// --- Diagonal lattice ---------------------------------------------------------------

void diagonalChromaFill(KSImageBuffer& tile, int c, const CfaPattern& pattern, int radius,
                        const std::vector<float>& odd)
{
    const int q = (radius + 1) / 2;
    if (radius < 3 || !passPattern(pattern) || odd.size() < size_t(2 * q))
        return;
    const int D = 2 * q;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    int sx = b.left + D, sy = b.top + D;
    if (colourAt(pattern, sx, sy) == c) {
        ++sx;
        ++sy;
    } else if (colourAt(pattern, sx + 1, sy) == c) {
        ++sy;
    } else if (colourAt(pattern, sx, sy + 1) == c) {
        ++sx;
    }
    for (int y = sy; y < b.bottom - D; y += 2)
        for (int x = sx; x < b.right - D; x += 2) {
            float s = 0.f;
            for (int k = 0; k < 2 * q; ++k) {
                const float w = 0.5f * odd[size_t(k)];
                s += w * v.at(x - (2 * q - 1) + 2 * k, y - (2 * q - 1) + 2 * k)[c];
                s += w * v.at(x + (2 * q - 1) - 2 * k, y - (2 * q - 1) + 2 * k)[c];
            }
            v.at(x, y)[c] = storeFloor(s);
        }
}

void rotatedLatticePass(KSImageBuffer& tile, int c, const CfaPattern& pattern, int radius,
                        const std::vector<float>& even, const std::vector<float>& odd)
{
    const int h = radius / 2, q = (radius + 1) / 2, m = std::max(h, q);
    if (radius < 3 || !passPattern(pattern) || even.size() < size_t(2 * h + 1) || odd.size() < size_t(2 * q))
        return;
    const IntRect& b = tile.bounds;
    const int x0 = b.left + 2 * m, y0 = b.top + 2 * m, x1 = b.right - 2 * m, y1 = b.bottom - 2 * m;
    if (x0 >= x1 || y0 >= y1)
        return;
    int s0 = x0 + y0;
    if (c == 1) {
        if (colourAt(pattern, x0, y0) != 1)
            s0 = x0 + y0 + 1;
    } else if (colourAt(pattern, x0 + 1, y0) == c || colourAt(pattern, x0, y0 + 1) == c) {
        s0 = x0 + y0 + 1;
    }
    const int parity = positiveMod(s0, 2);
    const View16 v(tile);
    // Every anti-diagonal value is taken from the samples as they were before this pass.
    const int w = b.Width(), ht = b.Height();
    std::vector<float> plane(size_t(w) * size_t(ht));
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            plane[size_t(y - b.top) * size_t(w) + size_t(x - b.left)] = v.at(x, y)[c];
    const auto sample = [&](int x, int y) {
        if (x < b.left || x >= b.right || y < b.top || y >= b.bottom)
            return 0.f;
        return plane[size_t(y - b.top) * size_t(w) + size_t(x - b.left)];
    };
    const auto along = [&](int x, int y) { // even phase along the anti-diagonal
        float s = 0.f;
        for (int k = 0; k <= 2 * h; ++k)
            s += even[size_t(k)] * sample(x + h - k, y - h + k);
        return s;
    };
    const auto midpoint = [&](int x, int y) { // between (x, y) and (x + 1, y - 1)
        float s = 0.f;
        for (int k = 0; k < 2 * q; ++k)
            s += odd[size_t(k)] * sample(x + q - k, y - q + k);
        return s;
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0 + positiveMod(parity - positiveMod(x0 + y, 2), 2); x < x1; x += 2) {
            float on = 0.f;
            for (int k = 0; k <= 2 * h; ++k)
                on += even[size_t(k)] * along(x - h + k, y - h + k);
            float off = 0.f;
            for (int k = 0; k < 2 * q; ++k)
                off += odd[size_t(k)] * midpoint(x + k + 1 - q, y + k + 1 - q);
            v.at(x, y)[c] = storeFloor(on);
            v.at(x + 1, y)[c] = storeFloor(off);
        }
}

bool QuincunxDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, int radius, const std::vector<float>& kernel)
{
    if (radius < 3 || kernel.size() < size_t(2 * radius + 1))
        return false;
    if (!acceptTile(tile, pattern, 2 * radius + 1))
        return false;
    std::vector<float> even, odd;
    splitPolyphaseKernel(kernel, radius, even, odd);
    diagonalChromaFill(tile, 0, pattern, radius, odd);
    diagonalChromaFill(tile, 2, pattern, radius, odd);
    for (int c : {0, 2, 1})
        rotatedLatticePass(tile, c, pattern, radius, even, odd);
    return true;
}

bool DiagonalBilinearDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern)
{
    const std::vector<float> kernel = {-0.f, -0.f, 0.25f, 0.5f, 0.25f, -0.f, -0.f};
    for (const IntRect& block : tile.bounds.DivideIntoBlocks(512)) {
        IntRect grown = block.Expanded(6);
        grown.Intersect(tile.bounds);
        KSImageBuffer copy(tile.organization, grown, 2, false);
        CopyTile16(tile, copy, IntRect());
        QuincunxDemosaicKernel(copy, pattern, 3, kernel);
        CopyTile16(copy, tile, IntRect());
    }
    return true;
}

// --- Edge-directed second pass ------------------------------------------------------

void directionalGreenPass(KSImageBuffer& tile, const CfaPattern& pattern, float f)
{
    if (!passPattern(pattern))
        return;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    const float hw = 0.5f * f + 0.5f, gw = -0.5f * f;
    const auto G = [&](int x, int y) { return float(v.at(x, y)[1]); };
    const auto dir = [&](int x, int y) {
        const float L = G(x - 1, y), R = G(x + 1, y), U = G(x, y - 1), D = G(x, y + 1);
        const float mh = ((std::fabs(2 * D - L - R) + std::fabs(R - L)) * (std::fabs(L + R - 2 * U) + std::fabs(R - L))
                          - ((L + R - 2 * U) * (2 * D - L - R) + (R - L) * (R - L)))
            / 4.f;
        const float mv = ((std::fabs(D - U) + std::fabs(2 * R - U - D)) * (std::fabs(D - U) + std::fabs(U + D - 2 * L))
                          - ((D - U) * (D - U) + (U + D - 2 * L) * (2 * R - U - D)))
            / 4.f;
        return mh < mv ? 1.f : 0.f;
    };
    for (int y = b.top + 3; y <= b.bottom - 4; ++y) {
        int x = b.left + 3;
        if (colourAt(pattern, x, y) == 1)
            ++x;
        for (; x < b.right - 3; x += 2) {
            if (colourAt(pattern, x, y) == 1)
                continue;
            const float L = G(x - 1, y), R = G(x + 1, y), U = G(x, y - 1), D = G(x, y + 1);
            const float d0 = dir(x, y);
            float value;
            if (dir(x - 2, y) + d0 + dir(x + 2, y) == 3.f)
                value = hw * (L + R) + gw * (G(x - 3, y) + G(x + 3, y));
            else if (dir(x, y - 2) + d0 + dir(x, y + 2) == 0.f)
                value = hw * (U + D) + gw * (G(x, y - 3) + G(x, y + 3));
            else
                value = 0.25f * (L + R + U + D);
            v.at(x, y)[1] = storeFloor(value);
        }
    }
}

void directionalChromaPass(KSImageBuffer& tile, int c, const CfaPattern& pattern, float f)
{
    if (!passPattern(pattern) || (c != 0 && c != 2))
        return;
    const IntRect& b = tile.bounds;
    const View16 v(tile);
    const float hw = 0.5f * f + 0.5f, gw = -0.5f * f;
    const auto C = [&](int x, int y) { return float(v.at(x, y)[c]); };
    const auto dir = [&](int x, int y) {
        const float TL = C(x - 1, y - 1), TR = C(x + 1, y - 1), BL = C(x - 1, y + 1), BR = C(x + 1, y + 1);
        const float J = ((std::fabs(TR - BR) + std::fabs(TR - TL)) * (std::fabs(BL - TL) + std::fabs(BL - BR))
                         + (TR - BR) * (BL - TL) + (TR - TL) * (BL - BR))
            / 4.f;
        const float K = ((std::fabs(BL - TL) + std::fabs(TL - TR)) * (std::fabs(BR - TR) + std::fabs(BR - BL))
                         - (BL - TL) * (BR - TR) + (TL - TR) * (BR - BL))
            / 4.f;
        return J < K ? 1.f : 0.f;
    };
    const int o = 2 - c;
    int x0 = -1, y0 = -1;
    for (int dy = 1; dy <= 2 && x0 < 0; ++dy)
        for (int dx = 1; dx <= 2 && x0 < 0; ++dx)
            if (colourAt(pattern, b.left + dx, b.top + dy) == o) {
                x0 = b.left + dx;
                y0 = b.top + dy;
            }
    if (x0 < 0)
        return;
    for (int y = y0 + 2; y < b.bottom - 3; y += 2)
        for (int x = x0 + 2; x < b.right - 3; x += 2) {
            const float TL = C(x - 1, y - 1), TR = C(x + 1, y - 1), BL = C(x - 1, y + 1), BR = C(x + 1, y + 1);
            const float d0 = dir(x, y);
            float value;
            if (dir(x - 2, y - 2) + d0 + dir(x + 2, y + 2) == 3.f)
                value = hw * (TL + BR) + gw * (C(x - 3, y - 3) + C(x + 3, y + 3));
            else if (dir(x + 2, y - 2) + d0 + dir(x - 2, y + 2) == 0.f)
                value = hw * (TR + BL) + gw * (C(x + 3, y - 3) + C(x - 3, y + 3));
            else
                value = 0.25f * (TL + TR + BL + BR);
            const float above = hw * (C(x - 1, y - 1) + C(x + 1, y - 1)) + gw * (C(x - 3, y - 1) + C(x + 3, y - 1));
            const float left = hw * (C(x - 1, y - 1) + C(x - 1, y + 1)) + gw * (C(x - 1, y - 3) + C(x - 1, y + 3));
            v.at(x, y)[c] = storeFloor(value);
            v.at(x, y - 1)[c] = storeFloor(above);
            v.at(x - 1, y)[c] = storeFloor(left);
        }
}

bool EdgeDirectedDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern, float sharpness)
{
    if (!acceptTile(tile, pattern, 7))
        return false;
    const std::vector<float> k = sevenTapKernel(sharpness, sharpness);
    std::vector<float> even, odd;
    splitPolyphaseKernel(k, 3, even, odd);
    horizontalPolyphasePass(tile, 1, pattern, 3, even, odd);
    verticalGreenPass(tile, 1, pattern, 3, k);
    cfaDetailCorrection(tile, 1, pattern);
    for (int c : {0, 2}) {
        horizontalPolyphasePass(tile, c, pattern, 3, even, odd);
        verticalChromaPass(tile, c, pattern, 3, even, odd);
        cfaDetailCorrection(tile, c, pattern);
    }
    directionalGreenPass(tile, pattern, sharpness);
    cfaDetailCorrection(tile, 1, pattern);
    for (int c : {0, 2}) {
        directionalChromaPass(tile, c, pattern, 0.f);
        cfaDetailCorrection(tile, c, pattern);
    }
    return true;
}
