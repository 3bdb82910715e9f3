#include "GenFilter/filters/SmallKernelRoutines.h"

#include <cmath>
#include <cstring>

#include "GenFilter/filters/RawKernelSupport.h"

int BayerLayoutCode(const CfaPattern& pattern, const Vector2<int>& point)
{
    if (!rawkernel::isSquare(pattern))
        return -1;
    const int c = rawkernel::colourAt(pattern, point.x, point.y);
    const int d = rawkernel::colourAt(pattern, point.x + 1, point.y);
    const int e = rawkernel::colourAt(pattern, point.x, point.y + 1);
    const int f = rawkernel::colourAt(pattern, point.x + 1, point.y + 1);
    if (c == 1 && f == 1)
        return d != 0 ? kBayerLayoutGBRG : kBayerLayoutGRBG;
    if (d == 1 && e == 1)
        return c != 0 ? kBayerLayoutBGGR : kBayerLayoutRGGB;
    return -1;
}

Vector2<int> BayerLayoutShift(int codeA, int codeB)
{
    if (codeA == codeB || codeA < 0 || codeB < 0)
        return {0, 0};
    if (codeA >= 1000 && codeA <= 1999 && codeB >= 1000 && codeB <= 1999)
        return {1, 1};
    const int a = codeA % 1000, b = codeB % 1000;
    if (a >= 100 && a <= 199 && b >= 100 && b <= 199)
        return {1, 1};
    if ((codeA / 100 - codeB / 100) % 9 == 0)
        return {1, 0};
    return {0, 1};
}

float TriangleFoldMeasure(const float A[3], const float O[3], const float C[3], const float D[3])
{
    const float a[3] = {A[0] - O[0], A[1] - O[1], A[2] - O[2]};
    const float c[3] = {C[0] - O[0], C[1] - O[1], C[2] - O[2]};
    const float d[3] = {D[0] - O[0], D[1] - O[1], D[2] - O[2]};
    const auto cross = [](const float u[3], const float v[3], float out[3]) {
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
    };
    float p[3], q[3];
    cross(a, d, p);
    cross(d, c, q);
    const float l1p = std::fabs(p[0]) + std::fabs(p[1]);
    const float l1q = std::fabs(q[0]) + std::fabs(q[1]);
    return (l1p * l1q - (p[0] * q[0] + p[1] * q[1])) / (p[2] * q[2]);
}

void CielabFromRgb16(const float* table, int red, int green, int blue, int32_t out[3])
{
    LabFromRgb16(table, red, green, blue, out);
}

void OpponentFromRgb(const float in[3], float out[3])
{
    const float r = in[0], g = in[1], b = in[2];
    out[0] = r + g + b;
    out[1] = (r - g) * 1.73205f;
    out[2] = 2.0f * b - r - g;
}

void RgbFromOpponent(const float in[3], float out[3])
{
    const float c0 = in[0], c1 = in[1], c2 = in[2];
    out[0] = c0 / 3.0f + c1 / 3.4641f - c2 / 6.0f;
    out[1] = c0 / 3.0f - c1 / 3.4641f - c2 / 6.0f;
    out[2] = (c0 + c2) / 3.0f;
}

namespace {

template <typename T> void copyRows(const T* source, int width, int offset, int end, T* destination, int rows)
{
    if (rows < 1 || width < 1)
        return;
    const size_t rowValues = size_t(width) * 3;
    for (int k = 0; k < rows; ++k) {
        const ptrdiff_t s = ptrdiff_t(end) - rows + k - offset + 1;
        std::memcpy(destination + size_t(k) * rowValues, source + s * ptrdiff_t(rowValues), rowValues * sizeof(T));
    }
}

} // namespace

void CopyPixelRows3(const int32_t* source, int width, int offset, int end, int32_t* destination, int rows)
{
    copyRows(source, width, offset, end, destination, rows);
}

void CopyPixelRows3(const float* source, int width, int offset, int end, float* destination, int rows)
{
    copyRows(source, width, offset, end, destination, rows);
}

int SplitKernelSize(int size, int& half, int& odd, int& halfUp, int& evenUp)
{
    half = size / 2;
    odd = size >= 0 ? (size | 1) : ((size + 1) | 1);
    halfUp = (size + 1) / 2;
    evenUp = 2 * halfUp;
    return evenUp;
}

void AssignFloats(std::vector<float>& array, const float* values, int count)
{
    if (count < 1)
        return;
    if (array.size() < size_t(count))
        array.resize(size_t(count));
    std::memcpy(array.data(), values, size_t(count) * sizeof(float));
}
