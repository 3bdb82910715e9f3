#include "FrameworkLib/raw/CameraColorModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Robertson's isotemperature lines (Wyszecki & Stiles): mired, u, v, slope.
const std::array<std::array<float, 4>, 31> kRobertsonLines = {{
    {{0.0f, 0.18006f, 0.26352f, -0.24341f}},   {{10.0f, 0.18066f, 0.26589f, -0.25479f}},
    {{20.0f, 0.18133f, 0.26846f, -0.26876f}},  {{30.0f, 0.18208f, 0.27119f, -0.28539f}},
    {{40.0f, 0.18293f, 0.27407f, -0.30470f}},  {{50.0f, 0.18388f, 0.27709f, -0.32675f}},
    {{60.0f, 0.18494f, 0.28021f, -0.35156f}},  {{70.0f, 0.18611f, 0.28342f, -0.37915f}},
    {{80.0f, 0.18740f, 0.28668f, -0.40955f}},  {{90.0f, 0.18880f, 0.28997f, -0.44278f}},
    {{100.0f, 0.19032f, 0.29326f, -0.47888f}}, {{125.0f, 0.19462f, 0.30141f, -0.58204f}},
    {{150.0f, 0.19962f, 0.30921f, -0.70471f}}, {{175.0f, 0.20525f, 0.31647f, -0.84901f}},
    {{200.0f, 0.21142f, 0.32312f, -1.0182f}},  {{225.0f, 0.21807f, 0.32909f, -1.2168f}},
    {{250.0f, 0.22511f, 0.33439f, -1.4512f}},  {{275.0f, 0.23247f, 0.33904f, -1.7298f}},
    {{300.0f, 0.24010f, 0.34308f, -2.0637f}},  {{325.0f, 0.24792f, 0.34655f, -2.4681f}},
    {{350.0f, 0.25591f, 0.34951f, -2.9641f}},  {{375.0f, 0.26400f, 0.35200f, -3.5814f}},
    {{400.0f, 0.27218f, 0.35407f, -4.3633f}},  {{425.0f, 0.28039f, 0.35577f, -5.3762f}},
    {{450.0f, 0.28863f, 0.35714f, -6.7262f}},  {{475.0f, 0.29685f, 0.35823f, -8.5955f}},
    {{500.0f, 0.30505f, 0.35907f, -11.324f}},  {{525.0f, 0.31320f, 0.35968f, -15.628f}},
    {{550.0f, 0.32129f, 0.36011f, -23.325f}},  {{575.0f, 0.32931f, 0.36038f, -40.770f}},
    {{600.0f, 0.33724f, 0.36051f, -116.45f}},
}};

const CameraColorModel::Matrix3x3 kBradford = {{
    {{0.8951f, 0.2664f, -0.1614f}},
    {{-0.7502f, 1.7135f, 0.0367f}},
    {{0.0389f, -0.0685f, 1.0296f}},
}};

const CameraColorModel::Matrix3x3 kInverseBradford = {{
    {{0.986993f, -0.147054f, 0.159963f}},
    {{0.432305f, 0.51836f, 0.049291f}},
    {{-0.008529f, 0.040043f, 0.968487f}},
}};

template <size_t R, size_t K, size_t C>
std::array<std::array<float, C>, R> multiply(const std::array<std::array<float, K>, R>& a,
                                             const std::array<std::array<float, C>, K>& b)
{
    std::array<std::array<float, C>, R> out = {};
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c < C; ++c) {
            float sum = 0.0f;
            for (size_t k = 0; k < K; ++k)
                sum += a[r][k] * b[k][c];
            out[r][c] = sum;
        }
    return out;
}

template <size_t R, size_t C>
std::array<float, R> applyMatrix(const std::array<std::array<float, C>, R>& m, const std::array<float, C>& v)
{
    std::array<float, R> out = {};
    for (size_t r = 0; r < R; ++r) {
        float sum = 0.0f;
        for (size_t c = 0; c < C; ++c)
            sum += m[r][c] * v[c];
        out[r] = sum;
    }
    return out;
}

// Scales each row so that the camera's white (all channels 1) maps onto the connection-space
// white, as the no-forward-matrix path does; a row that sums to zero is left alone.
void normalizeForwardMatrix(CameraColorModel::Matrix3x4& matrix, const std::array<float, 3>& pcsWhite)
{
    for (size_t r = 0; r < 3; ++r) {
        const float sum = matrix[r][0] + matrix[r][1] + matrix[r][2] + matrix[r][3];
        if (sum != 0.0f)
            for (float& entry : matrix[r])
                entry = entry * pcsWhite[r] / sum;
    }
}

} // namespace

CameraColorModel::CameraColorModel(const Input& input)
    : channels(input.channels), temperature1(input.temperature1), temperature2(input.temperature2),
      colorMatrix1(input.colorMatrix1), colorMatrix2(input.colorMatrix2), forwardMatrix1(input.forwardMatrix1),
      forwardMatrix2(input.forwardMatrix2), hasForwardMatrix(input.hasForwardMatrix != 0)
{
    pcsWhiteXY = {{0.345669f, 0.358496f}};
    secondWhiteXY = {{0.33242f, 0.34743f}};
    temperatureTable = kRobertsonLines;
    tintScale = -3000.0f;
    reductionMatrix = {{
        {{1.0f, 1.0f, -1.0f, 0.0f}},
        {{1.0f, 0.0f, 0.0f, 0.0f}},
        {{1.0f, 1.0f, 0.0f, -1.0f}},
    }};

    const std::array<float, 3> pcsWhite = xyToXyz(pcsWhiteXY);
    normalizeColorMatrix(colorMatrix1);
    normalizeForwardMatrix(forwardMatrix1, pcsWhite);
    if (temperature1 > 0.0f && temperature2 > 0.0f && temperature1 != temperature2) {
        normalizeColorMatrix(colorMatrix2);
        normalizeForwardMatrix(forwardMatrix2, pcsWhite);
        interpolate = true;
    } else {
        temperature1 = 5000.0f;
        temperature2 = 5000.0f;
        colorMatrix2 = colorMatrix1;
        forwardMatrix2 = forwardMatrix1;
        interpolate = false;
    }
}

std::array<float, 3> CameraColorModel::xyToXyz(const XY& xy)
{
    float x = std::min(std::max(xy[0], 0.000001f), 0.999999f);
    float y = std::min(std::max(xy[1], 0.000001f), 0.999999f);
    if (x + y > 0.999999f) {
        const float scale = 0.999999f / (x + y);
        x *= scale;
        y *= scale;
    }
    return {{x / y, 1.0f, (1.0f - x - y) / y}};
}

void CameraColorModel::normalizeColorMatrix(Matrix4x3& matrix)
{
    float largest = std::max(matrix[0][0] + matrix[0][1] + matrix[0][2], 0.0f);
    for (size_t r = 1; r < 4; ++r)
        largest = std::max(largest, matrix[r][0] + matrix[r][1] + matrix[r][2]);
    if (largest > 0.0f && (largest < 0.99f || largest > 1.01f))
        for (auto& row : matrix)
            for (float& entry : row)
                entry /= largest;
}

CameraColorModel::TemperatureTint CameraColorModel::xyToTemperatureTint(const XY& xy) const
{
    const float x = xy[0];
    const float y = xy[1];
    const float u = 2.0f * x / (1.5f - x + 6.0f * y);
    const float v = 3.0f * y / (1.5f - x + 6.0f * y);

    float lastDt = 0.0f, lastDu = 0.0f, lastDv = 0.0f;
    float dt = 0.0f, du = 0.0f, dv = 0.0f;
    int i = 1;
    for (;; ++i) {
        const auto& line = temperatureTable[size_t(i)];
        const float len = std::hypot(1.0f, line[3]);
        du = 1.0f / len;
        dv = line[3] / len;
        const float uu = u - line[1];
        const float vv = v - line[2];
        dt = vv * du - uu * dv;
        if (dt <= 0.0f || i == 30)
            break;
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }

    float f = 0.0f;
    if (i != 1) {
        const float beyond = -std::min(dt, 0.0f);
        f = beyond / (lastDt + beyond);
    }
    const auto& line = temperatureTable[size_t(i)];
    const auto& previous = temperatureTable[size_t(i - 1)];

    TemperatureTint result;
    result.temperature = 1000000.0f / (line[0] * (1.0f - f) + previous[0] * f);

    const float uLine = line[1] * (1.0f - f) + previous[1] * f;
    const float vLine = line[2] * (1.0f - f) + previous[2] * f;
    float dirU = du * (1.0f - f) + lastDu * f;
    float dirV = dv * (1.0f - f) + lastDv * f;
    const float len = std::hypot(dirU, dirV);
    dirU /= len;
    dirV /= len;
    result.tint = ((u - uLine) * dirU + (v - vLine) * dirV) * tintScale;

    result.temperature -= 1.819f;
    result.tint -= 9.596f;
    return result;
}

CameraColorModel::XyzToCamera CameraColorModel::findXyzToCamera(const XY& xy) const
{
    float g = 1.0f;
    if (interpolate) {
        const float t = xyToTemperatureTint(xy).temperature;
        if (t < temperature1)
            g = 1.0f;
        else if (t > temperature2)
            g = 0.0f;
        else {
            g = (1.0f / t - 1.0f / temperature2) / (1.0f / temperature1 - 1.0f / temperature2);
            g = std::min(std::max(g, 0.0f), 1.0f);
        }
    }

    XyzToCamera result;
    result.weight = g;
    if (g >= 1.0f) {
        result.colorMatrix = colorMatrix1;
        result.forwardMatrix = forwardMatrix1;
    } else if (g <= 0.0f) {
        result.colorMatrix = colorMatrix2;
        result.forwardMatrix = forwardMatrix2;
    } else {
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 3; ++c)
                result.colorMatrix[r][c] = colorMatrix2[r][c] * (1.0f - g) + colorMatrix1[r][c] * g;
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c)
                result.forwardMatrix[r][c] = forwardMatrix2[r][c] * (1.0f - g) + forwardMatrix1[r][c] * g;
    }
    if (!hasForwardMatrix)
        result.forwardMatrix = {};
    return result;
}

CameraColorModel::Matrix3x3 CameraColorModel::mapWhiteMatrix(const XY& white1, const XY& white2)
{
    std::array<float, 3> w1 = applyMatrix(kBradford, xyToXyz(white1));
    std::array<float, 3> w2 = applyMatrix(kBradford, xyToXyz(white2));
    Matrix3x3 scaled = {};
    for (size_t k = 0; k < 3; ++k) {
        w1[k] = std::max(w1[k], 0.0f);
        w2[k] = std::max(w2[k], 0.0f);
        float a = w1[k] > 0.0f ? w2[k] / w1[k] : 10.0f;
        a = std::min(std::max(a, 0.1f), 10.0f);
        for (size_t r = 0; r < 3; ++r)
            scaled[r][k] = kInverseBradford[r][k] * a;
    }
    return multiply(scaled, kBradford);
}

void CameraColorModel::setWhiteXY(const XY& xy)
{
    whiteXY = xy;
    const XyzToCamera found = findXyzToCamera(xy);

    const Neutral w = applyMatrix(found.colorMatrix, xyToXyz(xy));
    const float largest = *std::max_element(w.begin(), w.end());
    for (size_t i = 0; i < 4; ++i)
        cameraWhite[i] = std::min(std::max(w[i] / largest, 0.001f), 1.0f);

    const Matrix4x3 p = multiply(found.colorMatrix, mapWhiteMatrix(pcsWhiteXY, xy));
    const Neutral atPcsWhite = applyMatrix(p, xyToXyz(pcsWhiteXY));
    const float s = *std::max_element(atPcsWhite.begin(), atPcsWhite.end());
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c)
            pcsToCamera[r][c] = p[r][c] / s;

    if (hasForwardMatrix) {
        Matrix4x4 inverseWhite = {};
        for (size_t i = 0; i < 4; ++i)
            inverseWhite[i][i] = 1.0f / cameraWhite[i];
        cameraToPcs = multiply3x4by4x4(found.forwardMatrix, inverseWhite);
    } else if (channels != 4) {
        cameraToPcs = pseudoInverse(pcsToCamera, channels);
    } else {
        // Four channels: invert in the three-channel space that the reduction matrix spans.
        const Matrix3x3 reduced = multiply3x4by4x3(reductionMatrix, pcsToCamera);
        const Matrix4x3 padded = {{reduced[0], reduced[1], reduced[2], {{0.0f, 0.0f, 0.0f}}}};
        const Matrix3x4 inverse4 = pseudoInverse(padded, 3);
        Matrix3x3 inverse = {};
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c)
                inverse[r][c] = inverse4[r][c];
        cameraToPcs = multiply3x3by3x4(inverse, reductionMatrix);
    }
}

CameraColorModel::XY CameraColorModel::neutralToXY(const Neutral& neutral) const
{
    XY last = pcsWhiteXY;
    for (int pass = 0; pass < 30; ++pass) {
        const Matrix3x4 inverse = pseudoInverse(findXyzToCamera(last).colorMatrix, channels);
        const std::array<float, 3> xyz = applyMatrix(inverse, neutral);
        const float sum = xyz[0] + xyz[1] + xyz[2];
        const XY next = sum > 0.0f ? XY{{xyz[0] / sum, xyz[1] / sum}} : XY{{0.0f, 0.0f}};
        if (std::hypot(next[0] - last[0], next[1] - last[1]) < 1e-7f)
            return next;
        if (pass == 29)
            return {{(last[0] + next[0]) / 2.0f, (last[1] + next[1]) / 2.0f}};
        last = next;
    }
    return last;
}

CameraColorModel::Matrix3x4 CameraColorModel::pseudoInverse(const Matrix4x3& a, int n)
{
    const size_t rows = size_t(std::min(std::max(n, 0), 4));
    float aug[3][6] = {};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (size_t k = 0; k < rows; ++k)
                sum += a[k][i] * a[k][j];
            aug[i][j] = rows == 0 ? (i == j ? 1.0f : 0.0f) : sum;
        }
        aug[i][3 + i] = 1.0f;
    }
    for (size_t i = 0; i < 3; ++i) {
        const float pivot = aug[i][i];
        for (float& entry : aug[i])
            entry /= pivot;
        for (size_t r = 0; r < 3; ++r) {
            if (r == i)
                continue;
            const float factor = aug[r][i];
            for (size_t c = 0; c < 6; ++c)
                aug[r][c] -= factor * aug[i][c];
        }
    }
    Matrix3x4 out = {};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < rows; ++j) {
            float sum = 0.0f;
            for (size_t k = 0; k < 3; ++k)
                sum += aug[i][3 + k] * a[j][k];
            out[i][j] = sum;
        }
    return out;
}

CameraColorModel::Matrix3x4 CameraColorModel::multiply3x4by4x4(const Matrix3x4& a, const Matrix4x4& b)
{
    return multiply(a, b);
}

CameraColorModel::Matrix3x3 CameraColorModel::multiply3x4by4x3(const Matrix3x4& a, const Matrix4x3& b)
{
    return multiply(a, b);
}

CameraColorModel::Matrix4x3 CameraColorModel::multiply4x4by4x3(const Matrix4x4& a, const Matrix4x3& b)
{
    return multiply(a, b);
}

CameraColorModel::Matrix3x4 CameraColorModel::multiply3x3by3x4(const Matrix3x3& a, const Matrix3x4& b)
{
    return multiply(a, b);
}
