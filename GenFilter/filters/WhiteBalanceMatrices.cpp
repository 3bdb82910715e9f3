#include "GenFilter/filters/WhiteBalanceMatrices.h"

#include <algorithm>
#include <cmath>

#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImageBuffer.h"

using tonekernels::clamp01;
using tonekernels::clampRange;

namespace {

using Matrix = std::vector<float>;

const Matrix& identity()
{
    static const Matrix m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return m;
}

// The corrections measured at the corners and edge centres of the slider square, by tint
// row (-100, 0, +100) and temperature column (-100, 0, +100).
const Matrix& gridMatrix(int tintRow, int temperatureColumn)
{
    static const Matrix grid[3][3] = {
        {// tint -100
         {0.941665f, -0.005945f, -0.004806f, 0.000431f, 0.954346f, -0.000472f, -0.005581f, -0.008934f, 0.967088f},
         {0.939045f, -0.00393f, -0.002836f, -0.000679f, 0.939575f, -0.000982f, -0.002294f, -0.006959f, 0.978312f},
         {0.943854f, -0.000975f, -0.002007f, -0.000763f, 0.939464f, -0.000088f, -0.001177f, -0.01071f, 0.980444f}},
        {// tint 0
         {0.979142f, 0.036249f, 0.002817f, -0.017287f, 0.920582f, 0.011646f, -0.022652f, -0.026577f, 1.074702f},
         identity(),
         {0.9436f, 0.002675f, 0.005041f, -0.007777f, 0.920358f, -0.017148f, -0.008024f, -0.007878f, 0.960261f}},
        {// tint +100; the cool corner's large blue entries are as measured and stored looks rely on them
         {0.931122f, -0.00702f, -0.135609f, -0.003962f, 0.954849f, -0.021619f, 0.025545f, -0.005913f, 0.147849f},
         {0.906594f, -0.000259f, -0.010477f, -0.018567f, 0.939092f, -0.01864f, -0.018131f, -0.000603f, 0.946f},
         {0.924122f, -0.020445f, 0.00089f, -0.014212f, 0.905768f, -0.006181f, -0.002935f, -0.004765f, 0.971874f}},
    };
    return grid[tintRow][temperatureColumn];
}

// The correction along temperature for one tint row (0: -100, 1: 0, 2: +100).
Matrix temperatureRow(int tintRow, float temperature)
{
    Matrix out;
    if (temperature >= 0.0f)
        interpolateMatrix3x3(gridMatrix(tintRow, 1), gridMatrix(tintRow, 2), out, 0.0f, 100.0f, temperature);
    else
        interpolateMatrix3x3(gridMatrix(tintRow, 1), gridMatrix(tintRow, 0), out, 0.0f, 100.0f, -temperature);
    return out;
}

// A 16-bit tone table read at v in 0..1, on the 0..1 scale.
inline float lookupTone(const int* table, float v)
{
    const float x = clamp01(v) * 65535.0f;
    const float f0 = std::floor(x), f1 = std::ceil(x);
    const int i0 = int(f0), i1 = int(f1);
    const float t = i0 == i1 ? float(table[i0]) : float(table[i1]) * (x - f0) + float(table[i0]) * (f1 - x);
    return t / 65535.0f;
}

} // namespace

void applyToneTableCorrection(KSImageBuffer& image, const std::vector<float>& correction,
                              const std::vector<float>& whiteLevels, const std::vector<int>& toneTable, bool tableOnly)
{
    if (correction.size() < 9 || whiteLevels.size() < 3 || toneTable.size() < 65536 || image.bounds.IsEmpty()
        || image.sampleBytes != 4 || !image.data || image.organization.channelCount < 3)
        return;
    const float* m = correction.data();
    const float l0 = whiteLevels[0], l1 = whiteLevels[1], l2 = whiteLevels[2];
    // Luminance of the unclipped colour through the matrix, per input channel.
    const float w0 = 0.3f * m[0] + 0.6f * m[3] + 0.1f * m[6];
    const float w1 = 0.3f * m[1] + 0.6f * m[4] + 0.1f * m[7];
    const float w2 = 0.3f * m[2] + 0.6f * m[5] + 0.1f * m[8];
    const int* table = toneTable.data();
    const ptrdiff_t plane = image.planeStride;
    const int width = image.bounds.right - image.bounds.left;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y) {
        float* p = reinterpret_cast<float*>(image.PixelAddress(image.bounds.left, y));
        for (int x = 0; x < width; ++x, p += image.pixelStride) {
            const float r = lookupTone(table, p[0]);
            const float g = lookupTone(table, p[plane]);
            const float b = lookupTone(table, p[2 * plane]);
            if (tableOnly) {
                p[0] = r;
                p[plane] = g;
                p[2 * plane] = b;
                continue;
            }
            const float cr = r < l0 ? r : l0, cg = g < l1 ? g : l1, cb = b < l2 ? b : l2;
            float o0 = m[0] * cr + m[1] * cg + m[2] * cb;
            float o1 = m[3] * cr + m[4] * cg + m[5] * cb;
            float o2 = m[6] * cr + m[7] * cg + m[8] * cb;
            o0 = o0 > 0.0f ? o0 : 0.0f;
            o1 = o1 > 0.0f ? o1 : 0.0f;
            o2 = o2 > 0.0f ? o2 : 0.0f;
            if (r > l0 || g > l1 || b > l2) {
                const float lin = w0 * r + w1 * g + w2 * b;
                if (lin > 0.0f) {
                    const float lout = 0.3f * o0 + 0.6f * o1 + 0.1f * o2;
                    if (lout > 0.0f) {
                        const float k = lin / lout;
                        o0 *= k;
                        o1 *= k;
                        o2 *= k;
                    }
                }
            }
            p[0] = o0;
            p[plane] = o1;
            p[2 * plane] = o2;
        }
    }
}

void copyCorrectionMatrix(const std::vector<float>& source, std::vector<float>& destination)
{
    if (source.size() < 9)
        return;
    if (destination.size() < 9)
        destination.resize(9);
    std::copy(source.begin(), source.begin() + 9, destination.begin());
}

void interpolateMatrix3x3(const std::vector<float>& from, const std::vector<float>& to, std::vector<float>& out,
                          float low, float high, float t)
{
    if (from.size() < 9 || to.size() < 9)
        return;
    const float d = (high - clampRange(t, low, high)) / (high - low);
    float result[9];
    for (int i = 0; i < 9; ++i)
        result[i] = to[size_t(i)] * (1.0f - d) + from[size_t(i)] * d;
    if (out.size() < 9)
        out.resize(9);
    std::copy(result, result + 9, out.begin());
}

void tempTintCorrectionMatrix(std::vector<float>& out, float temperature, float tint)
{
    Matrix result = identity();
    if (tint == 0.0f)
        result = temperatureRow(1, temperature);
    else if (tint == 100.0f)
        result = temperatureRow(2, temperature);
    else if (tint == -100.0f)
        result = temperatureRow(0, temperature);
    else if (tint > 0.0f)
        interpolateMatrix3x3(temperatureRow(1, temperature), temperatureRow(2, temperature), result, 0.0f, 100.0f,
                             tint);
    else if (tint < 0.0f)
        interpolateMatrix3x3(temperatureRow(1, temperature), temperatureRow(0, temperature), result, 0.0f, 100.0f,
                             -tint);
    if (out.size() < 9)
        out.resize(9);
    std::copy(result.begin(), result.end(), out.begin());
}

void applyTempTintCorrection(const std::vector<float>& whitePointMatrix, std::vector<float>& out, float temperature,
                             float tint)
{
    Matrix w;
    tempTintCorrectionMatrix(w, temperature, tint);
    // A white-point matrix too short to be one counts as the identity.
    const Matrix& a = whitePointMatrix.size() >= 9 ? whitePointMatrix : identity();
    float result[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result[3 * r + c] = w[size_t(3 * r)] * a[size_t(c)] + w[size_t(3 * r + 1)] * a[size_t(3 + c)]
                + w[size_t(3 * r + 2)] * a[size_t(6 + c)];
    if (out.size() < 9)
        out.resize(9);
    std::copy(result, result + 9, out.begin());
}

void vibranceMatrix(float out[9], float amount)
{
    static const Matrix more
        = {0.982936f, -0.086052f, 0.006068f, -0.008757f, 0.897664f, 0.00902f, 0.019322f, -0.046465f, 0.930682f};
    static const Matrix less
        = {0.964399f, -0.140464f, 0.070245f, -0.052547f, 0.910789f, 0.023836f, 0.018607f, -0.104255f, 0.99871f};
    Matrix result;
    if (amount > 0.0f)
        interpolateMatrix3x3(identity(), more, result, 0.0f, 1.0f, amount);
    else
        interpolateMatrix3x3(identity(), less, result, 0.0f, 1.0f, -amount);
    std::copy(result.begin(), result.end(), out);
}
